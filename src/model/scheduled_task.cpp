/*
 * Reads scheduled tasks and their due occurrences from JSON and words them for display. decode()
 * fills plain records whose times remain text. summary() describes when a schedule runs,
 * dispatchLabel() reduces an occurrence to one status phrase, and sessionURL() links to its
 * conversation. These are worked out from the fields on each call, and dispatchLabel() also
 * depends on the moment passed in.
 */
#include "model/scheduled_task.h"

namespace kelm {

QString workdayName(qint64 weekday) {
    switch (weekday) {
    case 1:
        return QStringLiteral("Monday");
    case 2:
        return QStringLiteral("Tuesday");
    case 3:
        return QStringLiteral("Wednesday");
    case 4:
        return QStringLiteral("Thursday");
    case 5:
        return QStringLiteral("Friday");
    default: // 0, and any number the core should not have sent
        return QString();
    }
}

QString ScheduledTask::summary() const {
    QString prefix;
    if (recurrence == QLatin1String("daily"))
        prefix = QStringLiteral("Every workday");
    else if (recurrence == QLatin1String("weekly"))
        prefix = QStringLiteral("Every ") + workdayName(weekday);
    else
        prefix = startDate;
    // The time is shown as stored, without conversion between zones.
    return prefix + QStringLiteral(" at ") + localTime;
}

// The order of the checks sets which fact wins: dismissal, then completion, then dispatch state,
// then readiness, and last the agent's claim. A dismissed occurrence therefore says so even when
// it is completed.
QString Occurrence::dispatchLabel(const QDateTime &now) const {
    if (attentionDismissedAt)
        return QStringLiteral("Attention dismissed");
    if (status == QLatin1String("completed")) {
        // An absent outcome equals neither text, so it ends at "Reported complete", as does an
        // outcome not listed here.
        if (resultOutcome == QStringLiteral("no_changes"))
            return QStringLiteral("Checked · no changes");
        if (resultOutcome == QStringLiteral("completed_with_changes"))
            return QStringLiteral("Completed with changes");
        return QStringLiteral("Reported complete");
    }
    // A state that matches none of these falls through to the status and claim checks below
    // instead of being shown raw.
    if (dispatchState) {
        const QString &state = *dispatchState;
        if (state == QLatin1String("queued"))
            return QStringLiteral("Queued");
        if (state == QLatin1String("connecting"))
            return QStringLiteral("Connecting…");
        if (state == QLatin1String("launching") || state == QLatin1String("running"))
            return QStringLiteral("Running");
        if (state == QLatin1String("waiting"))
            return QStringLiteral("Needs your input");
        if (state == QLatin1String("needs_attention"))
            return QStringLiteral("Needs attention");
        if (state == QLatin1String("stopped"))
            return QStringLiteral("Stopped");
    }
    if (status == QLatin1String("ready"))
        return QStringLiteral("Ready for an agent");
    // A missing expiry, or one that yields no time, counts as stale. The comparison is strict: a
    // claim expiring at 10:05 is connected at 10:04 and stale from 10:05 on.
    const auto expiry = claimExpiresAt ? parseTimestamp(*claimExpiresAt) : std::nullopt;
    return expiry && *expiry > now ? QStringLiteral("Agent connected") : QStringLiteral("Connection stale");
}

std::optional<QUrl> Occurrence::sessionURL() const {
    if (!assignedMemberId || !conversationId)
        return std::nullopt;
    // The ids go in without percent-encoding. Strict mode makes QUrl reject malformed text rather
    // than repair it, which is what gives the validity test below its effect.
    const QUrl url(QStringLiteral("kelm://team/") + *assignedMemberId + QLatin1Char('/') + *conversationId,
                   QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

// The start date is not checked here; ScheduleForm::fill() deals with one that cannot be read.
void decode(const JsonValue &value, ScheduledTask &out) {
    const JsonObject object(value);
    object.read("notificationPolicy", out.notificationPolicy);
    object.read("assignedMemberId", out.assignedMemberId);
    object.read("id", out.id);
    object.read("projectId", out.projectId);
    object.read("title", out.title);
    object.read("notes", out.notes);
    object.read("recurrence", out.recurrence);
    object.read("localTime", out.localTime);
    object.read("startDate", out.startDate);
    object.read("weekday", out.weekday);
    object.read("timezone", out.timezone);
    object.read("enabled", out.enabled);
    object.read("lastDueAt", out.lastDueAt);
    object.read("revision", out.revision);
    object.read("targets", out.targets);
    object.read("nextDueAt", out.nextDueAt);
}

// claimExpiresAt is parsed only when dispatchLabel() reaches the claim check, so a bad value does
// not affect the earlier labels.
void decode(const JsonValue &value, Occurrence &out) {
    const JsonObject object(value);
    object.read("attentionDismissedAt", out.attentionDismissedAt);
    object.read("resultOutcome", out.resultOutcome);
    object.read("assignedMemberId", out.assignedMemberId);
    object.read("conversationId", out.conversationId);
    object.read("dispatchState", out.dispatchState);
    object.read("dispatchDetail", out.dispatchDetail);
    object.read("id", out.id);
    object.read("scheduleId", out.scheduleId);
    object.read("projectId", out.projectId);
    object.read("title", out.title);
    object.read("notes", out.notes);
    object.read("dueAt", out.dueAt);
    object.read("coveredThrough", out.coveredThrough);
    object.read("status", out.status);
    object.read("result", out.result);
    object.read("actorId", out.actorId);
    object.read("actorName", out.actorName);
    object.read("claimExpiresAt", out.claimExpiresAt);
    object.read("targets", out.targets);
    object.read("revision", out.revision);
}

} // namespace kelm
