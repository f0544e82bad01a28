// The title and notes typed into an entry's editor and not saved (in its Details sheet or the inspector
// pane), kept in the draft store under "entry" and the entry's id with the revision they started from. A
// draft saved, discarded or matching its entry again leaves the store.
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <memory>

namespace kelm {

class Defaults;
class DraftStore;
class OutlineEditor;

class EntryDraftStore : public QObject {
    Q_OBJECT
public:
    // Puts the kept drafts back into the outline editor, then keeps each change to them as it is made.
    // Drafts an earlier version kept under "outline.entryDrafts." and the workspace in `defaults` move into
    // the store once.
    EntryDraftStore(OutlineEditor &outline, std::shared_ptr<DraftStore> drafts, Defaults &defaults,
                    QObject *parent = nullptr);

    static QString legacyKey(const QString &workspace) {
        return QStringLiteral("outline.entryDrafts.") + workspace;
    }
    static constexpr const char *kind = "entry";

private:
    void restore(Defaults &defaults);
    void save();

    OutlineEditor &m_outline;
    std::shared_ptr<DraftStore> m_holder;
    DraftStore &m_drafts;
    QHash<QString, QJsonObject> m_saved; // by entry id, as the store holds them
};

} // namespace kelm
