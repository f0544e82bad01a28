/*
 * Resolves dragged ids to entries, decides whether they may land on a target, and builds the batch
 * a landing asks for. The three steps are meant to run in that order, since the plan repeats the
 * collection rule but not the check against dropping into a dragged branch. A drag with even one
 * entry from another collection is treated wholly as a transfer. Nothing here changes the outline.
 */
#include "outline/outline_drop.h"

#include <QHash>
#include <QJsonValue>
#include <QSet>

#include <algorithm>

namespace kelm {

namespace {

bool allInCollection(const QList<Entry> &entries, const QString &collectionID) {
    return std::all_of(entries.cbegin(), entries.cend(),
                       [&](const Entry &entry) { return entry.collectionId == collectionID; });
}

QJsonValue idOrNull(const std::optional<QString> &id) {
    return id ? QJsonValue(*id) : QJsonValue(QJsonValue::Null);
}

} // namespace

std::optional<QList<Entry>> draggedOutlineEntries(const QStringList &ids, const QList<Entry> &outline) {
    if (ids.isEmpty())
        return std::nullopt;
    // Maps each wanted id to its index in `outline`, -1 until found, so one pass serves all ids.
    // Dragging [b, a] over [a, b, b] records b at 1 and a at 0 and returns those two entries, b
    // first.
    QHash<QString, qsizetype> wanted;
    for (const QString &id : ids)
        wanted.insert(id, -1);
    for (qsizetype i = 0; i < outline.size(); ++i) {
        const auto found = wanted.find(outline[i].id);
        if (found != wanted.end() && *found < 0)
            *found = i;
    }
    QList<Entry> entries;
    entries.reserve(ids.size());
    for (const QString &id : ids) {
        const qsizetype index = wanted.value(id, -1);
        if (index < 0)
            return std::nullopt;
        entries.append(outline[index]);
    }
    return entries;
}

bool outlineDropAllowed(const QList<Entry> &dragged, const QString &collectionID, const QString &placement,
                        const std::optional<QString> &targetID,
                        const std::function<std::optional<QString>(const QString &)> &treeParent) {
    if (dragged.isEmpty())
        return false;
    if (!allInCollection(dragged, collectionID))
        return !targetID && placement == QLatin1String("backlog");
    QSet<QString> draggedIDs;
    for (const Entry &entry : dragged)
        draggedIDs.insert(entry.id);
    // The walk starts at the target itself, so dropping an entry onto itself is refused too. With
    // c under b under a, dragging a onto c visits c, b, a and is refused, while dragging c onto b
    // is allowed. `walked` makes the loop end if the parents form a cycle.
    QSet<QString> walked;
    for (std::optional<QString> id = targetID; id && !walked.contains(*id); id = treeParent(*id)) {
        if (draggedIDs.contains(*id))
            return false;
        walked.insert(*id);
    }
    return true;
}

std::optional<OutlineDropPlan> planOutlineDrop(const QList<Entry> &dragged, const QString &collectionID,
                                               const QString &placement,
                                               const std::optional<QString> &targetID,
                                               const QStringList &targetChildren, int childIndex) {
    if (dragged.isEmpty())
        return std::nullopt;
    if (!allInCollection(dragged, collectionID)) {
        if (targetID || placement != QLatin1String("backlog"))
            return std::nullopt;
        // The position is ignored for a transfer, which carries just the receiving collection.
        return OutlineDropPlan{dragged, QStringLiteral("transfer"),
                               QJsonObject{{QStringLiteral("targetCollectionId"), collectionID}}};
    }
    std::optional<QString> beforeID;
    // With children [a, b, c], index 1 gives `beforeId` b, while -1 or 3 leaves it null, meaning
    // last. Dragging b to index 1 gives no plan, as an entry cannot stand before itself; dragging
    // b to index 2 still plans a move before c.
    if (childIndex >= 0 && childIndex < targetChildren.size()) {
        beforeID = targetChildren.at(childIndex);
        const bool beforeItself = std::any_of(dragged.cbegin(), dragged.cend(),
                                              [&](const Entry &entry) { return entry.id == *beforeID; });
        if (beforeItself)
            return std::nullopt;
    }
    return OutlineDropPlan{dragged, QStringLiteral("move"),
                           QJsonObject{{QStringLiteral("parentId"), idOrNull(targetID)},
                                       {QStringLiteral("beforeId"), idOrNull(beforeID)},
                                       {QStringLiteral("placement"), placement}}};
}

} // namespace kelm
