/*
 * Turns daily completion counts into the sentences and labels of the velocity display, and reads
 * the records behind them from JSON. The average is worked out in whole tenths with 128-bit
 * integers, and both the indicator title and the accessibility text take it from the same label,
 * so they cannot disagree. A snapshot holds one summary for the workspace and one for each
 * project, and a lookup that finds no project falls back to the workspace. Sentences that do not
 * apply come back empty.
 */
#include "model/velocity.h"

#include "model/text_parts.h"
#include "model/timestamps.h"

namespace kelm {

namespace {

// The __extension__ mark keeps pedantic builds from warning about a type that is not standard C++.
__extension__ typedef __int128 Wide;

// The mean s/n in tenths, rounded half to even, in whole numbers so that 2.25 stays a tie. Worked in 128
// bits: a day count near the 64-bit limit must not wrap the sum, nor the sum the tenths.
Wide tenthsHalfEven(Wide sum, qint64 count) {
    // The count must be above zero, which averageLabel ensures by returning early on an empty
    // baseline.
    const Wide numerator = sum * 10;
    Wide quotient = numerator / count;
    Wide remainder = numerator % count;
    // Division in C++ truncates toward zero, so a negative remainder is moved up by one count and
    // the quotient down by one. The rounding below then sees a remainder from 0 to count - 1.
    if (remainder < 0) {
        remainder += count;
        quotient -= 1;
    }
    const Wide twice = remainder * 2;
    // A sum of 9 over 4 days gives 22 tenths with remainder 2, an exact tie; 22 is even and
    // stands, giving 2.2. A sum of 11 gives 27, which is odd and goes up to 2.8.
    if (twice > count || (twice == count && quotient % 2 != 0))
        quotient += 1;
    return quotient;
}

} // namespace

QString VelocitySummary::averageLabel() const {
    if (baseline.isEmpty())
        return QStringLiteral("No full-day history");
    Wide sum = 0;
    for (const VelocityDay &day : baseline)
        sum += day.completed;
    const Wide tenths = tenthsHalfEven(sum, baseline.size());
    // A mean lies between the smallest and largest count, so its whole part fits 64 bits.
    const qint64 whole = qint64(tenths / 10);
    const qint64 fraction = qint64(tenths % 10);
    QString mean;
    // A whole part of 0 loses the sign: -2 tenths splits into 0 and -2, so the minus is written by
    // hand to give "-0.2".
    if (tenths < 0 && whole == 0)
        mean = QStringLiteral("-0");
    else
        mean = QString::number(whole);
    mean += QLatin1Char('.') + QString::number(qAbs(fraction));
    // The day count is the size of the baseline, the same number the sum was divided by: "4-day
    // avg 2.2".
    return QString::number(baseline.size()) + QStringLiteral("-day avg ") + mean;
}

QString VelocitySummary::accessibilityLabel() const {
    return QStringLiteral("Agent velocity, ") + name + QStringLiteral(": ") +
           countText(today.completed, QStringLiteral("task"), QStringLiteral("tasks")) +
           QStringLiteral(" completed today. ") + averageLabel() + QStringLiteral(". Show details.");
}

const VelocitySummary &VelocitySnapshot::summary(const QString &scope,
                                                 const std::optional<QString> &projectID) const {
    // An unknown project id, a missing one or another scope ends at the workspace summary. The
    // result refers into this snapshot, so it must not be used after the snapshot is gone or its
    // projects change.
    if (scope == QLatin1String("project") && projectID) {
        for (const VelocitySummary &project : projects) {
            if (project.id == *projectID)
                return project;
        }
    }
    return workspace;
}

namespace velocity_text {

QString indicatorTitle(const VelocitySummary &summary) {
    // Reads like "3 completed today · 4-day avg 2.2"; without a baseline the second part is "No
    // full-day history".
    return joinedParts({QString::number(summary.today.completed) + QStringLiteral(" completed today"),
                        summary.averageLabel()});
}

QString baselineSentence(qsizetype days) {
    return QStringLiteral("Average over ") +
           countText(days, QStringLiteral("full weekday"), QStringLiteral("full weekdays")) +
           QStringLiteral(", excluding today and weekends. Zero-work days are included.");
}

QString undatedSentence(qint64 count) {
    if (count < 1)
        return {};
    // Noun and both verbs have to agree: "1 completed task has … is excluded", "2 completed tasks
    // have … are excluded".
    const bool one = count == 1;
    return QString::number(count) + QStringLiteral(" completed task") +
           (one ? QStringLiteral(" has") : QStringLiteral("s have")) +
           QStringLiteral(" no recorded completion date and ") +
           (one ? QStringLiteral("is") : QStringLiteral("are")) +
           QStringLiteral(" excluded from these counts.");
}

QString recordedSinceSentence(const VelocitySummary &summary) {
    // Shown only with a known start and at most four baseline days; from the fifth day on the
    // sentence is left out.
    if (summary.baseline.size() > 4 || !summary.historyStartedOn)
        return {};
    // If the start is a plain calendar date, dateLabel gives its weekday, as in "Monday, 3 Mar",
    // with no zone conversion.
    return QStringLiteral("Recorded since ") + dateLabel(*summary.historyStartedOn) +
           QStringLiteral(". The first partial day is excluded.");
}

QString timezoneSentence(const QString &timezone) {
    return QStringLiteral("Days use ") + timezone +
           QStringLiteral(
               ". Task counts measure throughput, not task size or quality. Manual completions are "
               "included and shown separately; cancellations are excluded.");
}

} // namespace velocity_text

void decode(const JsonValue &value, VelocityDay &out) {
    const JsonObject object(value);
    object.read("date", out.date);
    object.read("completed", out.completed);
    object.read("manuallyCompleted", out.manuallyCompleted);
    object.read("started", out.started);
}

void decode(const JsonValue &value, VelocitySummary &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("name", out.name);
    object.read("historyStartedOn", out.historyStartedOn);
    // Today is a single day record, kept apart from the baseline list so that the average does not
    // count it.
    object.read("today", out.today);
    object.read("baseline", out.baseline);
    object.read("undatedCompletions", out.undatedCompletions);
}

void decode(const JsonValue &value, VelocitySnapshot &out) {
    const JsonObject object(value);
    object.read("timezone", out.timezone);
    // The workspace and the projects share one record type, which lets summary() return either.
    object.read("workspace", out.workspace);
    object.read("projects", out.projects);
}

} // namespace kelm
