// The awaitable event every wait on something to happen goes through, and detached work.
#include "platform/awaitable_event.h"
#include "platform/detached_task.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace kelm;
using namespace kelm::test;

namespace {

// Waits once and notes the outcome under its name.
QCoro::Task<void> waitNoting(AwaitableEvent &event, QString name, QStringList &heard) {
    // The wait yields true after notify() and false when the event was destroyed first; the
    // appended suffix records which of the two ended it.
    const bool notified = co_await event.wait();
    heard.append(name + (notified ? QStringLiteral(" notified") : QStringLiteral(" gone")));
}

TEST(AwaitableEventTest, NotifyResumesTheWaitersThereAreFromTheEventLoopOldestFirst) {
    AwaitableEvent event;
    QStringList heard;
    // A QCoro task starts running at the call and goes on to its first suspension, so both
    // coroutines are already waiting when hasWaiters() is asked, with no turn of the event loop
    // between.
    auto first = waitNoting(event, "first", heard);
    auto second = waitNoting(event, "second", heard);
    EXPECT_TRUE(event.hasWaiters());

    event.notify();
    // notify() empties the list of waiters at once although their resumption is only posted. That
    // is why "later", which begins to wait before the posted events are sent, is not swept along
    // with the first two.
    EXPECT_FALSE(event.hasWaiters());
    auto later = waitNoting(event, "later", heard);
    EXPECT_EQ(heard, QStringList{}) << "never inside the code that notified";
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(heard, (QStringList{"first notified", "second notified"}));

    event.notify();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(heard.last(), "later notified") << "a waiter that came after waits for the next notify";
    event.notify(); // without waiters: nothing
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(heard.size(), 3);
}

TEST(AwaitableEventTest, WaitersOfAnEventThatGoesAwayAreToldSoLater) {
    auto event = std::make_unique<AwaitableEvent>();
    AwaitableEvent other;
    QStringList heard;
    auto moved = waitNoting(other, "moved", heard);
    auto waiting = waitNoting(*event, "waiting", heard);
    // Moves the wait begun on `other` over to `event`. From here on the end of `event` decides how
    // "moved" finishes, although `other` itself lives on to the end of the test.
    event->takeWaiters(other);
    EXPECT_FALSE(other.hasWaiters());

    event.reset();
    EXPECT_EQ(heard, QStringList{}) << "never inside the destructor, where the owner is half gone";
    QCoreApplication::sendPostedEvents();
    // "moved" began to wait before "waiting" did, yet it resumes second: the order follows the
    // receiving event's list, not the age of the waits.
    EXPECT_EQ(heard, (QStringList{"waiting gone", "moved gone"})) << "taken waiters come after its own";
}

// At the quit the model goes after the loop has ended: a save nobody detached that waits on one of its events
// is resumed by the way out's last turn, rather than left suspended with its frame.
TEST(DetachedTaskTest, TheWayOutResumesWaitsOfEventsThatWentThoughNothingWasDetached) {
    auto event = std::make_unique<AwaitableEvent>();
    QStringList heard;
    auto save = waitNoting(*event, "save", heard);
    event.reset();
    // Destroying the event has only posted the resumption. It stays outstanding until
    // finishDetachedTasks() delivers it, which the same question, asked again at the end, shows by
    // turning false.
    EXPECT_TRUE(AwaitableEvent::resumesPosted());
    EXPECT_EQ(finishDetachedTasks(std::chrono::seconds(5)), QStringList{});
    EXPECT_EQ(heard, QStringList{"save gone"});
    EXPECT_FALSE(AwaitableEvent::resumesPosted());
}

TEST(DetachedTaskTest, AThrowIsReportedAndWorkThatWaitsRunsOn) {
    const ScopedDetachFailureHandler goesOn(&reportDetachFailure); // the throw is on purpose
    AwaitableEvent event;
    bool finished = false;
    // Capturing has to begin before the work is detached, since a coroutine that throws before its
    // first suspension can be reported while detach() is still running.
    testing::internal::CaptureStderr();
    // The lambda is a temporary that is gone by the time its coroutine resumes, so captures would
    // dangle. The event and the flag are passed as parameters instead, which the coroutine frame
    // keeps, and both outlive the wait.
    detach(
        [](AwaitableEvent &event, bool &finished) -> QCoro::Task<void> {
            const bool notified = co_await event.wait();
            finished = notified;
        }(event, finished),
        "The quiet work");
    detach(
        [](bool fail) -> QCoro::Task<void> {
            if (fail)
                throw std::runtime_error("no more memory");
            // The co_return makes this lambda a coroutine, so the exception is held by the task
            // and does not escape from the call itself.
            co_return;
        }(true),
        "The loud work");
    event.notify();
    QCoreApplication::sendPostedEvents();
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(finished);
    EXPECT_NE(report.find("The loud work stopped by an exception: no more memory"), std::string::npos)
        << report;
    EXPECT_EQ(report.find("The quiet work"), std::string::npos) << report;
}

// The handler is a plain function with nothing captured to write through, so what it hears goes
// into a static list. The list outlives each case, so every case has to clear it first.
std::vector<std::string> &heardFailures() {
    static std::vector<std::string> heard;
    return heard;
}

void noteFailure(const char *what, const char *failure) {
    heardFailures().push_back(std::string(what) + ": " + failure);
}

TEST(DetachedTaskTest, TheHandlerInPlaceHearsEachThrowAndTheOneBeforeComesBack) {
    struct Case {
        const char *name;
        std::function<void()> fail;
        const char *heard;
    };
    // A standard exception supplies its what() text. A thrown int has none, so a fixed phrase
    // takes its place.
    const Case cases[] = {
        {"standard exception", [] { throw std::runtime_error("the disk is full"); },
         "Saving: the disk is full"},
        {"anything else", [] { throw 42; }, "Saving: an exception of unknown type"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        heardFailures().clear();
        {
            const ScopedDetachFailureHandler noting(&noteFailure);
            detach(
                [](std::function<void()> fail) -> QCoro::Task<void> {
                    fail();
                    co_return;
                }(c.fail),
                "Saving");
            // No events are sent before this check: work that throws without ever waiting has been
            // reported by the time detach() returns.
            EXPECT_EQ(heardFailures(), std::vector<std::string>{c.heard});
        }
        // The setter returns the handler it replaces, which is the way the test reads the one in
        // place. The second call puts that one back, so the next case starts from the same
        // handler.
        const DetachFailureHandler restored = setDetachFailureHandler(&noteFailure);
        EXPECT_NE(restored, &noteFailure) << "the scope put back the handler it replaced";
        EXPECT_EQ(setDetachFailureHandler(restored), &noteFailure);
    }
}

} // namespace
