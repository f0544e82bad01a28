// Quitting while detached work still waits on the core: the way out lets it run to its end as the core
// ends, so that no suspended frame outlives the application (the leak check fails the program on one),
// and a core that never answers holds the way out up no longer than its bound.
#include "added_tasks.h"
#include "main_window_fixture.h"
#include "platform/detached_task.h"
#include "shell/application.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace kelm {
namespace {

using namespace std::chrono_literals;

struct QuitWaitCase {
    const char *name;
    bool firstRefresh;        // quit while the start task waits for the first refresh
    bool coreEnds;            // the stopped core ends a moment later, failing the call it held
    QStringList expectedLeft; // the detached tasks the way out gives up on
};

class QuitWithWorkWaiting : public ::testing::TestWithParam<QuitWaitCase> {};

TEST_P(QuitWithWorkWaiting, TheWayOutRunsItToItsEndOrNamesIt) {
    const QuitWaitCase &c = GetParam();
    const QStringList before = runningDetachedTasks();
    test::AppHarness harness;
    const std::shared_ptr<test::FakeCore> &core = harness.core;
    harness.settings.changeDebounce = 5ms;
    harness.settings.workSummaryDelay = 5ms;

    auto kelm =
        std::make_unique<CorvantaKelmApp>(core, harness.settings, QJsonObject{}, DevelopmentContext{});
    if (c.firstRefresh) {
        core->hold(QStringLiteral("system.snapshot"));
        kelm->presentMainWindow();
        ASSERT_TRUE(test::spinUntil([&] { return core->heldCount() == 1; }));
        EXPECT_TRUE(
            test::addedTasks(before, runningDetachedTasks()).contains(QStringLiteral("The start task")));
    } else {
        kelm->presentMainWindow();
        ASSERT_TRUE(test::spinUntil([&] { return !kelm->model().loading(); }));
        ASSERT_TRUE(test::spinUntil([&] {
            return test::addedTasks(before, runningDetachedTasks()).isEmpty();
        })) << "the start settles";

        // A change event's refresh reaches the core, which holds its reply; another comes during that
        // pass and waits for the next one.
        core->hold(QStringLiteral("system.snapshot"));
        kelm->model().scheduleRefresh();
        ASSERT_TRUE(test::spinUntil([&] { return core->heldCount() == 1; }));
        kelm->model().scheduleRefresh();
        ASSERT_TRUE(test::spinUntil([&] {
            return test::addedTasks(before, runningDetachedTasks())
                       .count(QStringLiteral("The debounced refresh")) == 2;
        }));
    }

    kelm->delegate().requestQuit();
    ASSERT_TRUE(kelm->delegate().finished());
    EXPECT_TRUE(core->stopped());
    if (c.coreEnds)
        QTimer::singleShot(50ms, core.get(), [core = core.get()] { core->abandonHeldCalls(); });

    testing::internal::CaptureStderr();
    const QStringList left =
        test::addedTasks(before, endApplication(std::move(kelm), c.coreEnds ? 10s : 200ms));
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(left, c.expectedLeft);
    EXPECT_EQ(test::addedTasks(before, runningDetachedTasks()), c.expectedLeft);
    if (c.expectedLeft.isEmpty()) {
        EXPECT_EQ(report, "");
    } else {
        EXPECT_NE(report.find("quit with work still waiting: " + c.expectedLeft.join(", ").toStdString()),
                  std::string::npos)
            << report;
    }
    // What the way out gave up on goes once the core lets go of it, before the leak check looks.
    core->abandonHeldCalls();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuitWithWorkWaiting,
    ::testing::Values(QuitWaitCase{"TheCoreEndsAndTheRefreshesEndBeforeTheProcess", false, true, {}},
                      QuitWaitCase{"TheCoreEndsDuringTheFirstRefreshAndTheStartTaskEnds", true, true, {}},
                      QuitWaitCase{"ACoreThatNeverAnswersHoldsTheWayOutOnlyForItsBound",
                                   false,
                                   false,
                                   {QStringLiteral("The snapshot refresh")}}),
    [](const ::testing::TestParamInfo<QuitWaitCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace kelm
