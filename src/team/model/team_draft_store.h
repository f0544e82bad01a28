// What the owner typed and has not sent, kept across a quit: each conversation's message text and the
// answers typed into question cards, kept in the draft store under "message" and "answer" by their
// conversation (and card and question). The core keeps a draft's images itself; secret answers never reach
// the Team model's drafts, so never the disk.
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <memory>

namespace kelm {

class Defaults;
class DraftStore;
class TeamModel;

class TeamDraftStore : public QObject {
    Q_OBJECT
public:
    // Puts the kept drafts back into the Team model, then keeps each change to them as it is made; a draft
    // sent or cleared leaves the store. Drafts an earlier version kept under "team.drafts." and the
    // workspace in `defaults` move into the store once.
    TeamDraftStore(TeamModel &team, std::shared_ptr<DraftStore> drafts, Defaults &defaults,
                   QObject *parent = nullptr);

    static QString legacyKey(const QString &workspace) { return QStringLiteral("team.drafts.") + workspace; }

private:
    void restore(Defaults &defaults);
    void save();

    TeamModel &m_team;
    std::shared_ptr<DraftStore> m_holder;
    DraftStore &m_drafts;
    QHash<QString, QJsonObject> m_saved; // by kind and id, as the store holds them
    bool m_restoring = false;
};

} // namespace kelm
