#include "shell/quit_clock.h"
#include "shell/quit_plan.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace kelm {
namespace {

using namespace std::chrono_literals;

TEST(QuitClock, NamesEveryPhaseOfASlowQuitAndNothingOfAFastOneOrNone) {
    QuitClock clock;
    EXPECT_EQ(clock.report(0ms), QString()) << "no quit was approved";
    clock.start();
    clock.mark("closing the windows");
    clock.start(); // a second approval keeps the first time
    clock.mark("detached work");
    const QString slow = clock.report(0ms);
    EXPECT_TRUE(slow.startsWith(QStringLiteral("quitting took "))) << slow.toStdString();
    EXPECT_TRUE(slow.contains(QStringLiteral(" s closing the windows"))) << slow.toStdString();
    EXPECT_TRUE(slow.contains(QStringLiteral(" s detached work"))) << slow.toStdString();
    EXPECT_EQ(clock.report(1h), QString()) << "a quit quicker than the bound is not told";

    // A refused quit is forgotten: the next one counts only its own phases.
    clock.cancel();
    EXPECT_EQ(clock.report(0ms), QString()) << "a refused quit was still told";
    clock.start();
    clock.mark("the toolkit's end");
    EXPECT_FALSE(clock.report(0ms).contains(QStringLiteral("closing the windows")))
        << clock.report(0ms).toStdString();
}

// The watchdog counts from the quit's request: a quit that hangs while it decides (a home folder that never
// answers the write of the queued changes) ends at the budget; a refused quit stops its time.
TEST(QuitClock, TheWatchdogEndsAQuitHungInItsDecisionAndARefusedQuitStopsItsTime) {
    QuitClock clock;
    EXPECT_FALSE(clock.watching());
    clock.decided();
    EXPECT_FALSE(clock.watching()) << "no quit was asked for";
    clock.start();
    EXPECT_TRUE(clock.watching()) << "the watchdog waits for the decision, which may hang";
    clock.decided();
    EXPECT_TRUE(clock.report(0ms).contains(QStringLiteral(" s the decision")))
        << clock.report(0ms).toStdString();
    clock.cancel();
    EXPECT_FALSE(clock.watching()) << "a refused quit left the watchdog counting";

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QuitClock hung;
            hung.endProcessAfter(200ms);
            hung.start();
            for (;;)
                ::pause(); // the decision's write that never returns
        },
        ::testing::ExitedWithCode(1),
        "longer than 0\\.2 s and ends here, still busy after the quit's request");
}

// The watchdog's budget is the sum of the phases' bounds: a phase given more time moves it by as much.
TEST(QuitPlan, TheWatchdogsBudgetIsEveryPhasesBoundAndTheMargin) {
    const QuitPlan plan;
    std::chrono::milliseconds sum = plan.margin;
    for (const QuitPlan::Phase &phase : plan.phases())
        sum += phase.bound;
    EXPECT_EQ(plan.watchdog(), sum);
    for (std::chrono::milliseconds QuitPlan::*bound :
         {&QuitPlan::decision, &QuitPlan::keeping, &QuitPlan::drafts, &QuitPlan::coreEnd,
          &QuitPlan::detachedWork, &QuitPlan::backgroundWork}) {
        QuitPlan longer;
        longer.*bound += 3s;
        EXPECT_EQ(longer.watchdog(), plan.watchdog() + 3s);
    }
}

TEST(QuitClock, TheLineListsThePhasesLongestFirst) {
    struct Case {
        const char *name;
        qint64 total;
        QList<QuitClock::Phase> phases;
        const char *expected;
    };
    const Case cases[] = {
        {"in the order they came",
         1440,
         {{"the toolkit's end", 900}, {"detached work", 40}},
         "quitting took 1.44 s: 0.90 s the toolkit's end, 0.04 s detached work"},
        {"the longest last",
         1440,
         {{"the event loop's last turn", 10}, {"background work", 30}, {"freeing", 1400}},
         "quitting took 1.44 s: 1.40 s freeing, 0.03 s background work, 0.01 s the event loop's last turn"},
        {"the longest in the middle",
         700,
         {{"a", 100}, {"b", 500}, {"c", 100}},
         "quitting took 0.70 s: 0.50 s b, 0.10 s a, 0.10 s c"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QuitClock::line(c.total, c.phases).toStdString(), c.expected) << c.name;
}

} // namespace
} // namespace kelm
