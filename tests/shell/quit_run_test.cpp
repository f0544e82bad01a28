// The application's own run, from the single-instance claim to its end, as the program calls it: quitting
// while a refresh still waits on the core lets that work end before the run returns, and a launch made
// while the copy ends is no longer answered by it, so it waits and then runs itself.
#include "added_tasks.h"
#include "main_window_fixture.h"
#include "platform/detached_task.h"
#include "shell/application.h"
#include "shell/single_instance.h"

#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

namespace kelm {
namespace {

using namespace std::chrono_literals;

// A later launch made once the running copy has started to end: it first looks whether anyone answers
// the socket, as its hand-over does, then claims as the program does.
struct LaterLaunch {
    std::atomic<bool> probed{false};
    std::atomic<bool> answered{false};
    std::atomic<bool> claimed{false};
    std::unique_ptr<QThread> thread;

    void start(const QString &name) {
        thread.reset(QThread::create([this, name] {
            {
                QLocalSocket probe;
                probe.connectToServer(name);
                answered = probe.waitForConnected(1000);
            }
            probed = true;
            SingleInstance later(name);
            claimed = later.claim(LaunchActivation{QStringLiteral("later_TIME7"), {}});
        }));
        thread->start();
    }
};

TEST(ApplicationRun, QuitWithARefreshHeldEndsItAndALaunchDuringTheEndRunsItselfAfterwards) {
    const QStringList before = runningDetachedTasks();
    test::AppHarness harness;
    const std::shared_ptr<test::FakeCore> &core = harness.core;
    harness.settings.changeDebounce = 5ms;
    harness.settings.workSummaryDelay = 5ms;

    ApplicationRun run;
    run.instanceName = harness.dir.filePath(QStringLiteral("kelm.sock"));
    run.plan.detachedWork = 20s;
    QPointer<CorvantaKelmApp> kelm;
    run.makeApp = [&] {
        auto made =
            std::make_unique<CorvantaKelmApp>(core, harness.settings, QJsonObject{}, DevelopmentContext{});
        kelm = made.get();
        return made;
    };

    // Drives the run from inside its loop: once started, a refresh reaches the core, which holds its
    // reply, and the owner quits. Once the application object is gone the run is ending: a later launch
    // comes, and once it has looked for an answer the core ends, failing the call it held.
    enum class Step { Starting, Refreshing, Quitting, Ending, Released } step = Step::Starting;
    LaterLaunch later;
    QTimer driver;
    driver.setInterval(5ms);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        switch (step) {
        case Step::Starting:
            if (kelm && !kelm->model().loading() &&
                test::addedTasks(before, runningDetachedTasks()).isEmpty()) {
                core->hold(QStringLiteral("system.snapshot"));
                kelm->model().scheduleRefresh();
                step = Step::Refreshing;
            }
            break;
        case Step::Refreshing:
            if (core->heldCount() == 1) {
                kelm->delegate().requestQuit();
                step = Step::Quitting;
            }
            break;
        case Step::Quitting:
            if (!kelm) {
                later.start(run.instanceName);
                step = Step::Ending;
            }
            break;
        case Step::Ending:
            if (later.probed) {
                core->abandonHeldCalls();
                step = Step::Released;
            }
            break;
        case Step::Released:
            break;
        }
    });
    driver.start();

    testing::internal::CaptureStderr();
    const int status = runApplicationLoop(run);
    const std::string report = testing::internal::GetCapturedStderr();
    driver.stop();
    EXPECT_EQ(status, 0);

    EXPECT_TRUE(core->stopped()) << "quitting did not stop the core";
    const QStringList left = test::addedTasks(before, runningDetachedTasks());
    EXPECT_TRUE(left.isEmpty()) << "the run returned with work still suspended on the core ("
                                << left.join(QStringLiteral(", ")).toStdString()
                                << "): its end did not wait for the detached tasks";
    EXPECT_EQ(report.find("quit with work still waiting"), std::string::npos) << report;

    ASSERT_NE(step, Step::Starting) << "the application never finished starting";
    ASSERT_EQ(step, Step::Released)
        << "the run ended before its end ran the loop: nothing waited for the work held at quit";
    ASSERT_TRUE(later.thread->wait(QDeadlineTimer(30s)));
    EXPECT_FALSE(later.answered)
        << "a launch made while the copy was ending was answered by it: it still listened for launches, "
           "and would have handed over to a copy whose window is gone";
    EXPECT_TRUE(later.claimed) << "the later launch did not run itself once the ending copy was gone";

    // Whatever a failure above left held goes before the leak check looks.
    core->abandonHeldCalls();
    EXPECT_TRUE(test::spinUntil([&] { return test::addedTasks(before, runningDetachedTasks()).isEmpty(); }))
        << "a task the run started outlived it";
}

} // namespace
} // namespace kelm
