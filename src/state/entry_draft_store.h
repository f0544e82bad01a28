// The title and notes typed into an entry's editor and not saved (in its Details sheet or the inspector
// pane), kept across a quit in the user defaults beside the Team drafts. A draft saved, discarded or
// matching its entry again leaves the record.
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

namespace kelm {

class Defaults;
class OutlineEditor;

class EntryDraftStore : public QObject {
    Q_OBJECT
public:
    // Puts the drafts saved under "outline.entryDrafts." followed by the workspace suffix back into the
    // outline editor, then saves each change to them.
    EntryDraftStore(OutlineEditor &outline, Defaults &defaults, const QString &workspace,
                    QObject *parent = nullptr);

    QString key() const { return m_key; }

private:
    void restore();
    void save();

    OutlineEditor &m_outline;
    Defaults &m_defaults;
    QString m_key;
    QJsonObject m_saved;
};

} // namespace kelm
