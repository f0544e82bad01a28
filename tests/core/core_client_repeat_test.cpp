/*
 * Checks what becomes of a call that ran out of time when the same call is made again: whether it
 * goes out as a repeat carrying a key, or as a new request without one. The tests let a held call
 * time out through unanswered(), then have release() make the fake core answer the call held last
 * and report the id and key it saw. The outcome turns on whether someone was awaiting the late
 * answer when the reply came, so captureLate() has to start before release() where the late reply
 * is meant to be taken.
 */
#include "core/core_no_answer.h"
#include "core_client_fixture.h"

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

// How an unanswered call ended: its message, and what tells of its late reply.
struct Unanswered {
    QString message;
    // Stays empty when the call succeeded or failed with another CoreError, which is how the tests
    // tell a time-out by its type.
    std::optional<CoreNoAnswer> noAnswer;
    bool finished = false;
};

// Runs detached from its caller, so the task is moved into the coroutine frame and the outcome is
// shared: both stay valid however long the call takes.
QCoro::Task<> captureUnanswered(QCoro::Task<QByteArray> task, std::shared_ptr<Unanswered> outcome) {
    try {
        co_await std::move(task);
    } catch (const CoreNoAnswer &error) {
        // Handlers are tried in order, so this type has to come before the general CoreError. The
        // error itself is kept because lateAnswer() is asked of it later.
        outcome->noAnswer = error;
        outcome->message = error.message();
    } catch (const CoreError &error) {
        outcome->message = error.message();
    }
    // Reached after success too. The message is then empty, so unanswered() fails on its text
    // comparison at once instead of waiting out its limit.
    outcome->finished = true;
}

// A call the fake core holds until the test lets it go, and which the client gives up on.
std::optional<CoreNoAnswer> unanswered(CoreClient &client, const QJsonObject &params) {
    auto outcome = std::make_shared<Unanswered>();
    captureUnanswered(client.call(QStringLiteral("test.make"), params), outcome);
    // The 20 s are a ceiling for a stuck test; the clients here give up on a call after 300 ms.
    EXPECT_TRUE(spinUntil([&] { return outcome->finished; }, 20s)) << "the call never ended";
    EXPECT_EQ(outcome->message, QStringLiteral("The local core did not respond. Refresh before retrying."));
    return outcome->noAnswer;
}

// Two held() calls give equal parameters and so count as the same call, while held(2) adds a tag
// and makes a different one. A tag of 0 is left out.
QJsonObject held(int tag = 0) {
    QJsonObject params = actions({{{QStringLiteral("hold"), true}}});
    if (tag)
        params.insert(QStringLiteral("tag"), tag);
    return params;
}

// Answers the call held last with "made" and says which it was and what key it was sent under.
struct Released {
    QString id;
    QString key;
};
Released release(CoreClient &client) {
    // The script writes two lines: the first answers the held call, the second answers this
    // request and carries the held call's id and key. The held call's reply is therefore written
    // before release() can return.
    const CallOutcome done = finish(client.call(
        QStringLiteral("test.release"),
        actions({{{QStringLiteral("stdout"), QStringLiteral(R"({"id":"$HELD","ok":true,"result":"made"})"
                                                            "\n")}},
                 {{QStringLiteral("stdout"), QStringLiteral(R"({"id":"$ID","ok":true,"result":)"
                                                            R"({"held":"$HELD","key":"$HELDKEY"}})"
                                                            "\n")}}})));
    EXPECT_TRUE(done.result) << done.error.toStdString();
    const QJsonObject result = done.result ? parseJson(*done.result).toObject() : QJsonObject{};
    // A missing member reads as an empty string, so an empty key means the held call was sent
    // without one.
    return {result.value("held").toString(), result.value("key").toString()};
}

// Takes the error by value, so the copy it asks for the late answer lives in the coroutine frame
// for the whole wait.
QCoro::Task<> captureLate(CoreNoAnswer noAnswer, std::shared_ptr<CallOutcome> outcome) {
    try {
        QCoro::Task<QByteArray> late = noAnswer.lateAnswer();
        outcome->result = co_await std::move(late);
    } catch (const CoreError &error) {
        outcome->error = error.message();
    }
    outcome->finished = true;
}

using CoreClientRepeats = FakeCoreTest;

// The repeat is the call held last, so release() answers that one and not the first. The waiter on
// the first call's late answer still ends, but without a result.
TEST_F(CoreClientRepeats, TheSameCallAfterNoAnswerRepeatsTheFirstAndItsReplyAnswersBoth) {
    auto client = makeClient({.call = 300ms});
    std::optional<CoreNoAnswer> first = unanswered(*client, held());
    ASSERT_TRUE(first) << "a call with no answer in time says so by its type";
    auto late = std::make_shared<CallOutcome>();
    captureLate(*first, late);

    auto again = start(client->call(QStringLiteral("test.make"), held()));
    const Released released = release(*client);
    EXPECT_FALSE(released.key.isEmpty()) << "the second call goes out as a repeat of the first";
    // The repeat has an id of its own; the key refers to another request.
    EXPECT_NE(released.key, released.id);
    EXPECT_EQ(finish(again).result, QByteArray(R"("made")"));
    EXPECT_FALSE(finish(late).result) << "the repeat's reply tells; the first one's late answer does not";

    auto other = start(client->call(QStringLiteral("test.make"), held(2)));
    EXPECT_EQ(release(*client).key, QString()) << "a call with other parameters is a request of its own";
    finish(other);
}

// Here the waiter is in place before the first call is released, so the late reply is taken and
// the next identical call starts afresh with a new id and no key.
TEST_F(CoreClientRepeats, ALateReplyReachesWhoeverWaitsForItAndEndsTheCall) {
    auto client = makeClient({.call = 300ms});
    std::optional<CoreNoAnswer> first = unanswered(*client, held());
    ASSERT_TRUE(first);
    auto late = std::make_shared<CallOutcome>();
    captureLate(*first, late);
    const QString firstId = release(*client).id;
    EXPECT_EQ(finish(late).result, QByteArray(R"("made")"));

    auto next = start(client->call(QStringLiteral("test.make"), held()));
    const Released released = release(*client);
    EXPECT_NE(released.id, firstId);
    EXPECT_EQ(released.key, QString()) << "once the late reply was taken, the same call is a new one";
    EXPECT_EQ(finish(next).result, QByteArray(R"("made")"));
}

TEST_F(CoreClientRepeats, ALateReplyNobodyTookLeavesTheSameCallARepeat) {
    auto client = makeClient({.call = 300ms});
    // The returned error is dropped at once, so nobody asks for the late answer.
    ASSERT_TRUE(unanswered(*client, held()));
    const QString firstId = release(*client).id;

    auto next = start(client->call(QStringLiteral("test.make"), held()));
    // The key of a repeat is the id of the first, unanswered request, even though that request's
    // reply has been written by now.
    EXPECT_EQ(release(*client).key, firstId);
    EXPECT_EQ(finish(next).result, QByteArray(R"("made")"));
}

} // namespace
