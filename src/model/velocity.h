// Velocity figures of the work summary: tasks completed per day against a baseline.
#pragma once

#include "model/json_decoder.h"

#include <QList>
#include <QString>

#include <optional>

namespace kelm {

struct VelocityDay {
    QString date; // "yyyy-MM-dd" in the figures' time zone
    qint64 completed = 0;
    qint64 manuallyCompleted = 0;
    qint64 started = 0;
};

struct VelocitySummary {
    QString id;
    QString name;
    std::optional<QString> historyStartedOn;
    VelocityDay today;
    QList<VelocityDay> baseline;
    qint64 undatedCompletions = 0;

    // "5-day avg 2.0": the baseline's mean to one digit, ties to even, always with a decimal point;
    // "No full-day history" without baseline days.
    QString averageLabel() const;
    // The spoken sentence of the indicator, ending in an invitation to open the details.
    QString accessibilityLabel() const;
};

struct VelocitySnapshot {
    QString timezone;
    VelocitySummary workspace;
    QList<VelocitySummary> projects;

    // With the scope exactly "project", the first summary of that project; otherwise, and when there is
    // none, the workspace's.
    const VelocitySummary &summary(const QString &scope, const std::optional<QString> &projectID) const;
};

// The sentences of the velocity details.
namespace velocity_text {
// "3 completed today · 5-day avg 2.0"
QString indicatorTitle(const VelocitySummary &summary);
// "Average over 5 full weekdays, excluding today and weekends. Zero-work days are included."
QString baselineSentence(qsizetype days);
// Empty when nothing is undated.
QString undatedSentence(qint64 count);
// Empty unless the baseline has at most 4 days and the start of history is known.
QString recordedSinceSentence(const VelocitySummary &summary);
QString timezoneSentence(const QString &timezone);
} // namespace velocity_text

void decode(const JsonValue &value, VelocityDay &out);
void decode(const JsonValue &value, VelocitySummary &out);
void decode(const JsonValue &value, VelocitySnapshot &out);

} // namespace kelm
