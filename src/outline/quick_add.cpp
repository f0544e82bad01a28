/*
 * Builds the entry behind a quick-added row, and later sorts out which of the marked rows no
 * longer look the way they were made. Both sides share untitledEntryTitle, so a row whose title is
 * typed back to that text counts as unrenamed.
 */
#include "outline/quick_add.h"

#include <QHash>
#include <QSet>

namespace kelm {

Entry quickAddEntry(const QString &id, const QString &collectionID, const std::optional<QString> &parentID,
                    const QString &placement, const QString &timestamp) {
    Entry entry;
    entry.id = id;
    entry.collectionId = collectionID;
    entry.parentId = parentID;
    entry.position = 0;
    entry.title = untitledEntryTitle;
    entry.origin = QStringLiteral("human");
    entry.creatorId = QStringLiteral("owner");
    entry.suggestion = QStringLiteral("accepted");
    entry.placement = placement;
    entry.isTask = false;
    entry.revision = 1;
    entry.createdAt = timestamp;
    entry.updatedAt = timestamp;
    return entry;
}

QStringList workedOnQuickAdds(const QStringList &marked, const QList<Entry> &outline) {
    const QSet<QString> ids(marked.cbegin(), marked.cend());
    QHash<QString, const Entry *> records;
    QSet<QString> withLiveChildren;
    for (const Entry &entry : outline) {
        if (ids.contains(entry.id) && !records.contains(entry.id))
            records.insert(entry.id, &entry);
        // A trashed child does not count, so a row whose only child is in the trash can still be
        // untouched.
        if (!entry.deletedAt && entry.parentId && ids.contains(*entry.parentId))
            withLiveChildren.insert(*entry.parentId);
    }
    QStringList worked;
    for (const QString &id : marked) {
        // An id without a record gives a null pointer here, which makes untouched false and so
        // reports the id as worked on.
        const Entry *entry = records.value(id);
        const bool untouched = entry && !entry->deletedAt && entry->title == untitledEntryTitle &&
                               entry->notes.isEmpty() && !entry->isTask && !entry->isMilestone() &&
                               !withLiveChildren.contains(id);
        if (!untouched)
            worked.append(id);
    }
    return worked;
}

} // namespace kelm
