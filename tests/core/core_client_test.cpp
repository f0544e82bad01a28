/*
 * Drives a client against a child process that acts out the script in a call's parameters: reply,
 * fail, write raw text, sleep, hold a request or touch a file. The tests launch calls with
 * start(), which lets several be in flight, and collect them with finish(). In raw text $ID stands
 * for the request being run and $HELD for the held one, so one call's script can answer another
 * call. Parameters without a script come back as the result. Together the tests cover reply
 * matching, line splitting, time-outs, events and the thread a caller resumes on.
 */
#include "core_client_fixture.h"

#include <QFile>
#include <QJsonArray>
#include <QThread>

#include <atomic>
#include <limits>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

// Both texts are compared whole, so rewording either message in the client means changing it here
// too.
const QString kInvalid = QStringLiteral("Kelm returned an invalid response.");
const QString kNoResponse = QStringLiteral("The local core did not respond. Refresh before retrying.");

QJsonObject reply(const QJsonValue &value) {
    return {{QStringLiteral("reply"), value}};
}
QJsonObject fail(const QJsonValue &error) {
    return {{QStringLiteral("fail"), error}};
}
// Writes the text without adding a newline. A script can thus leave a line unfinished, or put
// several lines into one write.
QJsonObject stdoutText(const QString &text) {
    return {{QStringLiteral("stdout"), text}};
}
QJsonObject sleepFor(int ms) {
    return {{QStringLiteral("sleep"), ms}};
}
// Leaves the request without a reply until a later script writes one under $HELD; if none does,
// the call times out.
QJsonObject hold() {
    return {{QStringLiteral("hold"), true}};
}
// The file appears in the test's data directory, where a test can look for it to learn how far the
// script has come.
QJsonObject touch(const QString &name) {
    return {{QStringLiteral("touch"), name}};
}

using CoreClientCalls = FakeCoreTest;

TEST_F(CoreClientCalls, EchoesParamsAndResumesOnTheCallersThread) {
    auto client = makeClient();
    const QJsonObject params{
        {"path", "a/b"}, {"text", "line\nnext \u2019"}, {"n", 1.5}, {"none", QJsonValue::Null}};
    auto outcome = std::make_shared<CallOutcome>();
    QThread *resumedOn = nullptr;
    // The lambda captures nothing because captures would live in this temporary, which is gone
    // once the statement ends, while the coroutine is still suspended. Parameters are kept in the
    // coroutine frame instead.
    [](CoreClient &client, QJsonObject params, std::shared_ptr<CallOutcome> outcome,
       QThread *&resumedOn) -> QCoro::Task<> {
        auto call = client.call(QStringLiteral("entry.rename"), params);
        outcome->result = co_await std::move(call);
        // Read straight after the co_await, so this is the thread the coroutine was resumed on.
        resumedOn = QThread::currentThread();
        outcome->finished = true;
    }(*client, params, outcome, resumedOn);
    const CallOutcome done = finish(outcome);
    ASSERT_TRUE(done.result) << done.error.toStdString();
    // A newline, a non-ASCII character, a fraction and a null have to survive the way out and
    // back.
    EXPECT_EQ(parseJson(*done.result).toObject(), params);
    EXPECT_EQ(resumedOn, QThread::currentThread());
}

// A case expects either a result or an error: an empty optional means the call must fail with the
// given text, and an empty error means it must succeed.
struct ReplyCase {
    const char *name;
    QJsonObject params;
    // Compared as raw JSON bytes, so a string result includes its quotes.
    std::optional<QByteArray> result;
    QString error;
};

// A null result is valid, but a missing one is not. An error whose code is a number is rejected as
// a whole, so its readable message is not passed on. The last case has spaces inside the object
// that parsing and rewriting would lose, which shows that the result is handed over as received.
TEST_F(CoreClientCalls, RepliesOfEveryShape) {
    const ReplyCase cases[] = {
        {"NullResult", actions({reply(QJsonValue::Null)}), "null", {}},
        {"StringResult", actions({reply("a/b\n")}), R"("a/b\n")", {}},
        {"NumberResult", actions({reply(42)}), "42", {}},
        {"BooleanResult", actions({reply(true)}), "true", {}},
        {"ArrayResult", actions({reply(QJsonArray{1, "x"})}), R"([1,"x"])", {}},
        {"EmptyObject", actions({reply(QJsonObject{})}), "{}", {}},
        {"ErrorMessage",
         actions({fail(QJsonObject{{"message", "Stale revision."}, {"code", "stale"}})}),
         {},
         "Stale revision."},
        {"ErrorWithNumberMember",
         actions({fail(QJsonObject{{"message", "Stale revision."}, {"code", 409}})}),
         {},
         kInvalid},
        {"ErrorAsText", actions({fail("nope")}), {}, kInvalid},
        {"NeitherResultNorError",
         actions({stdoutText(R"({"id":"$ID","ok":true})"
                             "\n")}),
         {},
         kInvalid},
        {"ResultTextKeptExactly",
         actions({stdoutText(R"({"id":"$ID","ok":true,"result":{"a" : 1.0}})"
                             "\n")}),
         R"({"a" : 1.0})",
         {}},
    };
    auto client = makeClient();
    std::vector<std::shared_ptr<CallOutcome>> outcomes;
    // The calls are all under way before the first is awaited, so a malformed reply must fail its
    // own call and leave the others alone.
    for (const ReplyCase &c : cases)
        outcomes.push_back(start(client->call(QStringLiteral("test.shape"), c.params)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const CallOutcome done = finish(outcomes[i]);
        EXPECT_EQ(done.result, cases[i].result) << cases[i].name;
        EXPECT_EQ(done.error, cases[i].error) << cases[i].name;
    }
}

// The slow call is sent first but ends after the fast one, so matching replies by order of sending
// would give the wrong result here.
TEST_F(CoreClientCalls, RepliesMatchedByIdInAnyOrder) {
    auto client = makeClient();
    auto slow = start(client->call("test.slow", actions({hold()})));
    auto fast = start(client->call("test.fast", actions({reply("second")})));
    const CallOutcome fastDone = finish(fast);
    EXPECT_FALSE(slow->finished) << "the call still waiting ended with another's reply";
    EXPECT_EQ(fastDone.result, QByteArray(R"("second")"));
    // The first call's reply comes last, written while another request is answered.
    auto last =
        start(client->call("test.last", actions({stdoutText(R"({"id":"$HELD","ok":true,"result":"first"})"
                                                            "\n"),
                                                 reply("third")})));
    EXPECT_EQ(finish(slow).result, QByteArray(R"("first")"));
    EXPECT_EQ(finish(last).result, QByteArray(R"("third")"));
}

// Both lines leave the child in a single write, so the client has to go on to the second line
// after settling the first.
TEST_F(CoreClientCalls, TwoRepliesInOneWrite) {
    auto client = makeClient();
    // The child reads its lines in order: the held call is remembered before the next one runs.
    auto held = start(client->call("test.held", actions({hold()})));
    auto both = start(client->call("test.both", actions({stdoutText(R"({"id":"$HELD","ok":true,"result":1})"
                                                                    "\n"
                                                                    R"({"id":"$ID","ok":true,"result":2})"
                                                                    "\n")})));
    EXPECT_EQ(finish(held).result, QByteArray("1"));
    EXPECT_EQ(finish(both).result, QByteArray("2"));
}

// The cuts fall inside the words "ok" and "result", and the pauses make it likely that the pieces
// are read separately. Joined, they form a whole reply with the result [1,2] that lacks just its
// newline. The closing hold keeps the script from adding a reply of its own.
TEST_F(CoreClientCalls, ReplySplitOverChunksArrivesWhenItsNewlineDoes) {
    auto client = makeClient();
    auto outcome = start(client->call(
        "test.split", actions({stdoutText(R"({"id":"$ID","o)"), sleepFor(50), stdoutText(R"(k":true,"res)"),
                               sleepFor(50), stdoutText(R"(ult":[1,2]})"), touch("written"), hold()})));
    // The file is touched after the third piece, so once it exists the whole text has been
    // written.
    ASSERT_TRUE(spinUntil([&] { return QFile::exists(dataDir.filePath("written")); }))
        << "the child never wrote the reply's pieces";
    // A call the client refuses is refused on its thread, in a turn of that thread's loop; by the end of
    // the second such turn it has read what was in the pipe before the first.
    for (int turn = 0; turn < 2; ++turn)
        EXPECT_FALSE(
            finish(client->call("test.nan", {{"n", std::numeric_limits<double>::quiet_NaN()}})).result);
    EXPECT_FALSE(outcome->finished) << "no newline yet";
    // The bare newline comes from another request's script yet completes the first call's line,
    // since both share one output stream. This request's own reply then starts on a fresh line.
    auto ending = start(client->call("test.newline", actions({stdoutText("\n"), reply("after")})));
    EXPECT_EQ(finish(outcome).result, QByteArray("[1,2]"));
    EXPECT_EQ(finish(ending).result, QByteArray(R"("after")"));
}

// The noise is an empty line, an array, broken JSON, a bare string and a well-formed reply with an
// id nobody is waiting for. None of them may end the call or stop the reading before the real
// reply.
TEST_F(CoreClientCalls, BadLinesAndStrangersAreDroppedAndReadingGoesOn) {
    auto client = makeClient();
    auto outcome = start(client->call(
        "test.noise",
        actions({stdoutText("\n[1,2]\ngarbage {\n\"changed\"\n"
                            R"({"id":"00000000-0000-0000-0000-000000000000","ok":true,"result":"stranger"})"
                            "\n"
                            R"({"id":"$ID","ok":true,"result":"mine"})"
                            "\n")})));
    EXPECT_EQ(finish(outcome).result, QByteArray(R"("mine")"));
    // A second call shows that the stream is still in step after the noise.
    EXPECT_EQ(finish(client->call("test.after", {{"still", true}})).result, QByteArray(R"({"still":true})"));
}

// The method name picks the limit. The two names share the start "team.storage.clean", so a
// comparison by prefix would wrongly give "cleanup" the long limit.
TEST_F(CoreClientCalls, TimeOutsByMethod) {
    auto client = makeClient({.call = 300ms, .longRunning = 3s});
    // 900 ms lies between the limits of 300 ms and 3 s. Even if the child sleeps for the two calls
    // one after the other, the 1800 ms still fit into the longer limit.
    const QJsonObject late = actions({sleepFor(900), reply("late")});
    auto ordinary = start(client->call("team.storage.cleanup", late));
    auto longRunning = start(client->call("team.storage.clean", late));
    auto silent = start(client->call("test.silent", actions({hold()})));

    const CallOutcome ordinaryDone = finish(ordinary);
    EXPECT_FALSE(ordinaryDone.result);
    EXPECT_EQ(ordinaryDone.error, kNoResponse);
    EXPECT_EQ(finish(silent).error, kNoResponse);
    EXPECT_EQ(finish(longRunning).result, QByteArray(R"("late")")) << "waits past the ordinary time-out";

    // The late reply of the timed-out call was dropped; the client goes on.
    EXPECT_EQ(finish(client->call("test.after", {{"x", 1}})).result, QByteArray(R"({"x":1})"));
}

TEST_F(CoreClientCalls, EventsReachTheCallbacksOnTheClientThread) {
    auto client = makeClient();
    // The callbacks append on another thread while the test's thread reads the list, so both sides
    // take this lock.
    QMutex mutex;
    QStringList seen;
    std::atomic<bool> onMainThread = false;
    const QThread *mainThread = QThread::currentThread();
    auto record = [&](const QString &what) {
        // The flag is set and not cleared again, so a single callback on the test's thread is
        // enough to fail the check at the end.
        if (QThread::currentThread() == mainThread)
            onMainThread = true;
        QMutexLocker lock(&mutex);
        seen.append(what);
    };
    client->setOnChange([&] { record("changed"); });
    client->setOnTeamChange([&] { record("team.changed"); });

    // The third line carries an event as well as this call's id and a result. It has to count as
    // an event alone: the list gains a second "changed", and the call still waits for "done". The
    // unknown event "other" leaves no trace.
    auto outcome = start(client->call(
        "test.events",
        actions({stdoutText(R"({"event":"changed"})"
                            "\n"
                            R"({"event":"team.changed","detail":1})"
                            "\n"
                            R"({"event":"changed","id":"$ID","ok":true,"result":"not settled by an event"})"
                            "\n"
                            R"({"event":"other"})"
                            "\n"),
                 reply("done")})));
    // The reply is written after the events, so once it has arrived the lines before it have been
    // read and the list can be compared.
    EXPECT_EQ(finish(outcome).result, QByteArray(R"("done")"));
    QMutexLocker lock(&mutex);
    EXPECT_EQ(seen, (QStringList{"changed", "team.changed", "changed"}));
    EXPECT_FALSE(onMainThread);
}

// The reply follows the events in the stream, so its arrival shows that reading went on although
// no callback was set.
TEST_F(CoreClientCalls, EventsWithoutCallbacksAreHarmless) {
    auto client = makeClient();
    auto outcome = start(client->call("test.events", actions({stdoutText(R"({"event":"changed"})"
                                                                         "\n"
                                                                         R"({"event":"team.changed"})"
                                                                         "\n"),
                                                              reply(1)})));
    EXPECT_EQ(finish(outcome).result, QByteArray("1"));
}

TEST_F(CoreClientCalls, CallersOnAnotherThreadResumeThere) {
    auto client = makeClient();
    QThread thread;
    QObject context;
    // Ties the object to the worker, so the function queued on it below runs in that thread's
    // event loop.
    context.moveToThread(&thread);
    thread.start();
    std::atomic<bool> done = false;
    std::atomic<bool> sameThread = false;
    QByteArray result;
    QMetaObject::invokeMethod(
        &context,
        [&] {
            [](CoreClient &client, std::atomic<bool> &done, std::atomic<bool> &sameThread,
               QByteArray &result) -> QCoro::Task<> {
                QThread *before = QThread::currentThread();
                QJsonObject params; // built outside the co_await: GCC 12 rejects braced lists there
                params.insert(QStringLiteral("from"), QStringLiteral("worker"));
                auto call = client.call(QStringLiteral("test.thread"), params);
                result = co_await std::move(call);
                // Written before done, as is the result, so the waiting thread finds both in place
                // once it sees done set.
                sameThread = QThread::currentThread() == before;
                done = true;
            }(*client, done, sameThread, result);
        },
        Qt::QueuedConnection);
    // The worker's loop has to keep running until the call has ended, because the coroutine is
    // resumed there; quitting earlier could leave it suspended.
    EXPECT_TRUE(spinUntil([&] { return done.load(); }));
    thread.quit();
    // A QThread must have finished before it is destroyed, so the test waits for it here.
    thread.wait();
    EXPECT_TRUE(sameThread);
    EXPECT_EQ(result, QByteArray(R"({"from":"worker"})"));
}

// The 300 calls are started before the first is awaited, and each sends its own index, so a
// mixed-up reply shows: call 7 must get {"i":7}.
TEST_F(CoreClientCalls, ManyConcurrentCallsEachGetTheirOwnReply) {
    auto client = makeClient();
    std::vector<std::shared_ptr<CallOutcome>> outcomes;
    for (int i = 0; i < 300; ++i)
        outcomes.push_back(start(client->call("test.many", {{"i", i}})));
    // ASSERT stops at the first mismatch, which keeps one fault from being reported up to 300
    // times.
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(finish(outcomes[size_t(i)]).result, QByteArray(R"({"i":)") + QByteArray::number(i) + "}");
}

} // namespace
