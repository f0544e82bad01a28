// The usage dashboard's load cycle over a core whose replies can arrive newest first, and the velocity
// indicator's popup.
#include "../releases/release_fixture.h"

#include "dashboards/usage_dashboard_view.h"
#include "dashboards/velocity_details.h"
#include "dashboards/velocity_indicator.h"
#include "model/usage_dashboard.h"
#include "platform/defaults.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFrame>
#include <QLabel>
#include <QTemporaryDir>

#include <limits>

using namespace std::chrono_literals;

namespace kelm {
namespace {

using namespace test;

// The defaults add up to 1334 tokens, which the tiles show as "1.3K".
QJsonObject counters(qint64 observations, qint64 input = 1234, qint64 output = 100) {
    return {{"observations", observations},  {"inputTokens", input},   {"outputTokens", output},
            {"totalTokens", input + output}, {"cachedInputTokens", 0}, {"reasoningOutputTokens", 0}};
}

// Builds a whole reply whose parts agree on completions: the first day carries all of them and the
// others none, so the days add up to the summary and to the single project. Child sessions have no
// observations at all, which is what the view's switch to the child stream relies on.
QByteArray dashboardReply(qint64 days, qint64 completed, qint64 rootObservations = 1) {
    QJsonArray daily;
    for (qint64 i = 0; i < days; ++i)
        daily.append(QJsonObject{{"date", QStringLiteral("2025-06-%1").arg(i + 1, 2, 10, QLatin1Char('0'))},
                                 {"root", counters(rootObservations)},
                                 {"child", counters(0, 0, 0)},
                                 {"completed", i == 0 ? completed : 0}});
    const QJsonObject project{{"id", "p1"},
                              {"name", "Website"},
                              {"removed", false},
                              {"root", counters(rootObservations)},
                              {"child", counters(0, 0, 0)},
                              {"completed", completed},
                              {"collections", QJsonArray{}}};
    return bytes({{"days", days},
                  {"timezone", "UTC"},
                  {"since", "2025-06-01"},
                  {"until", "2025-06-11T10:00:00Z"},
                  {"coverage", "Cover."},
                  {"completionBasis", "Basis."},
                  {"undatedCompletions", 3},
                  {"summary", QJsonObject{{"root", counters(rootObservations)},
                                          {"child", counters(0, 0, 0)},
                                          {"completed", completed}}},
                  {"daily", daily},
                  {"projects", QJsonArray{project}}});
}

// Searches all descendants and does not look at visibility, so finding a text proves that a label
// holds it, not that it can be seen on screen.
QStringList labelTexts(const QWidget &widget) {
    QStringList texts;
    for (const QLabel *label : widget.findChildren<QLabel *>())
        texts.append(label->text());
    return texts;
}

// A project's expander reads the figures shown beside it, not the project's name alone.
TEST(UsageDashboardView, AProjectExpanderReadsItsFigures) {
    ReverseCore core;
    core.holdCalls = false;
    core.answer = [](const QString &, const QJsonObject &) { return dashboardReply(7, 5); };
    UsageDashboardView view(core);
    ASSERT_TRUE(spinUntil([&] { return !view.loading() && view.dashboard(); }));
    // The reply has one project, so the first row found is the one for "Website".
    auto *row = view.findChild<QWidget *>(QStringLiteral("usageProjectRow"));
    ASSERT_TRUE(row);
    auto *toggle = row->findChild<QAbstractButton *>(QStringLiteral("usageProjectToggle"));
    auto *tokens = row->findChild<QLabel *>(QStringLiteral("usageProjectTokens"));
    ASSERT_TRUE(toggle && tokens);
    // The token figure is taken from the label itself, so this pins that the two agree and not how
    // the number is formatted. The 5 comes from the completions given to dashboardReply.
    EXPECT_EQ(toggle->accessibleName(), "Website, " + tokens->text() + " observed tokens, 5 completed")
        << "Usage & delivery, By project";
}

// Replies are held back here and let go one at a time, newest first, so the test decides which
// load finishes when.
TEST(UsageDashboardView, APeriodSwitchClearsARefreshKeepsAndOnlyTheLastLoadSpeaks) {
    ReverseCore core;
    core.answer = [](const QString &, const QJsonObject &params) {
        // Echoing the requested days into the reply marks each one, so the checks can tell which
        // load the view is showing.
        const qint64 days = params.value("days").toInteger();
        return dashboardReply(days, days);
    };
    UsageDashboardView view(core);
    // Constructing the view is enough to start the first load.
    EXPECT_TRUE(view.loading());
    EXPECT_EQ(core.paramsOf("team.usage.dashboard").first().value("days").toInteger(), 30);
    EXPECT_FALSE(core.paramsOf("team.usage.dashboard").first().value("timezone").toString().isEmpty());
    core.releaseNewest();
    ASSERT_TRUE(spinUntil([&] { return !view.loading(); }));
    ASSERT_TRUE(view.dashboard());
    EXPECT_EQ(view.dashboard()->days, 30);

    view.refresh();
    EXPECT_TRUE(view.loading());
    EXPECT_TRUE(view.dashboard()) << "a refresh keeps the figures of the same period";
    view.setDays(7);
    EXPECT_FALSE(view.dashboard()) << "a new period clears them at once";
    view.setDays(90);
    // Still unanswered are the refresh of 30 days, the load of 7 and the load of 90, in that
    // order; the releases below take them from the end.
    ASSERT_EQ(core.waiting(), 3);
    core.releaseNewest(); // 90 days
    // Loading ends with the newest reply although two older ones are still waiting.
    ASSERT_TRUE(spinUntil([&] { return !view.loading(); }));
    EXPECT_EQ(view.dashboard()->days, 90);
    core.releaseNewest(); // 7 days, late
    core.releaseNewest(); // the refresh of 30, later still
    // Both waits are needed before the checks below. Without them the figures would still read 90
    // merely because the late replies had not been handled yet, and the test would prove nothing.
    ASSERT_TRUE(spinUntil([&] { return core.releasedEnded(); })) << "the late replies never arrived";
    ASSERT_TRUE(spinPastPosted()) << "what the late replies handed on never ran";
    EXPECT_EQ(view.dashboard()->days, 90) << "late replies of replaced loads change nothing";
    EXPECT_FALSE(view.loading());

    // From here calls fail with this message instead of being answered, until the function is
    // replaced again below.
    core.refuse = [](const QString &, const QJsonObject &) { return std::optional<QString>("No core."); };
    view.refresh();
    core.releaseNewest();
    ASSERT_TRUE(spinUntil([&] { return !view.loading(); }));
    EXPECT_EQ(view.error(), QString("No core."));
    EXPECT_EQ(view.dashboard()->days, 90) << "a failed refresh keeps the figures";
    // An empty optional lets calls through to the answer again.
    core.refuse = [](const QString &, const QJsonObject &) { return std::nullopt; };
    view.refresh();
    // Checked before the reply is released: the error goes when the load starts, not when it
    // succeeds.
    EXPECT_FALSE(view.error()) << "every load clears the error";
    core.releaseNewest();
    ASSERT_TRUE(spinUntil([&] { return !view.loading(); }));
    EXPECT_FALSE(view.error());
    // The six are the first load, the refresh, the switches to 7 and 90 days, the refused refresh
    // and the last one. The refused call counts too.
    EXPECT_EQ(core.count("team.usage.dashboard"), 6);
}

// Checks the texts of both token streams from a single reply, then counts the requests to show
// that switching streams and opening a row work on figures already loaded.
TEST(UsageDashboardView, StreamsTilesAndOpenRowsRedrawWithoutRequests) {
    ReverseCore core;
    core.holdCalls = false;
    core.answer = [](const QString &, const QJsonObject &) { return dashboardReply(30, 0); };
    UsageDashboardView view(core);
    ASSERT_TRUE(spinUntil([&] { return view.dashboard().has_value(); }));
    QStringList texts = labelTexts(view);
    EXPECT_TRUE(texts.contains("1.3K")) << "the compact total of the main stream";
    EXPECT_TRUE(texts.contains("No tasks completed in this period."));
    // The 3 is the undatedCompletions value that dashboardReply always sends.
    EXPECT_TRUE(texts.contains("3 historical completions have no recorded date and are excluded."));
    EXPECT_TRUE(
        texts.contains("Updated 2025-06-11T10:00:00Z. This is recorded activity, not a billing statement."));
    EXPECT_TRUE(texts.contains("Main tokens"));

    // Rows are opened by project id, not by name or position.
    view.setExpanded("p1", true);
    view.setChildSessions(true);
    texts = labelTexts(view);
    EXPECT_TRUE(texts.contains("Child tokens"));
    EXPECT_TRUE(texts.contains("Child sessions only"));
    EXPECT_TRUE(texts.contains("0 cached \u00b7 included"));
    // A stream without observations shows a dash rather than a zero. The count compares whole
    // label texts, so a dash inside a longer sentence does not add to it.
    EXPECT_EQ(texts.count(QStringLiteral("\u2014")), 4) << "three tiles and the project's token column";
    EXPECT_TRUE(
        texts.contains("No usage recorded for these sessions in this period. New agent work will appear here "
                       "as usage is reported."));
    EXPECT_TRUE(texts.contains("No collection breakdown available."));
    view.refresh();
    ASSERT_TRUE(spinUntil([&] { return !view.loading(); }));
    EXPECT_TRUE(view.expanded().contains("p1")) << "open rows stay open across reloads";
    // One request from construction and one from the refresh, so nothing in between asked the
    // core.
    EXPECT_EQ(core.count("team.usage.dashboard"), 2);
}

// Follows one indicator through opening, closing and a change of scope, then checks through a
// second indicator on the same defaults that the chosen scope was stored.
TEST(VelocityIndicator, ClickWhileOpenClosesAndTheScopeIsKept) {
    // The defaults live in a temporary folder, so the test starts with no stored scope and leaves
    // nothing behind.
    QTemporaryDir folder;
    Defaults defaults(folder.filePath("defaults.json"));
    VelocitySnapshot snapshot;
    snapshot.timezone = QStringLiteral("UTC");
    // The workspace has 5 completions today, no earlier days and 2 undated completions. The
    // project below has 3 today and one earlier day with 4, so each text checked later can belong
    // to only one of them.
    snapshot.workspace = {QStringLiteral("workspace"),
                          QStringLiteral("All projects"),
                          std::nullopt,
                          {QStringLiteral("2025-06-11"), 5, 1, 2},
                          {},
                          2};
    VelocitySummary project{QStringLiteral("p1"),
                            QStringLiteral("Website"),
                            QStringLiteral("2025-06-01"),
                            {QStringLiteral("2025-06-11"), 3, 0, 1},
                            {{QStringLiteral("2025-06-10"), 4, 1, 2}},
                            0};
    snapshot.projects = {project};

    VelocityIndicator indicator(defaults);
    // With no scope stored yet, the project passed in is the one shown.
    indicator.setFigures(snapshot, QStringLiteral("p1"));
    EXPECT_EQ(indicator.text(), "3 completed today \u00b7 1-day avg 4.0");
    EXPECT_EQ(indicator.toolTip(),
              "Agent velocity, Website: 3 tasks completed today. 1-day avg 4.0. Show details.");
    indicator.show();
    indicator.click();
    ASSERT_TRUE(indicator.popupShown());
    // Qt can replay the mouse press that dismisses a popup to the widget beneath it. On the
    // indicator's own button that press would open the popup again.
    EXPECT_TRUE(indicator.popup()->testAttribute(Qt::WA_NoMouseReplay))
        << "the press that closes the popup does not reach the button again";
    const QStringList texts = indicator.details()->texts();
    EXPECT_TRUE(texts.contains(
        "Average over 1 full weekday, excluding today and weekends. Zero-work days are included."));
    indicator.click();
    EXPECT_FALSE(indicator.popupShown()) << "a click while open closes it, and does not reopen it";

    indicator.click();
    // Scope buttons are found by object name, the prefix followed by the scope's stored value.
    indicator.details()->findChild<QAbstractButton *>("velocityScope_workspace")->click();
    EXPECT_EQ(defaults.string("velocity.scope"), QString("workspace"));
    // The average gives way to a sentence because the workspace has no earlier days to average.
    EXPECT_EQ(indicator.text(), "5 completed today \u00b7 No full-day history");
    EXPECT_TRUE(indicator.popupShown());
    EXPECT_TRUE(indicator.details()->texts().contains(
        "2 completed tasks have no recorded completion date and are excluded from these counts."));

    // A new object with the same defaults, so the scope can only have come from what was stored.
    VelocityIndicator again(defaults);
    again.setFigures(snapshot, QStringLiteral("p1"));
    EXPECT_EQ(again.text(), "5 completed today \u00b7 No full-day history")
        << "the scope outlives the indicator";
    // A stored value that names no known scope shows the workspace, even though a project is
    // passed in.
    defaults.setValue("velocity.scope", "elsewhere");
    again.setFigures(snapshot, QStringLiteral("p1"));
    EXPECT_EQ(again.text(), "5 completed today \u00b7 No full-day history");
}

// Three equal days are summed in the details. Near the top, three times the largest value less one
// is far past the type, so the total must stay at the largest value and not turn negative.
TEST(VelocityDetails, BaselineTotalsStopAtTheLimitsRatherThanWrap) {
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    constexpr qint64 least = std::numeric_limits<qint64>::min();
    const struct {
        const char *name;
        qint64 perDay;
        qint64 total;
    } cases[] = {
        {"near the top", most - 1, most},
        {"at the top", most, most},
        {"at the bottom", least, least},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        VelocitySnapshot snapshot;
        snapshot.timezone = QStringLiteral("UTC");
        snapshot.workspace.name = QStringLiteral("All projects");
        snapshot.workspace.today = {QStringLiteral("2025-06-11"), 0, 0, 0};
        // All three counts of a day get the same number, so the same limit has to appear once for
        // each total.
        for (int day = 0; day < 3; ++day)
            snapshot.workspace.baseline.append(
                {QStringLiteral("2025-06-0%1").arg(day + 2), c.perDay, c.perDay, c.perDay});
        VelocityDetails details;
        // No project is given and the scope is the workspace, so the baseline just built is the
        // one shown.
        details.show(snapshot, std::nullopt, QStringLiteral("workspace"));
        // Today's counts are all zero and so cannot add to the number of matches.
        EXPECT_EQ(details.texts().count(usage_format::grouped(c.total)), 3)
            << "completed, manual and started each show the limit";
    }
}

} // namespace
} // namespace kelm
