/*
 * Puts runs and queued sessions into the lanes of the board and turns lanes into titles and back.
 * A run's lane is read from its status, its steps and the state stored in the item, so that state
 * has to be current before the run is placed. Titles serve as keys: fromTitle compares with what
 * title returns, so a changed wording changes both directions at once.
 */
#include "model/work_board_lane.h"

namespace kelm {

QString WorkBoardLane::title() const {
    switch (m_value) {
    case ready:
        return QStringLiteral("Ready");
    case progress:
        return QStringLiteral("In progress");
    case attention:
        return QStringLiteral("Needs attention");
    case done:
        return QStringLiteral("Done");
    case cancelled:
        return QStringLiteral("Cancelled");
    }
    return {};
}

std::optional<WorkBoardLane> WorkBoardLane::fromTitle(const QString &title) {
    for (const Value lane : allCases) {
        if (WorkBoardLane(lane).title() == title)
            return WorkBoardLane(lane);
    }
    return std::nullopt;
}

QList<WorkBoardLane> WorkBoardLane::lanes(bool includeCompleted, bool includeCancelled) {
    QList<WorkBoardLane> result{ready, progress, attention};
    if (includeCompleted)
        result.append(done);
    if (includeCancelled)
        result.append(cancelled);
    return result;
}

WorkBoardLane WorkBoardLane::of(const WorkItem &item) {
    if (item.run.status == QLatin1String("completed"))
        return done;
    if (item.run.status == QLatin1String("cancelled"))
        return cancelled;
    // Ended runs have returned above, so a failed step in a completed run leaves it in Done. A
    // running run with a pending approval stops here and does not reach the progress lane.
    if (item.hasFailedStep() || item.hasPendingApproval())
        return attention;
    switch (item.state) {
    case WorkIndicatorState::pending:
    case WorkIndicatorState::ready:
        return ready;
    case WorkIndicatorState::running:
    case WorkIndicatorState::external:
        return progress;
    default:
        return attention;
    }
}

WorkBoardLane WorkBoardLane::of(const QueuedWorkItem &item) {
    return item.state == QLatin1String("attention") ? attention : ready;
}

} // namespace kelm
