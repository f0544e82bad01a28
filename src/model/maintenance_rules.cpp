/*
 * Splits occurrences into open and finished ones, orders schedules by due time, picks which
 * content a mode shows, and works out the run controls for one occurrence. Nothing here keeps
 * state: callers pass in lists, flags and the current time, and get copies or flags back. The
 * controls depend on the dispatch state and claim expiry read from the occurrence, plus two facts
 * the caller has to look up first.
 */
#include "model/maintenance_rules.h"

#include <algorithm>

namespace kelm {

namespace {

bool maintenanceFinished(const Occurrence &occurrence) {
    return occurrence.status == QLatin1String("completed") || occurrence.attentionDismissedAt.has_value();
}

// A missing dispatch state is compared as an empty string, so it matches none of the lists used
// below.
bool maintenanceStateIn(const Occurrence &occurrence, std::initializer_list<const char *> states) {
    const QString state = occurrence.dispatchState.value_or(QString());
    return std::any_of(states.begin(), states.end(),
                       [&state](const char *s) { return state == QLatin1String(s); });
}

} // namespace

QList<Occurrence> maintenanceOccurrences(const QList<Occurrence> &occurrences, MaintenanceMode mode) {
    const bool history = mode == MaintenanceMode::History;
    QList<Occurrence> result;
    for (const Occurrence &occurrence : occurrences) {
        // One comparison serves both directions: History wants finished to be true, the other
        // modes want it false, so no occurrence appears on both sides.
        if (maintenanceFinished(occurrence) == history)
            result.append(occurrence);
    }
    return result;
}

QList<ScheduledTask> upcomingSchedules(const QList<ScheduledTask> &schedules) {
    QList<ScheduledTask> result;
    for (const ScheduledTask &schedule : schedules) {
        if (schedule.nextDueAt)
            result.append(schedule);
    }
    // The filter above has dropped schedules without a due time, so both dereferences are valid.
    std::stable_sort(result.begin(), result.end(), [](const ScheduledTask &a, const ScheduledTask &b) {
        return *a.nextDueAt < *b.nextDueAt;
    });
    return result;
}

MaintenanceContent maintenanceContent(MaintenanceMode mode, bool hasSchedules, bool hasOccurrences,
                                      bool hasUpcoming) {
    if (mode == MaintenanceMode::Schedules)
        return hasSchedules ? MaintenanceContent::ScheduleList : MaintenanceContent::NoSchedules;
    if (hasOccurrences)
        return MaintenanceContent::Timeline;
    if (mode == MaintenanceMode::History)
        return MaintenanceContent::NoHistory;
    return hasUpcoming ? MaintenanceContent::Timeline : MaintenanceContent::UpToDate;
}

std::optional<QDateTime> claimExpiry(const Occurrence &occurrence) {
    if (!occurrence.claimExpiresAt)
        return std::nullopt;
    return parseTimestamp(*occurrence.claimExpiresAt);
}

RunControlOffers runControlOffers(const Occurrence &occurrence, bool scheduleExists, bool memberLoaded,
                                  const QDateTime &now) {
    RunControlOffers offers;
    const auto expiry = claimExpiry(occurrence);
    // A missing or unreadable expiry counts as no live claim, and so does one exactly equal to
    // now.
    const bool claimLive = expiry && *expiry > now;
    offers.attention =
        occurrence.status != QLatin1String("completed") &&
        !maintenanceStateIn(occurrence, {"queued", "connecting", "launching", "running", "waiting"}) &&
        !claimLive;
    offers.dismissed = occurrence.attentionDismissedAt.has_value();
    offers.openSession = occurrence.sessionURL().has_value();
    const bool waitingForOwner = maintenanceStateIn(occurrence, {"needs_attention", "stopped"});
    offers.changeAssignment = waitingForOwner && scheduleExists;
    offers.retry = waitingForOwner && occurrence.assignedMemberId.has_value() && memberLoaded;
    // "queued" is not in this list although it rules out attention above, so a queued run gets
    // neither control. The list shares no state with waitingForOwner, so stop and retry are never
    // offered together.
    offers.stop = maintenanceStateIn(occurrence, {"connecting", "launching", "running", "waiting"}) &&
                  occurrence.assignedMemberId.has_value();
    return offers;
}

} // namespace kelm
