/*
 * Fills the dashboard records from JSON and supplies the number, date and axis texts that go with
 * them. Decoding follows the nesting of the reply: the dashboard holds a summary, days and
 * projects, and these hold counters for root and child. The formatting functions keep no data
 * between calls; where a number or timestamp cannot be formatted as wanted, they fall back to a
 * plainer number or the text as given. The axis arithmetic stays in 64-bit integers and tests its
 * bounds by division before it multiplies.
 */
#include "model/usage_dashboard.h"

#include "model/timestamps.h"

#include <QRegularExpression>

#include <unicode/numberformatter.h>

#include <limits>

namespace kelm {

void decode(const JsonValue &value, UsageCounters &out) {
    const JsonObject object(value);
    object.read("observations", out.observations);
    object.read("inputTokens", out.inputTokens);
    object.read("outputTokens", out.outputTokens);
    object.read("totalTokens", out.totalTokens);
    object.read("cachedInputTokens", out.cachedInputTokens);
    object.read("reasoningOutputTokens", out.reasoningOutputTokens);
}

void decode(const JsonValue &value, UsageSummary &out) {
    const JsonObject object(value);
    object.read("root", out.root);
    object.read("child", out.child);
    object.read("completed", out.completed);
}

void decode(const JsonValue &value, UsageDay &out) {
    const JsonObject object(value);
    object.read("date", out.date);
    object.read("root", out.root);
    object.read("child", out.child);
    object.read("completed", out.completed);
}

void decode(const JsonValue &value, UsageCollection &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("name", out.name);
    object.read("removed", out.removed);
    object.read("completed", out.completed);
}

void decode(const JsonValue &value, UsageProject &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("name", out.name);
    object.read("projectId", out.projectId);
    object.read("removed", out.removed);
    object.read("root", out.root);
    object.read("child", out.child);
    object.read("completed", out.completed);
    object.read("collections", out.collections);
}

void decode(const JsonValue &value, UsageDashboard &out) {
    const JsonObject object(value);
    object.read("days", out.days);
    object.read("timezone", out.timezone);
    object.read("since", out.since);
    object.read("until", out.until);
    object.read("coverage", out.coverage);
    object.read("completionBasis", out.completionBasis);
    // The two observation times are optional in the record, unlike since and until, which are
    // plain strings.
    object.read("firstObservedAt", out.firstObservedAt);
    object.read("lastObservedAt", out.lastObservedAt);
    object.read("undatedCompletions", out.undatedCompletions);
    object.read("summary", out.summary);
    object.read("daily", out.daily);
    object.read("projects", out.projects);
}

namespace usage_format {

QString compact(qint64 value, const QLocale &locale) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(locale.name().toUtf8().constData());
    const icu::number::FormattedNumber formatted = icu::number::NumberFormatter::withLocale(icuLocale)
                                                       .notation(icu::number::Notation::compactShort())
                                                       .formatInt(value, status);
    // ICU calls do nothing once the status holds a failure, so the one test after this call covers
    // both the formatting and the conversion.
    const icu::UnicodeString text = formatted.toString(status);
    if (U_FAILURE(status))
        return locale.toString(value);
    // ICU and Qt both hold UTF-16, so the units are copied as they are. The copy matters because
    // the buffer belongs to the local ICU string.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

QString grouped(qint64 value, const QLocale &locale) {
    // Works on a copy, since the option has to be cleared even when the given locale leaves
    // separators out.
    QLocale withGroups = locale;
    withGroups.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return withGroups.toString(value);
}

QString timestamp(const QString &text) {
    // Only the form with fractional seconds and a zone counts here; dateLabel reads it in the user's
    // locale and zone.
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d+(Z|[+-]\\d{2}:\\d{2})$"));
    // The pattern checks only the shape. A month of 13 matches it, and parseTimestamp then rejects
    // the value, so the text comes back unchanged.
    if (!form.match(text).hasMatch() || !parseTimestamp(text))
        return text;
    return dateLabel(text);
}

qint64 dayLabelStride(qint64 days) {
    // Whole division: 30 days give a label every 4 days, 90 days every 12. Below 7 the quotient
    // would be 0, hence the fixed 1.
    return days > 6 ? days / 7 : 1;
}

QString dayLabel(const QString &date) {
    return date.right(5);
}

CountTicks countTicks(qint64 maximum) {
    CountTicks ticks;
    // Nothing to measure keeps the defaults, an axis from 0 to 1 with a step of 1.
    if (maximum <= 0)
        return ticks;
    // The smallest step of 1, 2 or 5 times a power of ten that reaches the top in three steps. Compared
    // by division: a count near the 64-bit limit must neither overflow nor keep the search going.
    const qint64 least = maximum / 3 + (maximum % 3 != 0 ? 1 : 0);
    constexpr qint64 limit = std::numeric_limits<qint64>::max();
    // For a maximum of 100 the step must be at least 34, a third rounded up: 1, 2, 5, 10 and 20
    // fall short, and 50 is taken.
    for (qint64 magnitude = 1;; magnitude *= 10) {
        bool found = false;
        for (const qint64 factor : {1, 2, 5}) {
            // The division has to come first: it stops the product on its right from being worked
            // out when it would overflow.
            if (magnitude <= limit / factor && factor * magnitude >= least) {
                ticks.step = factor * magnitude;
                found = true;
                break;
            }
        }
        // 5 × 10^18 reaches any count, so the search ends before the magnitude could overflow.
        if (found || magnitude > limit / 10)
            break;
    }
    // Rounded up, so the top is never below the maximum: 7 with a step of 5 needs 2 steps and
    // gives a top of 10.
    const qint64 steps = maximum / ticks.step + (maximum % ticks.step != 0 ? 1 : 0);
    // The top rounds up to a whole step unless that is beyond the type: then the largest count stands.
    ticks.top = steps <= limit / ticks.step ? steps * ticks.step : limit;
    return ticks;
}

} // namespace usage_format

} // namespace kelm
