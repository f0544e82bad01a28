/*
 * Decides whether an entry may join the queue, returning at the first check that settles it.
 * Nothing passed in is changed, so applying the outcome is left to the caller.
 */
#include "state/session_queue.h"

#include <algorithm>

namespace kelm {

SessionQueueOutcome SessionQueueOutcome::of(const Snapshot &snapshot, const QList<Entry> &queue,
                                            const std::optional<QString> &queueProjectID,
                                            const Entry &entry) {
    SessionQueueOutcome outcome;
    if (!snapshot.projectId)
        return outcome;
    // An empty queue accepts any project, even if queueProjectID still names an earlier one.
    if (!queue.isEmpty() && queueProjectID != snapshot.projectId) {
        outcome.kind = Kind::otherProject;
        outcome.refusal =
            QStringLiteral("Start or clear the existing queue before selecting tasks from another project.");
        return outcome;
    }
    // Comes before the duplicate check, so a queued entry that has since gained a run is refused,
    // not silently ignored.
    if (std::any_of(snapshot.runs.cbegin(), snapshot.runs.cend(),
                    [&](const TaskRun &run) { return run.entryId == entry.id; })) {
        outcome.kind = Kind::hasHistory;
        outcome.refusal =
            QStringLiteral("This task already has Work history. Open its session to resume it.");
        return outcome;
    }
    if (std::any_of(queue.cbegin(), queue.cend(), [&](const Entry &queued) { return queued.id == entry.id; }))
        return outcome;
    outcome.kind = Kind::added;
    outcome.projectID = snapshot.projectId;
    return outcome;
}

} // namespace kelm
