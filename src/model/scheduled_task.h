// Scheduled (recurring) tasks and their due occurrences.
#pragma once

#include "model/json_decoder.h"
#include "model/timestamps.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace kelm {

struct ScheduledTask {
    std::optional<QString> notificationPolicy; // "attention" (when absent), "changes" or "all"
    std::optional<QString> assignedMemberId;
    QString id;
    QString projectId;
    QString title;
    QString notes;
    QString recurrence; // "daily", "weekly" or "once"
    QString localTime;  // "09:00"
    QString startDate;  // "yyyy-MM-dd"
    qint64 weekday = 0; // 1 Monday .. 5 Friday
    QString timezone;
    bool enabled = false;
    QString lastDueAt;
    qint64 revision = 0;
    QList<QString> targets;
    std::optional<QString> nextDueAt;

    // "Every workday at 09:00", "Every Wednesday at 14:30", "2025-06-02 at 09:00".
    QString summary() const;
};

// "Monday" .. "Friday" for 1 .. 5; empty for any other number.
QString workdayName(qint64 weekday);

struct Occurrence {
    std::optional<QString> attentionDismissedAt;
    std::optional<QString> resultOutcome; // "no_changes", "completed_with_changes"
    std::optional<QString> assignedMemberId;
    std::optional<QString> conversationId;
    std::optional<QString> dispatchState;
    std::optional<QString> dispatchDetail;
    QString id;
    QString scheduleId;
    QString projectId;
    QString title;
    QString notes;
    QString dueAt;
    QString coveredThrough;
    QString status; // "ready", "completed"
    QString result;
    std::optional<QString> actorId;
    std::optional<QString> actorName;
    std::optional<QString> claimExpiresAt;
    QList<QString> targets;
    qint64 revision = 0;

    QString dispatchLabel(const QDateTime &now = currentTime()) const;
    // kelm://team/<member>/<conversation> when both ids are present and form a valid link.
    std::optional<QUrl> sessionURL() const;
};

void decode(const JsonValue &value, ScheduledTask &out);
void decode(const JsonValue &value, Occurrence &out);

} // namespace kelm
