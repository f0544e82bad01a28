/*
 * Works out what the sidebar's collection rows show, which drags they take, what a drop does and
 * what their menu offers, from the passed data alone. Attention is counted in two steps: the runs
 * with a step for the owner are gathered into a set, then each run is judged against it. For
 * drags, one function tells whether a row accepts and another describes the resulting drop; the
 * second does not repeat every check of the first, such as the one on the section.
 */
#include "state/sidebar_section_rules.h"

#include "state/collection_ordering.h"

#include <QStringBuilder>

namespace kelm {

SidebarSectionStyle SidebarSectionStyle::of(const QString &section) {
    QString title = section;
    if (!title.isEmpty())
        title[0] = title[0].toUpper();
    if (section == QLatin1String("collections"))
        return {title, QStringLiteral("square.stack"), false, false};
    if (section == QLatin1String("roadmap"))
        return {title, QStringLiteral("map"), true, false};
    // Any other section name lands here too, but only "work" gets the overview rows.
    return {title, QStringLiteral("rectangle.3.group"), true, section == QLatin1String("work")};
}

QSet<QString> runsWithOwnerSteps(const QList<RunStep> &steps) {
    QSet<QString> runs;
    for (const RunStep &step : steps) {
        if (step.status == QLatin1String("failed") ||
            (step.approval && step.approval->status == QLatin1String("pending")))
            runs.insert(step.runId);
    }
    return runs;
}

// The order of the checks matters. Finished runs drop out first, so a failed step left in them
// does not count. Owner steps come before the remaining statuses, so an active run with a live
// claim, or one waiting for "external", still counts when one of its steps needs the owner.
bool runNeedsAttention(const TaskRun &run, const QDateTime &now, const QSet<QString> &ownerSteps) {
    if (run.status == QLatin1String("completed") || run.status == QLatin1String("cancelled"))
        return false;
    if (ownerSteps.contains(run.id))
        return true;
    if (run.status == QLatin1String("waiting"))
        return run.waitingFor != QStringLiteral("external");
    if (run.status == QLatin1String("blocked"))
        return true;
    // Without a claim expiry an active run counts at once; otherwise stale() decides for the given
    // time.
    if (run.status == QLatin1String("active"))
        return !run.claimExpiresAt || run.stale(now);
    return false;
}

int attentionCount(const QList<TaskRun> &runs, const QDateTime &now, const QList<RunStep> &steps) {
    const QSet<QString> ownerSteps = runsWithOwnerSteps(steps);
    int count = 0;
    for (const TaskRun &run : runs)
        count += runNeedsAttention(run, now, ownerSteps) ? 1 : 0;
    return count;
}

int collectionAttentionCount(const QList<TaskRun> &runs, const QString &collectionID, const QDateTime &now,
                             const QList<RunStep> &steps) {
    const QSet<QString> ownerSteps = runsWithOwnerSteps(steps);
    int count = 0;
    for (const TaskRun &run : runs)
        count += run.collectionId == collectionID && runNeedsAttention(run, now, ownerSteps) ? 1 : 0;
    return count;
}

// A collection with no run needing attention gets no key, so a reader must take a missing one as
// 0.
QHash<QString, int> attentionByCollection(const QList<TaskRun> &runs, const QDateTime &now,
                                          const QList<RunStep> &steps) {
    const QSet<QString> ownerSteps = runsWithOwnerSteps(steps);
    QHash<QString, int> counts;
    for (const TaskRun &run : runs) {
        if (runNeedsAttention(run, now, ownerSteps))
            ++counts[run.collectionId];
    }
    return counts;
}

QString collectionRowTitle(const QString &section, const Collection &collection, const QList<TaskRun> &runs,
                           const QDateTime &now, const QList<RunStep> &steps) {
    if (section != QLatin1String("work"))
        return collection.name;
    // Counting happens only for "work"; other sections return before any pass over the runs.
    return collectionRowTitle(section, collection, collectionAttentionCount(runs, collection.id, now, steps));
}

QString collectionRowTitle(const QString &section, const Collection &collection, int attention) {
    if (section != QLatin1String("work"))
        return collection.name;
    return collection.name % u"  " % QString::number(attention);
}

namespace {

// The pointer leads into the given list and is valid only while that list stays alive and
// unchanged.
const Collection *findCollection(const QList<Collection> &collections, const QString &id) {
    for (const Collection &collection : collections) {
        if (collection.id == id)
            return &collection;
    }
    return nullptr;
}

} // namespace

bool sidebarRowAccepts(const QString &section, const QString &rowCollectionID, const SidebarDrag &drag,
                       const Snapshot &snapshot) {
    if (!drag.entryIDs.isEmpty()) {
        if (section != QLatin1String("collections"))
            return false;
        // All or nothing: one unknown entry, or one already in this row's collection, refuses the
        // whole drag.
        for (const QString &id : drag.entryIDs) {
            const std::optional<Entry> entry = findEntry(snapshot.entries, id);
            if (!entry || entry->collectionId == rowCollectionID)
                return false;
        }
        return true;
    }
    // Reached only when no entries are dragged. A collection is not accepted on its own row, but
    // the section plays no part here.
    if (!drag.collectionID || *drag.collectionID == rowCollectionID)
        return false;
    return findCollection(snapshot.collections, *drag.collectionID) != nullptr;
}

SidebarDrop sidebarRowDrop(const QString &rowCollectionID, const SidebarDrag &drag, bool after,
                           const Snapshot &snapshot) {
    SidebarDrop drop;
    if (!drag.entryIDs.isEmpty()) {
        for (const QString &id : drag.entryIDs) {
            const std::optional<Entry> entry = findEntry(snapshot.entries, id);
            // Returns a fresh default, whose kind is Refused, so entries gathered so far are not
            // passed on as a partial transfer.
            if (!entry)
                return {};
            drop.entries.append(*entry);
        }
        drop.kind = SidebarDrop::Kind::Transfer;
        return drop;
    }
    if (!drag.collectionID)
        return {};
    const Collection *dragged = findCollection(snapshot.collections, *drag.collectionID);
    if (!dragged)
        return {};
    drop.collection = *dragged;
    // Below a row means before the row's successor. With A, B, C in order, dropping A below B
    // gives C, a real move. Dropping B below A gives B itself, and dropping B above C gives C, its
    // present successor, so both count as in place.
    drop.beforeID = after ? nextCollection(snapshot.collections, rowCollectionID) : rowCollectionID;
    // Dropped just below its upper neighbour or just above its lower one, the collection already stands
    // there; a request would even name the collection as its own successor.
    const bool inPlace =
        drop.beforeID == dragged->id || drop.beforeID == nextCollection(snapshot.collections, dragged->id);
    drop.kind = inPlace ? SidebarDrop::Kind::AlreadyInPlace : SidebarDrop::Kind::Reorder;
    return drop;
}

QList<CollectionMenuItem> collectionMenuItems(const QString &section, const QList<Collection> &collections,
                                              const QString &collectionID) {
    using Kind = CollectionMenuItem::Kind;
    QList<CollectionMenuItem> items;
    qsizetype index = -1;
    for (qsizetype i = 0; i < collections.size(); ++i) {
        if (collections[i].id == collectionID) {
            index = i;
            break;
        }
    }
    // An id that is not in the list leaves the index at -1, and the menu then has no move items.
    if (index >= 0) {
        CollectionMenuItem up{Kind::MoveUp, QStringLiteral("Move up"), index > 0, std::nullopt};
        if (index > 0)
            up.beforeID = collections[index - 1].id;
        // One step down means standing before the row two places on. With A, B, C, moving A (index
        // 0) goes before C, while moving B (index 1) finds no index 3, so beforeID stays empty and
        // B goes last. For C it is empty as well, but the item is disabled.
        CollectionMenuItem down{Kind::MoveDown, QStringLiteral("Move down"), index + 1 < collections.size(),
                                std::nullopt};
        if (index + 2 < collections.size())
            down.beforeID = collections[index + 2].id;
        // A default CollectionMenuItem is a separator.
        items << up << down << CollectionMenuItem{};
    }
    if (section == QLatin1String("roadmap") || section == QLatin1String("work")) {
        items << CollectionMenuItem{Kind::Hide,
                                    QStringLiteral("Hide from ") + SidebarSectionStyle::of(section).title,
                                    true, std::nullopt}
              << CollectionMenuItem{};
    }
    items << CollectionMenuItem{Kind::Remove, QStringLiteral("Remove collection\u2026"), true, std::nullopt};
    return items;
}

} // namespace kelm
