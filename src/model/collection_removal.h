// What decides whether a collection can be removed, and the request that removes it: where its entries
// can go, how many live entries it holds, and the work that blocks a removal.
#pragma once

#include "model/project.h"
#include "model/scheduled_task.h"
#include "model/task_run.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace kelm {

struct CollectionRemoval {
    QList<Collection> destinations; // the other live collections, in the snapshot's order
    qsizetype liveEntryCount = 0;   // the collection's entries not in the trash
    bool unfinishedWork = false;    // a run of the collection is neither completed nor cancelled
    bool activeIntake = false;      // an active intake occurrence brings suggestions into it

    // `entries` are the projected outline entries, so entries still being created count.
    static CollectionRemoval of(const QString &collectionID, const QList<Collection> &collections,
                                const QList<Entry> &entries, const QList<TaskRun> &runs,
                                const QList<Occurrence> &occurrences);

    bool hasDestination(const QString &id) const;
    // Moving needs a destination; trashing needs no unfinished work; nothing goes while a request runs
    // or an intake task feeds the collection.
    bool canRemove(bool saving, const QString &disposition, const QString &targetID) const;
};

// "collection.remove": the destination goes only with a move.
QJsonObject collectionRemoveParams(const Collection &collection, const QString &disposition,
                                   const QString &targetID);

} // namespace kelm
