// A call's reply is taken in a later turn of the caller's loop, whenever it came: code after a call never
// runs inside the statement that made it, which would make what a caller sees depend on the machine's load.
#include "core/call_completion.h"
#include "core/core_messages.h"
#include "core_client_fixture.h"

#include <QThread>

#include <functional>

using namespace kelm;
using namespace kelm::test;

namespace {

struct SettleCase {
    const char *name;
    std::function<void(CallCompletion &)> settle;
    std::optional<QByteArray> result;
    QString error;
};

void PrintTo(const SettleCase &c, std::ostream *out) {
    *out << c.name;
}

class CallCompletionTest : public ::testing::TestWithParam<SettleCase> {};

TEST_P(CallCompletionTest, AReplyThereBeforeTheWaitIsTakenInALaterTurn) {
    const SettleCase &c = GetParam();
    auto completion = std::make_unique<CallCompletion>();
    const QFuture<QByteArray> reply = completion->future();
    c.settle(*completion);
    completion.reset();
    ASSERT_TRUE(reply.isFinished());

    const std::shared_ptr<CallOutcome> outcome = start(replyInALaterTurn(reply));
    EXPECT_FALSE(outcome->finished) << "the reply was taken inside the statement that waited for it";
    const CallOutcome done = finish(outcome);
    EXPECT_EQ(done.result, c.result);
    EXPECT_EQ(done.error, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Settled, CallCompletionTest,
    ::testing::Values(
        SettleCase{
            "Succeeded", [](CallCompletion &c) { c.succeed("{\"ok\":1}"); }, QByteArray("{\"ok\":1}"), {}},
        SettleCase{"Failed", [](CallCompletion &c) { c.fail(QStringLiteral("No such member.")); },
                   std::nullopt, QStringLiteral("No such member.")},
        // Dropped unsettled, as a connection that ends does with the calls it still holds.
        SettleCase{"Dropped", [](CallCompletion &) {}, std::nullopt, core_messages::unavailable()}),
    [](const ::testing::TestParamInfo<SettleCase> &info) { return std::string(info.param.name); });

TEST(CallCompletionThreads, AReplySettledOnAnotherThreadResumesTheCallerOnItsOwn) {
    CallCompletion completion;
    QThread *resumedOn = nullptr;
    bool ended = false;
    [](QFuture<QByteArray> reply, QThread *&resumedOn, bool &ended) -> QCoro::Task<> {
        co_await replyInALaterTurn(std::move(reply));
        resumedOn = QThread::currentThread();
        ended = true;
    }(completion.future(), resumedOn, ended);
    std::unique_ptr<QThread> settler(QThread::create([&] { completion.succeed("1"); }));
    settler->start();
    settler->wait();
    ASSERT_TRUE(spinUntil([&] { return ended; })) << "the caller never resumed";
    EXPECT_EQ(resumedOn, QThread::currentThread());
}

} // namespace
