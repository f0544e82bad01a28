#include "model/trash_roots.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace kelm {

QList<Entry> trashRoots(const QList<Entry> &entries) {
    // The first record of each trashed id, as in every lookup by id.
    QHash<QString, qsizetype> firstTrashed;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i].deletedAt && !firstTrashed.contains(entries[i].id))
            firstTrashed.insert(entries[i].id, i);
    }
    // The place of the entry's parent when that parent went to the trash in the same batch, else -1.
    const auto batchParent = [&](const Entry &entry) -> qsizetype {
        if (!entry.parentId)
            return -1;
        const auto parent = firstTrashed.constFind(*entry.parentId);
        if (parent == firstTrashed.constEnd() || entries[*parent].trashBatch != entry.trashBatch)
            return -1;
        return *parent;
    };

    // A batch whose parent links run in a circle (damaged data) has no topmost entry, and listing none
    // would leave it in the trash for good: the circle's earliest entry stands for it. Each link is
    // followed once.
    enum : char { Unseen, Walking, Done };
    QList<char> state(entries.size(), Unseen);
    QSet<qsizetype> circleHeads;
    for (const qsizetype start : std::as_const(firstTrashed)) {
        QList<qsizetype> path;
        qsizetype at = start;
        while (at >= 0 && state[at] == Unseen) {
            state[at] = Walking;
            path.append(at);
            at = batchParent(entries[at]);
        }
        if (at >= 0 && state[at] == Walking) {
            qsizetype head = at;
            for (qsizetype k = path.indexOf(at); k < path.size(); ++k)
                head = std::min(head, path[k]);
            circleHeads.insert(head);
        }
        for (const qsizetype walked : std::as_const(path))
            state[walked] = Done;
    }

    QList<Entry> roots;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i].deletedAt && (batchParent(entries[i]) < 0 || circleHeads.contains(i)))
            roots.append(entries[i]);
    }
    return roots;
}

} // namespace kelm
