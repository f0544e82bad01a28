// What the owner typed and has not sent, kept across a quit: each conversation's message text and the
// answers typed into question cards, saved in the user defaults beside the conversation tabs. The core
// keeps a draft's images itself; secret answers never reach the Team model's drafts, so never the disk.
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

namespace kelm {

class Defaults;
class TeamModel;

class TeamDraftStore : public QObject {
    Q_OBJECT
public:
    // Puts the drafts saved under "team.drafts." followed by the workspace suffix back into the Team
    // model, then saves each change to them; a draft sent or cleared leaves the saved record.
    TeamDraftStore(TeamModel &team, Defaults &defaults, const QString &workspace, QObject *parent = nullptr);

    QString key() const { return m_key; }

private:
    void restore();
    void save();

    TeamModel &m_team;
    Defaults &m_defaults;
    QString m_key;
    QJsonObject m_saved;
    bool m_restoring = false;
};

} // namespace kelm
