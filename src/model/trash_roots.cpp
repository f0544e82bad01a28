#include "model/trash_roots.h"

#include <QHash>

namespace kelm {

QList<Entry> trashRoots(const QList<Entry> &entries) {
    // The batch of each trashed id; the first record of an id wins, as in every lookup by id.
    QHash<QString, std::optional<QString>> trashedBatch;
    for (const Entry &entry : entries) {
        if (entry.deletedAt && !trashedBatch.contains(entry.id))
            trashedBatch.insert(entry.id, entry.trashBatch);
    }
    QList<Entry> roots;
    for (const Entry &entry : entries) {
        if (!entry.deletedAt)
            continue;
        if (entry.parentId) {
            const auto parent = trashedBatch.constFind(*entry.parentId);
            if (parent != trashedBatch.constEnd() && *parent == entry.trashBatch)
                continue;
        }
        roots.append(entry);
    }
    return roots;
}

} // namespace kelm
