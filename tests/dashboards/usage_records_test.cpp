/*
 * Checks the usage and velocity models without any window: decoding a dashboard record, formatting
 * numbers and dates, choosing chart ticks, and wording the velocity texts. The decoding tests
 * start from one valid JSON object, change a single part of it and compare the path of the failure
 * with the expected one. The velocity tests build their summaries through one helper that takes
 * the completed counts of past days. Several tables use the limits of qint64, where plain sums
 * would overflow and doubles would lose digits. Expected locale texts are pinned by passing a
 * locale or by setting the default one for a moment.
 */
#include "model/usage_dashboard.h"
#include "model/velocity.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

namespace kelm {
namespace {

// The cached and reasoning counts stay at 400 and 50 even when input and output are zero; only the
// total follows the arguments, 1200 by default.
QJsonObject recordCounters(qint64 observations = 1, qint64 input = 1000, qint64 output = 200) {
    return {{"observations", observations},  {"inputTokens", input},     {"outputTokens", output},
            {"totalTokens", input + output}, {"cachedInputTokens", 400}, {"reasoningOutputTokens", 50}};
}

// The valid starting point for every decoding case. It leaves out firstObservedAt and
// lastObservedAt, so its own success shows that both may be absent.
QJsonObject dashboardJson() {
    const QJsonObject project{
        {"id", "p1"},       {"name", "Website"},          {"projectId", "p1"},
        {"removed", false}, {"root", recordCounters()},   {"child", recordCounters(0, 0, 0)},
        {"completed", 3},   {"collections", QJsonArray{}}};
    return {{"days", 7},
            {"timezone", "UTC"},
            {"since", "2025-06-05"},
            {"until", "2025-06-11T10:00:00.123Z"},
            {"coverage", "Cover."},
            {"completionBasis", "Basis."},
            {"undatedCompletions", 0},
            {"summary",
             QJsonObject{{"root", recordCounters()}, {"child", recordCounters(0, 0, 0)}, {"completed", 3}}},
            {"daily", QJsonArray{QJsonObject{{"date", "2025-06-11"},
                                             {"root", recordCounters()},
                                             {"child", recordCounters(0, 0, 0)},
                                             {"completed", 3}}}},
            {"projects", QJsonArray{project}}};
}

// Turns the outcome into one string that a table can compare: the path of the value that was
// refused, or "decoded". Another kind of exception is not caught and fails the test.
QString failure(const QJsonObject &object) {
    try {
        decodeRecord<UsageDashboard>(QJsonDocument(object).toJson());
    } catch (const DecodeError &error) {
        return error.path();
    }
    return QStringLiteral("decoded");
}

// Takes the object by value, so the caller's copy stays as it was. Undefined stands for removing
// the key, while a JSON null is stored as a null; the cases below need both.
QJsonObject changed(QJsonObject object, const QString &key, const QJsonValue &value) {
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    return object;
}

// Qt's JSON containers hand out copies, so the edited project has to go back into the array and
// the array back into the dashboard.
QJsonObject changedProject(const QString &key, const QJsonValue &value) {
    QJsonObject dashboard = dashboardJson();
    QJsonArray projects = dashboard.value("projects").toArray();
    projects[0] = changed(projects[0].toObject(), key, value);
    dashboard.insert("projects", projects);
    return dashboard;
}

// A key that may be left out is told apart from one that must be there: projectId can go, while
// removed cannot. A number sent as the text "0" is refused and not converted, and a failure inside
// a list names the index, as in "projects[0].removed".
TEST(UsageRecords, DecodesStrictly) {
    struct Case {
        QJsonObject json;
        const char *result;
    } cases[] = {
        {dashboardJson(), "decoded"},
        {changed(changed(dashboardJson(), "firstObservedAt", QJsonValue::Null), "lastObservedAt",
                 QJsonValue::Null),
         "decoded"},
        {changed(dashboardJson(), "since", QJsonValue::Undefined), "since"},
        {changed(dashboardJson(), "undatedCompletions", "0"), "undatedCompletions"},
        {changedProject("projectId", QJsonValue::Undefined), "decoded"},
        {changedProject("removed", QJsonValue::Undefined), "projects[0].removed"},
        {changedProject("collections", QJsonValue::Undefined), "projects[0].collections"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(failure(c.json), QString::fromLatin1(c.result));
}

// Shortened numbers keep at most two significant digits, so 15300000 reads "15M" and not "15.3M",
// and 1000 has no trailing ".0". Below a thousand the number is written out.
TEST(UsageFormat, CompactNumbersInTheLocale) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    struct Case {
        qint64 value;
        const char *text;
    } cases[] = {{0, "0"},       {999, "999"},      {1000, "1K"},
                 {1234, "1.2K"}, {15300000, "15M"}, {2500000000, "2.5B"}};
    for (const Case &c : cases)
        EXPECT_EQ(usage_format::compact(c.value, english), QString::fromLatin1(c.text)) << c.value;
    EXPECT_EQ(usage_format::grouped(1234567, english), "1,234,567");
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(usage_format::compact(15300000, german), QString::fromUtf8("15\u00a0Mio."))
        << "the locale's own form";
}

// Covers the spacing of day labels, the marks of the count axis and the text of timestamps.
TEST(UsageFormat, DayLabelsTicksAndTimestamps) {
    struct Stride {
        qint64 days;
        qint64 stride;
        int labels;
    } strides[] = {{7, 1, 7}, {30, 4, 8}, {90, 12, 8}};
    // Labels start at day 0 and repeat by the stride. For 30 days and a stride of 4 they fall on
    // 0, 4 and so on up to 28, which makes 8.
    for (const Stride &s : strides) {
        EXPECT_EQ(usage_format::dayLabelStride(s.days), s.stride);
        int labelled = 0;
        for (qint64 i = 0; i < s.days; i += usage_format::dayLabelStride(s.days))
            ++labelled;
        EXPECT_EQ(labelled, s.labels) << s.days;
    }
    EXPECT_EQ(usage_format::dayLabel("2026-03-14"), "03-14");

    struct Ticks {
        qint64 maximum;
        qint64 step;
        qint64 top;
    } ticks[] = {{1, 1, 1}, {2, 1, 2}, {7, 5, 10}, {3, 1, 3}, {40, 20, 40}, {0, 1, 1}};
    // The results fit steps of 1, 2 or 5 times a power of ten with at most three steps to the top.
    // For 7, a step of 2 would need four, so the step is 5 and the top is 10. A maximum of 0 still
    // gives a top of 1, so the axis has some height.
    for (const Ticks &t : ticks) {
        const usage_format::CountTicks got = usage_format::countTicks(t.maximum);
        EXPECT_EQ(got.step, t.step) << t.maximum;
        EXPECT_EQ(got.top, t.top) << t.maximum;
        EXPECT_EQ(got.top % got.step, 0) << "every mark is a whole number";
    }

    EXPECT_EQ(usage_format::timestamp("2025-06-11T10:00:00Z"), "2025-06-11T10:00:00Z")
        << "no fraction: verbatim";
    EXPECT_EQ(usage_format::timestamp("soon"), "soon");
    // Only the difference is checked, because the exact text of a reformatted time is not fixed
    // here.
    EXPECT_NE(usage_format::timestamp("2025-06-11T10:00:00.123Z"), "2025-06-11T10:00:00.123Z");
}

// Zero and negative maxima all give the smallest axis, 1 by 1. At the other end, a step of 5 *
// 10^18 would put the top at 10^19, so the top is cut to the largest value and is then no longer a
// multiple of the step.
TEST(UsageFormat, CountTicksEndAndStayWithinTheTypeForHostileCounts) {
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    constexpr qint64 least = std::numeric_limits<qint64>::min();
    struct Case {
        qint64 maximum;
        qint64 step;
        qint64 top;
    } cases[] = {
        {0, 1, 1},
        {-1, 1, 1},
        {least, 1, 1},
        {1, 1, 1},
        {3'000'000'000'000'000'000, 1'000'000'000'000'000'000, 3'000'000'000'000'000'000},
        {3'000'000'000'000'000'001, 2'000'000'000'000'000'000, 4'000'000'000'000'000'000},
        {6'000'000'000'000'000'001, 5'000'000'000'000'000'000, most}, // 10^19 is past the type
        {most - 1, 5'000'000'000'000'000'000, most},
        {most, 5'000'000'000'000'000'000, most},
    };
    for (const Case &c : cases) {
        const usage_format::CountTicks got = usage_format::countTicks(c.maximum);
        EXPECT_EQ(got.step, c.step) << c.maximum;
        EXPECT_EQ(got.top, c.top) << c.maximum;
        EXPECT_GE(got.top, c.maximum) << "the top mark covers the largest bar";
    }
}

// Builds a summary from completed counts, one past day for each, dated from "2025-06-02" on. Today
// always has 3 completions and the id is always "p1", whatever the name; the start of history is
// left unset.
VelocitySummary summaryWith(const QList<qint64> &completed, const QString &name = QStringLiteral("Website")) {
    VelocitySummary summary;
    summary.id = QStringLiteral("p1");
    summary.name = name;
    summary.today = {QStringLiteral("2025-06-11"), 3, 1, 2};
    for (qsizetype i = 0; i < completed.size(); ++i)
        summary.baseline.append(
            {QStringLiteral("2025-06-%1").arg(2 + i, 2, 10, QLatin1Char('0')), completed[i], 0, 1});
    return summary;
}

TEST(Velocity, AverageLabelRoundsHalfToEvenWithADecimalPoint) {
    struct Case {
        QList<qint64> days;
        const char *label;
    } cases[] = {
        {{}, "No full-day history"},
        {{2, 3, 0, 4, 1}, "5-day avg 2.0"},
        {{3, 3, 2, 1}, "4-day avg 2.2"}, // 2.25, a tie, goes to the even digit
        {{3}, "1-day avg 3.0"},
        {{0}, "1-day avg 0.0"},
        {{6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "20-day avg 0.3"},
        {{7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "20-day avg 0.4"}, // 0.35, a tie, to even
        {{19, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "20-day avg 1.0"}, // 0.95, a tie, to even
    };
    // German writes a decimal comma, so the labels keep their point only if they ignore the
    // default locale. The checks in the loop do not end the test, so the saved locale is always
    // put back.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    for (const Case &c : cases)
        EXPECT_EQ(summaryWith(c.days).averageLabel(), QString::fromLatin1(c.label));
    QLocale::setDefault(saved);
    EXPECT_EQ(summaryWith({2, 3, 0, 4, 1}).accessibilityLabel(),
              "Agent velocity, Website: 3 tasks completed today. 5-day avg 2.0. Show details.");
    EXPECT_EQ(summaryWith({}).accessibilityLabel(),
              "Agent velocity, Website: 3 tasks completed today. No full-day history. Show details.");
    EXPECT_EQ(velocity_text::indicatorTitle(summaryWith({2, 3, 0, 4, 1})),
              "3 completed today \u00b7 5-day avg 2.0");
}

// The sum needs more than 64 bits and the result more digits than a double holds. The largest
// value plus 1 is 2^63, and half of that is 4611686018427387904 exactly. The largest and the least
// value add up to -1, which gives -0.5.
TEST(Velocity, AverageOfCountsNearTheLimitsDoesNotWrap) {
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    constexpr qint64 least = std::numeric_limits<qint64>::min();
    struct Case {
        QList<qint64> days;
        const char *label;
    } cases[] = {
        {{most}, "1-day avg 9223372036854775807.0"},
        {{most, most}, "2-day avg 9223372036854775807.0"},
        {{most, 1}, "2-day avg 4611686018427387904.0"},
        {{most, most, most, 0, 0}, "5-day avg 5534023222112865484.2"},
        {{least, least}, "2-day avg -9223372036854775808.0"},
        {{most, least}, "2-day avg -0.5"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(summaryWith(c.days).averageLabel(), QString::fromLatin1(c.label));
}

// A project is shown only when the scope is exactly "project", capital letters included, and its
// id is found. Everything else falls back to the workspace.
TEST(Velocity, SummaryByScopeAndProject) {
    VelocitySnapshot snapshot;
    snapshot.workspace = summaryWith({}, QStringLiteral("All projects"));
    snapshot.workspace.id = QStringLiteral("workspace");
    // Both helpers give the id "p1", so the lookup has to choose between two matches and takes the
    // first.
    VelocitySummary first = summaryWith({1}, QStringLiteral("First"));
    VelocitySummary second = summaryWith({2}, QStringLiteral("Second"));
    snapshot.projects = {first, second};
    struct Case {
        QString scope;
        std::optional<QString> project;
        const char *name;
    } cases[] = {
        {"project", QStringLiteral("p1"), "First"}, // the first of two with that id
        {"project", QStringLiteral("nope"), "All projects"},
        {"project", std::nullopt, "All projects"},
        {"workspace", QStringLiteral("p1"), "All projects"},
        {"Project", QStringLiteral("p1"), "All projects"},
        {"", QStringLiteral("p1"), "All projects"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(snapshot.summary(c.scope, c.project).name, QString::fromLatin1(c.name))
            << c.scope.toStdString();
}

TEST(Velocity, PopoverSentences) {
    EXPECT_EQ(velocity_text::baselineSentence(1),
              "Average over 1 full weekday, excluding today and weekends. Zero-work days are included.");
    EXPECT_EQ(velocity_text::baselineSentence(5),
              "Average over 5 full weekdays, excluding today and weekends. Zero-work days are included.");
    EXPECT_EQ(velocity_text::undatedSentence(0), "");
    EXPECT_EQ(velocity_text::undatedSentence(1),
              "1 completed task has no recorded completion date and is excluded from these counts.");
    EXPECT_EQ(velocity_text::undatedSentence(2),
              "2 completed tasks have no recorded completion date and are excluded from these counts.");
    // Four past days are few enough for the sentence about the start of history, but it also needs
    // a start date, which the helper does not set.
    VelocitySummary recent = summaryWith({1, 2, 3, 4});
    EXPECT_EQ(velocity_text::recordedSinceSentence(recent), "") << "no start of history known";
    recent.historyStartedOn = QStringLiteral("2025-06-01");
    // The date between the two fixed parts is left unchecked.
    EXPECT_TRUE(velocity_text::recordedSinceSentence(recent).startsWith("Recorded since "));
    EXPECT_TRUE(
        velocity_text::recordedSinceSentence(recent).endsWith(". The first partial day is excluded."));
    // With five past days the sentence goes away, even though the start is known.
    VelocitySummary longer = summaryWith({1, 2, 3, 4, 5});
    longer.historyStartedOn = QStringLiteral("2025-06-01");
    EXPECT_EQ(velocity_text::recordedSinceSentence(longer), "");
    EXPECT_TRUE(
        velocity_text::timezoneSentence("Europe/Berlin").startsWith("Days use Europe/Berlin. Task counts"));
}

} // namespace
} // namespace kelm
