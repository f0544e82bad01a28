#include "added_tasks.h"
#include "fake_core_fixture.h"
#include "platform/background_pool.h"
#include "platform/detached_task.h"
#include "platform/sanitizer_options.h"
#include "platform/web_content.h"
#include "shell/application_rules.h"
#include "shell/kelm_application.h"
#include "team/conversation/team_transcript_view.h"
#include "ui/markdown/team_markdown_view.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

namespace {

// Each test ends with nothing of its own left suspended. Coroutines resumed from the event loop (callers
// of an object the test destroyed, work that finished as it ended) would otherwise go on inside the next
// test, or, after the last one, be dropped with the loop and leak; and calls a test left held would keep
// their scripted core and their callers for good.
class SettleAfterEachTest : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo &) override { m_before = kelm::runningDetachedTasks(); }

    // Runs before the result printer's (gtest calls OnTestEnd in reverse order), so what it adds counts
    // against the test that just ran: each fault fails the test that owns it, once, and the rest run on.
    void OnTestEnd(const ::testing::TestInfo &) override {
        kelm::test::FakeCore::abandonAllHeldCalls();
        settle();
        // What the test's views measured for the process is forgotten, so that the next test's views start
        // from nothing measured however the tests are ordered; again for views that went in the settle
        // after it, freeing their rows within this test.
        for (int pass = 0; pass < 2; ++pass) {
            forgetMeasurements();
            settle();
        }
        if (endStrayQuit()) {
            ADD_FAILURE() << "the test left the application quitting after its event loop had ended: every "
                             "event loop after it, each await of a later test included, would end at once";
        }
        // Work left suspended would be resumed inside a later test, long after what it points at has gone;
        // it is run to its end here instead.
        const QStringList left = kelm::test::addedTasks(m_before, kelm::runningDetachedTasks());
        if (left.isEmpty())
            return;
        ADD_FAILURE() << "the test ended with detached work still suspended ("
                      << left.join(QStringLiteral(", ")).toStdString() << ")";
        kelm::finishDetachedTasks(kFinishBound);
        settle();
    }

private:
    static constexpr std::chrono::seconds kFinishBound{5};

    // Kept for views made again (a conversation opened again) by keys that say nothing of the test: a row
    // height or a long text's rows from an earlier test would stand in for a later one's.
    static void forgetMeasurements() {
        kelm::TeamMarkdownView::forgetKeptLayouts();
        kelm::TeamTranscriptView::forgetMeasuredHeights();
    }

    static void settle() {
        // Each round runs what the last one queued: a resumed coroutine may queue the next step.
        for (int round = 0; round < 8; ++round) {
            for (kelm::WorkPool pool : kelm::allWorkPools)
                kelm::workPool(pool).waitForDone(5000);
            QThreadPool::globalInstance()->waitForDone(5000);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // A quit that reaches the application once its loop has ended stays in force until the application
    // loop runs again: every QEventLoop::exec() returns at once meanwhile, so an await leaves its
    // coroutine behind with a loop that is gone. Returns whether there was one, after ending it.
    static bool endStrayQuit() {
        QEventLoop probe;
        QTimer::singleShot(0, &probe, [&probe] { probe.exit(0); });
        if (probe.exec() != -1)
            return false;
        // The application loop starts by clearing it, and clears it again as it ends.
        QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        return true;
    }

    QStringList m_before;
};

} // namespace

// Every test program runs inside the application's own application object so that widgets, timers,
// queued connections, coroutines and the leak checker's view of key deliveries behave as they do in the app.
int main(int argc, char **argv) {
    // Every stand-in core a test starts, directly or through the application it runs, keeps the sockets of
    // deep data folders in a folder of this run's own: the runtime folder it would otherwise use is the
    // person's, whose cores keep theirs there, and a core clears the dead sockets it finds where it starts.
    // A child this program runs of itself (a death test) shares its parent's.
    std::optional<QTemporaryDir> sockets;
    if (qEnvironmentVariableIsEmpty("KELM_SOCKET_DIR")) {
        sockets.emplace(QDir::tempPath() + QStringLiteral("/kelm-test-sockets-XXXXXX"));
        qputenv("KELM_SOCKET_DIR", QFile::encodeName(sockets->filePath(QStringLiteral("kelm"))));
    }
    // Off screen, the screen is the smallest the application is made for, each window framed by two pixels
    // a side: a window sized to the whole screen runs past it as under a window manager.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen")
        qputenv("QT_QPA_PLATFORM",
                "offscreen:configfile=" KELM_SOURCE_DIR "/tests/support/offscreen_screens.json");
    kelm::prepareWebContent();
    kelm::KelmApplication app(argc, argv);
    kelm::installApplicationRules();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new SettleAfterEachTest);
    int result = RUN_ALL_TESTS();
    const QStringList left = kelm::finishBackgroundWork();
    if (!left.isEmpty()) {
        std::fprintf(stderr, "background work still running after the tests: %s\n",
                     qPrintable(left.join(QStringLiteral(", "))));
        result = 1;
    }
    return result;
}
