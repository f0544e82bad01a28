/*
 * Derives the state of a run from its status and claim lease, and gives each state its label,
 * symbol and attention flag. The constructor reads the lease and hands it to the rule; a caller
 * that judges the same run repeatedly can read the lease once and call the rule directly. Nothing
 * is stored but the state, so it has to be computed again as time passes.
 */
#include "model/work_indicator_state.h"

namespace kelm {

WorkIndicatorState::WorkIndicatorState(const TaskRun &run, const QDateTime &now)
    : WorkIndicatorState(of(run, lease(run), now)) {}

std::optional<QDateTime> WorkIndicatorState::lease(const TaskRun &run) {
    return run.claimExpiresAt ? parseTimestamp(*run.claimExpiresAt) : std::nullopt;
}

// The order matters: an ended, waiting or blocked run keeps that state whatever its lease says.
// The lease decides only for the remaining statuses.
WorkIndicatorState WorkIndicatorState::of(const TaskRun &run, const std::optional<QDateTime> &lease,
                                          const QDateTime &now) {
    const QString &status = run.status;
    if (isStatus(status, QLatin1String("completed")))
        return completed;
    if (isStatus(status, QLatin1String("cancelled")))
        return cancelled;
    // Waiting for anything other than exactly "external", including an empty value, counts as
    // waiting for the user.
    if (isStatus(status, QLatin1String("waiting")))
        return run.waitingFor == QLatin1String("external") ? external : needsInput;
    if (isStatus(status, QLatin1String("blocked")))
        return blocked;
    if (!lease)
        return ready;
    // The comparison is strict: a lease that ends exactly at `now` is already stale, and one that
    // ends a millisecond later still counts as running.
    return *lease > now ? running : stale;
}

QString WorkIndicatorState::label() const {
    switch (m_value) {
    case pending:
        return QStringLiteral("Pending");
    case running:
        return QStringLiteral("Running");
    case completed:
        return QStringLiteral("Completed");
    case cancelled:
        return QStringLiteral("Cancelled");
    case skipped:
        return QStringLiteral("Skipped");
    case failed:
        return QStringLiteral("Failed");
    case needsInput:
        return QStringLiteral("Needs your input");
    case external:
        return QStringLiteral("Waiting externally");
    case blocked:
        return QStringLiteral("Blocked");
    case ready:
        return QStringLiteral("Ready to resume");
    case stale:
        return QStringLiteral("Connection stale");
    }
    return {};
}

QString WorkIndicatorState::runLabel() const {
    return m_value == completed ? QStringLiteral("Reported complete") : label();
}

// ready is included because a live run without a lease has nobody working on it, while external is
// left out because the wait is not on the user.
bool WorkIndicatorState::needsAttention() const {
    switch (m_value) {
    case needsInput:
    case blocked:
    case failed:
    case ready:
    case stale:
        return true;
    default:
        return false;
    }
}

QString WorkIndicatorState::symbol() const {
    switch (m_value) {
    case pending:
        return QStringLiteral("circle");
    case running:
        return QStringLiteral("play.fill");
    case completed:
        return QStringLiteral("checkmark");
    case cancelled:
        return QStringLiteral("nosign");
    case skipped:
        return QStringLiteral("forward.end");
    case failed:
    case blocked:
        return QStringLiteral("xmark");
    case needsInput:
    case stale:
        return QStringLiteral("exclamationmark");
    case external:
        return QStringLiteral("clock");
    case ready:
        return QStringLiteral("arrow.clockwise");
    }
    return {};
}

QString attentionSymbol(const TaskRun &run, const QDateTime &now) {
    return WorkIndicatorState(run, now).symbol();
}

} // namespace kelm
