#include "core_client_fixture.h"

#include <QThread>

#include <atomic>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

const QString kRequestId = QStringLiteral("9B2F4C1E-7A53-4D8B-A6E0-1C2D3E4F5A6B");
const QString kReference = QStringLiteral("3f0c9e7a-1b2d-4c5e-8f90-a1b2c3d4e5f6");

// Has the fake core ask for a credential and report what came back.
QJsonObject askFor(const QString &requestId, const QString &reference, int waitMs = 5000) {
    return actions(
        {QJsonObject{{"credential", QJsonObject{{"requestId", requestId}, {"reference", reference}}},
                     {"waitMs", waitMs}}});
}

using CoreClientCredentials = FakeCoreTest;

struct AnswerCase {
    const char *name;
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
        EXPECT_TRUE(reply.contains("token")) << c.name;
        EXPECT_EQ(reply.value("token"), c.token) << c.name;
        EXPECT_EQ(tokens->loads(), QStringList{kReference}) << c.name;
    }
}

TEST_F(CoreClientCredentials, ReferenceIsPassedOnUnchanged) {
    const QString upper = kReference.toUpper();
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
        const CallOutcome done =
            finish(client->call("test.credential", askFor(c.requestId, c.reference, 600)));
        ASSERT_TRUE(done.result) << c.name;
        EXPECT_FALSE(parseJson(*done.result).toObject().value("answered").toBool()) << c.name;
    }
    EXPECT_TRUE(tokens->loads().isEmpty());
}

TEST_F(CoreClientCredentials, SeveralRequestsAtOnceEachGetTheirAnswer) {
    auto client = makeClient();
    std::vector<std::pair<QString, std::shared_ptr<CallOutcome>>> asked;
    for (int i = 0; i < 8; ++i) {
        const QString requestId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString reference = QUuid::createUuid().toString(QUuid::WithoutBraces);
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
    std::optional<QString> load(const QString &) override {
        started = true;
        QThread::msleep(400);
        finished = true;
        return QStringLiteral("late");
    }
    std::atomic<bool> started = false;
    std::atomic<bool> finished = false;
};

TEST_F(CoreClientCredentials, NoAnswerOnceTheClientIsGone) {
    auto slow = std::make_shared<SlowTokenStore>();
    CoreClientOptions options;
    options.tokenStore = slow;
    auto client = std::make_unique<CoreClient>(nodePath(), fakeCorePath(), dataDir.path(), options);
    auto asked = start(client->call("test.credential", askFor(kRequestId, kReference)));
    ASSERT_TRUE(spinUntil([&] { return slow->started.load(); }));
    client.reset();
    EXPECT_TRUE(finish(asked).finished);
    EXPECT_TRUE(spinUntil([&] { return slow->finished.load(); }));
    spinFor(200ms); // the answer would be posted now, to nobody
}

} // namespace
