/*
 * Gathers the facts that decide a collection's removal, then answers from them and builds the
 * request. of() takes a snapshot of the lists it is given, so its result must be built again when
 * they change. canRemove() reads only those stored facts and its arguments.
 */
#include "model/collection_removal.h"

#include <algorithm>

namespace kelm {

CollectionRemoval CollectionRemoval::of(const QString &collectionID, const QList<Collection> &collections,
                                        const QList<Entry> &entries, const QList<TaskRun> &runs,
                                        const QList<Occurrence> &occurrences) {
    CollectionRemoval removal;
    for (const Collection &collection : collections) {
        // Leaving the collection itself out also makes canRemove() refuse a move onto itself.
        if (collection.id != collectionID)
            removal.destinations.append(collection);
    }
    removal.liveEntryCount = std::count_if(entries.cbegin(), entries.cend(), [&](const Entry &entry) {
        return entry.collectionId == collectionID && !entry.deletedAt;
    });
    // A status other than these two counts as unfinished, including one this code does not know.
    removal.unfinishedWork = std::any_of(runs.cbegin(), runs.cend(), [&](const TaskRun &run) {
        return run.collectionId == collectionID && run.status != QLatin1String("completed") &&
               run.status != QLatin1String("cancelled");
    });
    removal.activeIntake =
        std::any_of(occurrences.cbegin(), occurrences.cend(), [&](const Occurrence &occurrence) {
            return occurrence.status == QLatin1String("active") && occurrence.targets.contains(collectionID);
        });
    return removal;
}

bool CollectionRemoval::hasDestination(const QString &id) const {
    return std::any_of(destinations.cbegin(), destinations.cend(),
                       [&](const Collection &collection) { return collection.id == id; });
}

bool CollectionRemoval::canRemove(bool saving, const QString &disposition, const QString &targetID) const {
    // Active intake blocks a move as well as a trashing.
    if (saving || activeIntake)
        return false;
    // A move ignores unfinished work: with a valid target it is allowed even while a run is open.
    if (disposition == QLatin1String("move"))
        return hasDestination(targetID);
    // Dispositions other than "move" are judged by this rule.
    return !unfinishedWork;
}

QJsonObject collectionRemoveParams(const Collection &collection, const QString &disposition,
                                   const QString &targetID) {
    QJsonObject params;
    params.insert(QStringLiteral("id"), collection.id);
    // Taken from the caller's copy of the collection, so an old copy sends an old revision.
    params.insert(QStringLiteral("expectedRevision"), collection.revision);
    params.insert(QStringLiteral("disposition"), disposition);
    if (disposition == QLatin1String("move"))
        params.insert(QStringLiteral("targetCollectionId"), targetID);
    return params;
}

} // namespace kelm
