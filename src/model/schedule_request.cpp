/*
 * Carries a schedule through the editor and back out as save parameters. ScheduleForm::fill()
 * turns the opening request into field values, setTarget() and canSave() serve the form during
 * editing, and scheduleSaveParams() builds the request. runWithChoices() lists who can run the
 * schedule and does not filter by project itself; projectMembers() does that. An empty member id
 * stands for manual running throughout.
 */
#include "model/schedule_request.h"

#include <QJsonArray>

#include <algorithm>

namespace kelm {

QTimeZone scheduleZone(const QString &ianaName) {
    if (!ianaName.isEmpty()) {
        const QTimeZone zone(ianaName.toUtf8());
        if (zone.isValid())
            return zone;
    }
    return QTimeZone::systemTimeZone();
}

ScheduleForm ScheduleForm::fill(const ScheduleRequest &request, const QString &timezone,
                                const QDateTime &now) {
    ScheduleForm form;
    // The day depends on the zone: 23:00 UTC on 1 June is already 2 June in Tokyo.
    const QDate today = now.toTimeZone(scheduleZone(timezone)).date();
    form.startDate = today;
    // A new schedule keeps the form's defaults for everything not set here. The request's target
    // is used only in this branch; an existing schedule brings its own.
    if (!request.schedule) {
        if (request.target)
            form.targets.append(*request.target);
        form.assignedMemberId = request.memberId.value_or(QString());
        return form;
    }
    const ScheduledTask &schedule = *request.schedule;
    form.title = schedule.title;
    form.notes = schedule.notes;
    form.recurrence = schedule.recurrence;
    form.localTime = schedule.localTime;
    form.weekday = schedule.weekday;
    form.enabled = schedule.enabled;
    form.notificationPolicy = schedule.notificationPolicy.value_or(QStringLiteral("attention"));
    form.targets = schedule.targets;
    // Sorting has to come first, since std::unique drops only neighbouring duplicates: b, a, b
    // becomes a, b, b and then a, b. setTarget() also relies on this order.
    form.targets.sort();
    form.targets.erase(std::unique(form.targets.begin(), form.targets.end()), form.targets.end());
    // A member named in the request wins over the one stored in the schedule; with neither, the
    // field is empty.
    form.assignedMemberId = request.memberId.value_or(schedule.assignedMemberId.value_or(QString()));
    const QDate stored = QDate::fromString(schedule.startDate, QStringLiteral("yyyy-MM-dd"));
    // An unreadable stored date falls back to today, because an invalid QDate would be saved as
    // empty text.
    form.startDate = stored.isValid() ? stored : today;
    return form;
}

void ScheduleForm::setTarget(const QString &collectionID, bool on) {
    // The binary search finds either the id itself or the place where it belongs, so inserting
    // there keeps the list sorted. With a and c present, b goes in before c. Adding a present id
    // or removing an absent one changes nothing.
    const auto at = std::lower_bound(targets.begin(), targets.end(), collectionID);
    const bool present = at != targets.end() && *at == collectionID;
    if (on && !present)
        targets.insert(at, collectionID);
    else if (!on && present)
        targets.erase(at);
}

bool ScheduleForm::canSave() const {
    // Trimming serves the test only; the title is saved as typed.
    return !title.trimmed().isEmpty();
}

QJsonObject scheduleSaveParams(const ScheduleForm &form, const QString &projectID,
                               const std::optional<ScheduledTask> &edited) {
    // Sorts a copy, so the form stays as it is and the order holds even if targets was filled
    // without setTarget().
    QStringList targets = form.targets;
    targets.sort();
    // With no member chosen, assignedMemberId is sent as null rather than as an empty string.
    QJsonObject params{
        {QStringLiteral("projectId"), projectID},
        {QStringLiteral("title"), form.title},
        {QStringLiteral("notes"), form.notes},
        {QStringLiteral("recurrence"), form.recurrence},
        {QStringLiteral("localTime"), form.localTime},
        {QStringLiteral("startDate"), form.startDate.toString(QStringLiteral("yyyy-MM-dd"))},
        {QStringLiteral("weekday"), form.weekday},
        {QStringLiteral("enabled"), form.enabled},
        {QStringLiteral("targets"), QJsonArray::fromStringList(targets)},
        {QStringLiteral("notificationPolicy"), form.notificationPolicy},
        {QStringLiteral("assignedMemberId"),
         form.assignedMemberId.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(form.assignedMemberId)},
    };
    // Only an edit of an existing schedule names its id and the revision it started from; a new
    // one sends neither key.
    if (edited) {
        params.insert(QStringLiteral("id"), edited->id);
        params.insert(QStringLiteral("expectedRevision"), edited->revision);
    }
    return params;
}

QList<RunWithChoice> runWithChoices(const QList<TeamMember> &members, const QString &assigned) {
    // The empty value matches an empty assignedMemberId in the form.
    QList<RunWithChoice> choices{{QStringLiteral("Manual / external agent"), QString()}};
    bool found = false;
    for (const TeamMember &member : members) {
        choices.append(
            {member.revoked ? member.name + QStringLiteral(" (access revoked)") : member.name, member.id});
        // A revoked member still counts as found, so it appears once with its suffix and not again
        // as unavailable.
        found = found || member.id == assigned;
    }
    // Keeps the current assignment among the choices even when its member is not in the list.
    if (!assigned.isEmpty() && !found)
        choices.append({QStringLiteral("Unavailable member"), assigned});
    return choices;
}

QList<TeamMember> projectMembers(const QList<TeamMember> &members, const QString &projectID) {
    QList<TeamMember> result;
    for (const TeamMember &member : members) {
        if (member.projectId == projectID)
            result.append(member);
    }
    return result;
}

} // namespace kelm
