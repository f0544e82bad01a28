// What opens the schedule editor, the form it fills from it, and the "schedule.save" it sends.
#pragma once

#include "model/scheduled_task.h"
#include "model/team_records.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QUuid>

#include <optional>

namespace kelm {

struct ScheduleRequest {
    QUuid id = QUuid::createUuid();        // each request opens a fresh editor
    std::optional<ScheduledTask> schedule; // none: a new schedule
    std::optional<QString> target;         // a collection a new schedule starts with
    std::optional<QString> memberId;       // preselected under "Run with"

    static ScheduleRequest make(std::optional<ScheduledTask> schedule, std::optional<QString> target = {},
                                std::optional<QString> memberId = {}) {
        ScheduleRequest request;
        request.schedule = std::move(schedule);
        request.target = std::move(target);
        request.memberId = std::move(memberId);
        return request;
    }
};

// The IANA zone, or the computer's when the name is empty or unknown.
QTimeZone scheduleZone(const QString &ianaName);

// The editor's fields. The start date is a day, never a moment: a moment read in one zone and written
// in another lands on the neighbouring day.
struct ScheduleForm {
    QString title;
    QString notes;
    QString recurrence = QStringLiteral("daily");
    QString localTime = QStringLiteral("09:00");
    QDate startDate;
    qint64 weekday = 1;
    bool enabled = true;
    QStringList targets;      // kept sorted
    QString assignedMemberId; // empty: "Manual / external agent"
    QString notificationPolicy = QStringLiteral("attention");

    // `timezone` is the selected project's; today is taken there.
    static ScheduleForm fill(const ScheduleRequest &request, const QString &timezone,
                             const QDateTime &now = QDateTime::currentDateTimeUtc());

    void setTarget(const QString &collectionID, bool on);
    bool canSave() const; // a title that is more than white space
};

QJsonObject scheduleSaveParams(const ScheduleForm &form, const QString &projectID,
                               const std::optional<ScheduledTask> &edited);

struct RunWithChoice {
    QString label;
    QString value;
};

// "Manual / external agent", the project's members, and "Unavailable member" for an assignment none of
// them has.
QList<RunWithChoice> runWithChoices(const QList<TeamMember> &members, const QString &assigned);

// The members of "team.list" that belong to the project, in the reply's order.
QList<TeamMember> projectMembers(const QList<TeamMember> &members, const QString &projectID);

} // namespace kelm
