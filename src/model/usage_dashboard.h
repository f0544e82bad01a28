// The figures of the usage dashboard: observed tokens of main and child sessions and completed tasks,
// for the period, each day and each project, as "team.usage.dashboard" answers.
#pragma once

#include "model/json_decoder.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

namespace kelm {

struct UsageCounters {
    qint64 observations = 0; // 0: nothing recorded
    qint64 inputTokens = 0;
    qint64 outputTokens = 0;
    qint64 totalTokens = 0;
    qint64 cachedInputTokens = 0;
    qint64 reasoningOutputTokens = 0;
};

struct UsageSummary {
    UsageCounters root;
    UsageCounters child;
    qint64 completed = 0;
};

struct UsageDay {
    QString date; // "yyyy-MM-dd" in the dashboard's zone
    UsageCounters root;
    UsageCounters child;
    qint64 completed = 0;
};

struct UsageCollection {
    QString id;
    QString name;
    bool removed = false;
    qint64 completed = 0;
};

struct UsageProject {
    QString id;
    QString name;
    std::optional<QString> projectId;
    bool removed = false;
    UsageCounters root;
    UsageCounters child;
    qint64 completed = 0;
    QList<UsageCollection> collections;
};

struct UsageDashboard {
    qint64 days = 0;
    QString timezone;
    QString since;
    QString until;
    QString coverage;
    QString completionBasis;
    std::optional<QString> firstObservedAt;
    std::optional<QString> lastObservedAt;
    qint64 undatedCompletions = 0;
    UsageSummary summary;
    QList<UsageDay> daily;
    QList<UsageProject> projects;
};

void decode(const JsonValue &value, UsageCounters &out);
void decode(const JsonValue &value, UsageSummary &out);
void decode(const JsonValue &value, UsageDay &out);
void decode(const JsonValue &value, UsageCollection &out);
void decode(const JsonValue &value, UsageProject &out);
void decode(const JsonValue &value, UsageDashboard &out);

namespace usage_format {

// The locale's short compact form with CLDR's rounding: 1,234 → "1.2K", 15,300,000 → "15M".
QString compact(qint64 value, const QLocale &locale = QLocale());
// The locale's integer with grouping separators.
QString grouped(qint64 value, const QLocale &locale = QLocale());
// An internet date-time with fractional seconds as an abbreviated date and short time; anything else
// as it stands.
QString timestamp(const QString &text);

// Every how many days the day axis gets a label: a seventh of the period, at least 1.
qint64 dayLabelStride(qint64 days);
// "03-14" for "2026-03-14".
QString dayLabel(const QString &date);

// Whole-number marks for a count axis of about three steps whose largest value is `maximum`.
struct CountTicks {
    qint64 step = 1;
    qint64 top = 1;
};
CountTicks countTicks(qint64 maximum);

} // namespace usage_format

} // namespace kelm
