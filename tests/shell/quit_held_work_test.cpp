// The Quit command while every pool holds work: a long text's layout in flight with the parts it hands to
// other threads still queued, and a running job on each other pool. The program's own run, from the loop to
// the end of the pools' work, ends in a process of its own, since that end may end the process: it must end,
// and with nothing left running, however each job waits for the work it handed on.
#include "added_tasks.h"
#include "main_window_fixture.h"
#include "platform/background_pool.h"
#include "platform/detached_task.h"
#include "platform/freed_memory.h"
#include "shell/application.h"
#include "shell/main_window.h"
#include "shell/quit_clock.h"
#include "ui/markdown/team_markdown_view.h"

#include <QAction>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace kelm {
namespace {

using namespace std::chrono_literals;

constexpr const char *ranToItsEnd = "the run ended with no work left on any pool";

QString heldLayoutText() {
    QString text = QStringLiteral("# Held at the quit\n\n");
    for (int n = 1; n <= 400; ++n)
        text +=
            QStringLiteral("## Step %1\n\nThe **build** runs the `sign` step.\n\n- read the plan\n"
                           "- checked the bundle\n\n| File | Lines |\n|:--|--:|\n| src/main.cpp | %1 |\n\n"
                           "```json\n{\"step\": %1}\n```\n\n")
                .arg(n);
    return text;
}

// A job of the kind each pool runs at the quit: it stops once the quit says the work is ending.
void startUntilTheQuit(WorkPool pool) {
    static_cast<void>(runOn(pool, [] {
        while (!backgroundWorkEnding())
            QThread::msleep(1);
    }));
}

QAction *quitAction(QWidget &window) {
    for (QAction *action : window.findChildren<QAction *>())
        if (action->text() == QLatin1String("Quit"))
            return action;
    return nullptr;
}

// The child process: runs the application with the work held and quits through its menu. Says how it ended
// on standard error, which the parent reads.
[[noreturn]] void quitWithEveryPoolBusy() {
    // Bounds of a child that never ends: the quit's own clock, and a whole run that never gets there.
    QuitClock::process().endProcessAfter(60s);
    ::alarm(240);
    test::AppHarness harness;
    const std::shared_ptr<test::FakeCore> &core = harness.core;
    const QStringList before = runningDetachedTasks();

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

    enum class Step { Starting, LayingOut, Measuring, Quitting } step = Step::Starting;
    QPointer<TeamMarkdownView> view;
    const char *problem = nullptr;
    QTimer driver;
    driver.setInterval(5ms);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        switch (step) {
        case Step::Starting:
            if (kelm && kelm->mainWindow() && !kelm->model().loading() &&
                test::addedTasks(before, runningDetachedTasks()).isEmpty()) {
                // A long reply's view, which the main window takes with it as a transcript's would be.
                view = new TeamMarkdownView(heldLayoutText(), TeamLinkActions::application(),
                                            kelm->mainWindow());
                view->setWindowFlag(Qt::Window);
                view->resize(600, 300);
                view->show();
                step = Step::LayingOut;
            }
            break;
        case Step::LayingOut:
            if (view && !view->workPending()) {
                // Every helper thread busy: the parts of the next layout wait in the queue the quit clears.
                for (int n = 0; n < workPool(WorkPool::SideBySide).maxThreadCount(); ++n)
                    startUntilTheQuit(WorkPool::SideBySide);
                startUntilTheQuit(WorkPool::Background);
                startUntilTheQuit(WorkPool::AheadOfNeed);
                // Heights at a width not measured yet: the layout goes straight to the rows.
                view->resize(260, 300);
                step = Step::Measuring;
            }
            break;
        case Step::Measuring:
            if (view && view->workPending() && workPool(WorkPool::TextLayout).activeThreadCount() > 0) {
                QAction *quit = quitAction(*kelm->mainWindow());
                if (!quit) {
                    problem = "the main window has no Quit command";
                    QCoreApplication::exit(1);
                    return;
                }
                quit->trigger();
                step = Step::Quitting;
            }
            break;
        case Step::Quitting:
            break;
        }
    });
    driver.start();
    const int status = runApplicationThroughItsEnd(run);
    driver.stop();
    if (!problem && step != Step::Quitting)
        problem = "the layout was never in flight at the quit";
    if (!problem && status != 0)
        problem = "the run ended with a failing status";
    for (WorkPool pool : allWorkPools)
        if (!problem && workPool(pool).activeThreadCount() > 0)
            problem = "a pool still had work running after the run";
    std::fprintf(stderr, "%s\n", problem ? problem : ranToItsEnd);
    std::fflush(nullptr);
    // Nothing of the run is left to free: the process ends as the program's does.
    std::_Exit(problem ? 1 : 0);
}

TEST(QuitWithWorkHeld, TheQuitCommandEndsTheProcessWithALayoutAndEachPoolsJobInFlight) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(quitWithEveryPoolBusy(), ::testing::ExitedWithCode(0), ranToItsEnd)
        << "a layout held at the quit never ended, or ended only through the quit's bound: a job that waits "
           "for work the quit dropped from a pool waits for good";
}

} // namespace
} // namespace kelm
