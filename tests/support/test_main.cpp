#include "fake_core_fixture.h"
#include "platform/background_pool.h"
#include "platform/sanitizer_options.h"
#include "platform/web_content.h"

#include <QApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

// Each test ends with nothing of its own left suspended. Coroutines resumed from the event loop (callers
// of an object the test destroyed, work that finished as it ended) would otherwise go on inside the next
// test, or, after the last one, be dropped with the loop and leak; and calls a test left held would keep
// their scripted core and their callers for good.
class SettleAfterEachTest : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo &) override {
        kelm::test::FakeCore::abandonAllHeldCalls();
        // Each round runs what the last one queued: a resumed coroutine may queue the next step.
        for (int round = 0; round < 8; ++round) {
            kelm::backgroundPool().waitForDone(5000);
            kelm::aheadOfNeedPool().waitForDone(5000);
            QThreadPool::globalInstance()->waitForDone(5000);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

} // namespace

// Every test program runs inside a QApplication so that widgets, timers,
// queued connections and coroutines behave as they do in the app.
int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    kelm::prepareWebContent();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new SettleAfterEachTest);
    return RUN_ALL_TESTS();
}
