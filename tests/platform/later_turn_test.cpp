// Work that ended before its wait began is taken in a later turn of the loop: code after a wait never runs
// inside the statement that waited, which would make what follows depend on how loaded the machine is.
#include "platform/later_turn.h"
#include "test_support.h"

#include <QPromise>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

using namespace kelm;
using namespace kelm::test;

namespace {

// Carries what a waiting coroutine saw back to the test. Both hold it through a shared_ptr, and
// ended is written last, so once it is true value and error no longer change.
struct Outcome {
    bool ended = false;
    std::optional<int> value;
    QString error;
};

// The parameters are taken by value because the frame outlives the calling statement. QCoro starts
// a task at once, so this runs up to its first real suspension inside the call, and a caller may
// drop the returned task.
QCoro::Task<> take(QFuture<int> work, std::shared_ptr<Outcome> outcome) {
    try {
        QCoro::Task<int> later = inALaterTurn(std::move(work));
        outcome->value = co_await std::move(later);
    } catch (const std::exception &error) {
        outcome->error = QString::fromUtf8(error.what());
    }
    // Set outside the try, so a failed wait ends too and the test does not spin until its limit.
    outcome->ended = true;
}

struct EndedCase {
    const char *name;
    std::function<void(QPromise<int> &)> end;
    std::optional<int> value;
    QString error;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of the raw bytes of
// the struct.
void PrintTo(const EndedCase &c, std::ostream *out) {
    *out << c.name;
}

class LaterTurnTest : public ::testing::TestWithParam<EndedCase> {};

TEST_P(LaterTurnTest, WorkEndedBeforeTheWaitIsTakenInALaterTurn) {
    const EndedCase &c = GetParam();
    QPromise<int> promise;
    promise.start();
    c.end(promise);
    promise.finish();
    ASSERT_TRUE(promise.future().isFinished());

    auto outcome = std::make_shared<Outcome>();
    take(promise.future(), outcome);
    // No event loop has run since take was called, so ended could only be true here if the
    // co_await had gone straight through.
    EXPECT_FALSE(outcome->ended) << "the result was taken inside the statement that waited for it";
    ASSERT_TRUE(spinUntil([&] { return outcome->ended; })) << "the wait never ended";
    EXPECT_EQ(outcome->value, c.value);
    EXPECT_EQ(outcome->error, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Ended, LaterTurnTest,
    ::testing::Values(EndedCase{"AResult", [](QPromise<int> &p) { p.addResult(7); }, 7, {}},
                      EndedCase{"AFailure",
                                [](QPromise<int> &p) {
                                    p.setException(std::make_exception_ptr(std::runtime_error("refused")));
                                },
                                std::nullopt, QStringLiteral("refused")}),
    [](const ::testing::TestParamInfo<EndedCase> &info) { return std::string(info.param.name); });

TEST(LaterTurn, WorkWithoutAResultAndWorkEndingOnAnotherThreadResumeTheWaiterOnItsOwnThread) {
    QPromise<void> done;
    done.start();
    done.finish();
    bool voidEnded = false;
    // The lambda captures nothing: the closure is a temporary that dies with this statement while
    // the frame lives on, so everything goes in as parameters.
    [](QFuture<void> work, bool &ended) -> QCoro::Task<> {
        QCoro::Task<void> later = inALaterTurn(std::move(work));
        co_await std::move(later);
        ended = true;
    }(done.future(), voidEnded);
    EXPECT_FALSE(voidEnded) << "work without a result was taken inside the statement that waited for it";

    QPromise<int> promise;
    promise.start();
    auto outcome = std::make_shared<Outcome>();
    QThread *resumedOn = nullptr;
    [](QFuture<int> work, std::shared_ptr<Outcome> outcome, QThread *&resumedOn) -> QCoro::Task<> {
        co_await take(std::move(work), outcome);
        resumedOn = QThread::currentThread();
    }(promise.future(), outcome, resumedOn);
    std::unique_ptr<QThread> worker(QThread::create([&] {
        promise.addResult(3);
        promise.finish();
    }));
    worker->start();
    // Blocks this thread without running its event loop, so the result is already there before the
    // waiter can be resumed by the spin below.
    worker->wait();
    ASSERT_TRUE(spinUntil([&] { return voidEnded && outcome->ended; })) << "a wait never ended";
    EXPECT_EQ(outcome->value, 3);
    EXPECT_EQ(resumedOn, QThread::currentThread());
}

} // namespace
