/*
 * Follows a credential request the other way round: the core asks, the client reads its token
 * store and writes the answer back. Each test sends a "test.credential" call that makes the fake
 * core ask, and the call's result tells whether an answer came and what was in it. FakeTokenStore
 * records the references it was asked for, while two further stores stretch the read, one by a
 * timer and one until the test answers, to show what happens meanwhile. A store has to be in the
 * options before the client is built.
 */
#include "core_client_fixture.h"
#include "platform/background_pool.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <atomic>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

// One id is in upper case and the other in lower case, so a change of case on the way would show
// in the comparisons.
const QString kRequestId = QStringLiteral("9B2F4C1E-7A53-4D8B-A6E0-1C2D3E4F5A6B");
const QString kReference = QStringLiteral("3f0c9e7a-1b2d-4c5e-8f90-a1b2c3d4e5f6");

// Has the fake core ask for a credential and report what came back.
QJsonObject askFor(const QString &requestId, const QString &reference, int waitMs = 5000) {
    // waitMs goes to the fake core along with the request. The test that expects no answer gives a
    // short one, the test that holds the answer back a long one.
    return actions(
        {QJsonObject{{"credential", QJsonObject{{"requestId", requestId}, {"reference", reference}}},
                     {"waitMs", waitMs}}});
}

using CoreClientCredentials = FakeCoreTest;

struct AnswerCase {
    const char *name;
    // With nullopt nothing is put into the store.
    std::optional<QString> stored;
    bool storeFails;
    QJsonValue token;
};

TEST_F(CoreClientCredentials, AnswersWithTheStoredTokenOrNull) {
    const AnswerCase cases[] = {
        {"StoredToken", QStringLiteral("tok-\u00e9\u2019-1"), false, QStringLiteral("tok-\u00e9\u2019-1")},
        {"NothingStored", std::nullopt, false, QJsonValue::Null},
        {"StoreFails", QStringLiteral("never read"), true, QJsonValue::Null},
    };
    for (const AnswerCase &c : cases) {
        // A new store for each case, put in place before makeClient() hands it to the client.
        // Otherwise tokens and recorded loads of the case before would carry over.
        tokens = std::make_shared<FakeTokenStore>();
        if (c.stored)
            tokens->put(kReference, *c.stored);
        tokens->setFailing(c.storeFails);
        auto client = makeClient();
        const CallOutcome done = finish(client->call("test.credential", askFor(kRequestId, kReference)));
        ASSERT_TRUE(done.result) << c.name << ": " << done.error.toStdString();
        const QJsonObject result = parseJson(*done.result).toObject();
        EXPECT_TRUE(result.value("answered").toBool()) << c.name;
        const QJsonObject reply = result.value("reply").toObject();
        EXPECT_EQ(reply.value("requestId").toString(), kRequestId) << c.name;
        // Having no token is said with an explicit null; the key is never simply left out.
        EXPECT_TRUE(reply.contains("token")) << c.name;
        EXPECT_EQ(reply.value("token"), c.token) << c.name;
        EXPECT_EQ(tokens->loads(), QStringList{kReference}) << c.name;
    }
}

TEST_F(CoreClientCredentials, ReferenceIsPassedOnUnchanged) {
    const QString upper = kReference.toUpper();
    // The store's lookup is case-sensitive and holds only the upper-case spelling, so a client
    // that normalised the reference would get null back.
    tokens->put(upper, "upper");
    auto client = makeClient();
    const CallOutcome done = finish(client->call("test.credential", askFor(kRequestId.toLower(), upper)));
    ASSERT_TRUE(done.result);
    const QJsonObject reply = parseJson(*done.result).toObject().value("reply").toObject();
    EXPECT_EQ(reply.value("requestId").toString(), kRequestId.toLower());
    EXPECT_EQ(reply.value("token").toString(), QStringLiteral("upper"));
    EXPECT_EQ(tokens->loads(), QStringList{upper});
}

struct IgnoredCase {
    const char *name;
    QString requestId;
    QString reference;
};

TEST_F(CoreClientCredentials, RequestsThatAreNotUuidsGoUnanswered) {
    tokens->put(kReference, "secret");
    const IgnoredCase cases[] = {
        {"ReferenceNotAUuid", kRequestId, "token-1"},
        {"ReferenceInBraces", kRequestId, "{" + kReference + "}"},
        {"ReferenceWithoutHyphens", kRequestId, QString(kReference).remove('-')},
        {"RequestIdNotAUuid", "request-1", kReference},
    };
    auto client = makeClient();
    for (const IgnoredCase &c : cases) {
        // No answer is expected, so the fake core is given 600 ms instead of the usual 5000 to
        // keep the four cases short.
        const CallOutcome done =
            finish(client->call("test.credential", askFor(c.requestId, c.reference, 600)));
        ASSERT_TRUE(done.result) << c.name;
        EXPECT_FALSE(parseJson(*done.result).toObject().value("answered").toBool()) << c.name;
    }
    // Covers the last case too, where the reference itself is well formed: a bad request id alone
    // is enough to keep the store from being read.
    EXPECT_TRUE(tokens->loads().isEmpty());
}

TEST_F(CoreClientCredentials, SeveralRequestsAtOnceEachGetTheirAnswer) {
    auto client = makeClient();
    std::vector<std::pair<QString, std::shared_ptr<CallOutcome>>> asked;
    for (int i = 0; i < 8; ++i) {
        const QString requestId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString reference = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // Each request has a token of its own, so an answer that went to the wrong request would
        // show as a different number.
        tokens->put(reference, QStringLiteral("token-%1").arg(i));
        asked.emplace_back(QStringLiteral("token-%1").arg(i),
                           start(client->call("test.credential", askFor(requestId, reference))));
    }
    for (const auto &[token, outcome] : asked) {
        const CallOutcome done = finish(outcome);
        ASSERT_TRUE(done.result);
        EXPECT_EQ(parseJson(*done.result).toObject().value("reply").toObject().value("token").toString(),
                  token);
    }
}

// A store that takes its time, to let the client go away meanwhile.
class SlowTokenStore final : public IntegrationTokenStore {
public:
    // The timer suspends the read without blocking its thread. `started` tells the test that the
    // read is under way, `finished` that it ran to its end even though the client had gone.
    QCoro::Task<std::optional<QString>> read(QString) override {
        started = true;
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(400ms);
        co_await timer;
        finished = true;
        co_return QStringLiteral("late");
    }
    std::atomic<bool> started = false;
    std::atomic<bool> finished = false;
};

// A store that answers when the test says so, as the keychain does after an unlock prompt.
class HeldTokenStore final : public IntegrationTokenStore {
public:
    // Marked as started from the beginning, since QFuture relies on that mark to tell a
    // computation that is still running.
    HeldTokenStore() { m_answer.start(); }

    QCoro::Task<std::optional<QString>> read(QString) override {
        readOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        started = true;
        QFuture<QString> answer = m_answer.future();
        const QString token = co_await answer;
        co_return token;
    }
    void answer(const QString &token) {
        // The result has to be there before finish(), which wakes the waiting read. A finished
        // promise takes no further result, so a store answers once.
        m_answer.addResult(token);
        m_answer.finish();
    }

    bool started = false;
    bool readOnMainThread = false;

private:
    QPromise<QString> m_answer;
};

// Waiting for the store holds no thread: the worker pool, where replies are decoded, stays free.
TEST_F(CoreClientCredentials, AWaitingReadHoldsNoThread) {
    auto held = std::make_shared<HeldTokenStore>();
    CoreClientOptions options;
    options.tokenStore = held;
    auto client = std::make_unique<CoreClient>(nodePath(), fakeCorePath(), dataDir.path(), options);
    auto asked = start(client->call("test.credential", askFor(kRequestId, kReference, 10000)));
    ASSERT_TRUE(spinUntil([&] { return held->started; }));
    EXPECT_TRUE(held->readOnMainThread);

    QThreadPool *pool = &backgroundPool();
    const int maxThreads = pool->maxThreadCount();
    // With a single thread allowed, a read that blocked a worker would be counted as active and
    // would keep the job below from running at all. That the job ends within two seconds shows the
    // thread is free.
    pool->setMaxThreadCount(1);
    EXPECT_EQ(pool->activeThreadCount(), 0);
    QFuture<int> decoding = QtConcurrent::run(pool, [] { return 7; });
    EXPECT_TRUE(spinUntil([&] { return decoding.isFinished(); }, 2s));
    // The pool is not the test's own, so its limit is put back before the next ASSERT, which could
    // leave the test early.
    pool->setMaxThreadCount(maxThreads);

    held->answer(QStringLiteral("after the prompt"));
    const CallOutcome done = finish(asked);
    ASSERT_TRUE(done.result) << done.error.toStdString();
    EXPECT_EQ(parseJson(*done.result).toObject().value("reply").toObject().value("token").toString(),
              QStringLiteral("after the prompt"));
}

TEST_F(CoreClientCredentials, NoAnswerOnceTheClientIsGone) {
    auto slow = std::make_shared<SlowTokenStore>();
    CoreClientOptions options;
    options.tokenStore = slow;
    auto client = std::make_unique<CoreClient>(nodePath(), fakeCorePath(), dataDir.path(), options);
    auto asked = start(client->call("test.credential", askFor(kRequestId, kReference)));
    ASSERT_TRUE(spinUntil([&] { return slow->started.load(); }));
    // The read has started and sleeps for 400 ms, so the client goes away in the middle of it. The
    // test's own pointer keeps the store, and with it the flags, alive.
    client.reset();
    EXPECT_TRUE(finish(asked).finished);
    EXPECT_TRUE(spinUntil([&] { return slow->finished.load(); }));
    // The answer is handed on as the read ends, to nobody.
    EXPECT_TRUE(spinPastPosted()) << "what the read's end posted never ran";
}

} // namespace
