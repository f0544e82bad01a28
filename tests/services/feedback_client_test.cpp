// The feedback client against a local HTTPS receiver: what it sends, and how each kind of reply ends.
#include "https_server_fixture.h"
#include "services/feedback/feedback_client.h"
#include "services/feedback/feedback_error.h"
#include "test_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

using kelm::FeedbackClient;
using kelm::FeedbackError;
using kelm::FeedbackSubmission;
using kelm::test::HttpRequest;
using kelm::test::HttpResponse;

FeedbackSubmission sample() {
    FeedbackSubmission submission;
    submission.submissionId = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
    submission.appId = QStringLiteral("corvanta-kelm");
    submission.appVersion = QStringLiteral("1.2.0");
    submission.appBuild = QStringLiteral("42");
    submission.platform = QStringLiteral("linux");
    submission.osVersion = QStringLiteral("6.1.0");
    submission.category = kelm::FeedbackCategory::Bug;
    submission.message = QStringLiteral("The roadmap forgets my zoom.");
    return submission;
}

QByteArray receipt(const QString &id) {
    return QJsonDocument(QJsonObject{{QStringLiteral("submissionId"), id}}).toJson(QJsonDocument::Compact);
}

// Empty when the submission was delivered, else the error.
std::optional<FeedbackError> outcome(FeedbackClient &client, const FeedbackSubmission &submission) {
    try {
        kelm::test::await(client.submit(submission));
    } catch (const FeedbackError &error) {
        return error;
    }
    return std::nullopt;
}

class FeedbackClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!server.start())
            GTEST_SKIP() << server.error().toStdString();
    }

    FeedbackClient client() const {
        FeedbackClient::Options options;
        options.caCertificates = {server.authority()};
        return FeedbackClient(server.url(QStringLiteral("/v1/feedback")), options);
    }

    kelm::test::HttpsServer server;
};

TEST_F(FeedbackClientTest, PostsTheRecordAndAcceptsItsEchoedIdentifier) {
    server.setHandler([](const HttpRequest &request) {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        return HttpResponse{200, {}, receipt(body.value(QStringLiteral("submissionId")).toString())};
    });
    FeedbackClient feedback = client();
    EXPECT_EQ(outcome(feedback, sample()), std::nullopt);

    ASSERT_EQ(server.requests().size(), 1);
    const HttpRequest &request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/feedback");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(request.header("accept"), "application/json");
    EXPECT_TRUE(request.header("cookie").isEmpty());
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    EXPECT_EQ(kelm::FeedbackSubmission::fromJson(body), sample());
    EXPECT_FALSE(body.contains(QStringLiteral("replyEmail"))) << "no key rather than null";
    EXPECT_EQ(body.value(QStringLiteral("category")).toString(), QStringLiteral("bug"));
    EXPECT_EQ(body.value(QStringLiteral("schemaVersion")).toInt(), 1);
}

TEST_F(FeedbackClientTest, EachReplyEndsAsDeliveryOrTheFailureItsStatusAndBodyMean) {
    const QString id = sample().submissionId;
    const QByteArray good = receipt(id);
    const auto padded = [&](qsizetype size) { return good + QByteArray(size - good.size(), ' '); };
    using Kind = FeedbackError::Kind;
    struct Case {
        const char *name;
        HttpResponse response;
        std::optional<Kind> kind;
        qint64 seconds = 0;
    };
    const QList<Case> cases{
        {"receipt", {200, {}, good}, std::nullopt},
        {"extra keys", {200, {}, R"({"submissionId":")" + id.toUtf8() + R"(","queued":true})"}, std::nullopt},
        {"exactly 4096 bytes", {200, {}, padded(4096)}, std::nullopt},
        {"4097 bytes", {200, {}, padded(4097)}, Kind::InvalidResponse},
        {"id in lower case", {200, {}, receipt(id.toLower())}, Kind::InvalidResponse},
        {"another id", {200, {}, receipt(QStringLiteral("X"))}, Kind::InvalidResponse},
        {"no key", {200, {}, "{}"}, Kind::InvalidResponse},
        {"empty body", {200, {}, {}}, Kind::InvalidResponse},
        {"not JSON", {200, {}, "thanks!"}, Kind::InvalidResponse},
        {"400", {400, {}, good}, Kind::InvalidInput},
        {"413", {413, {}, {}}, Kind::InvalidInput},
        {"201", {201, {}, good}, Kind::Unavailable},
        {"204", {204, {}, {}}, Kind::Unavailable},
        {"500", {500, {}, good}, Kind::Unavailable},
        {"302 is not followed", {302, {{"Location", "/v1/feedback"}}, {}}, Kind::Unavailable},
        {"429 with 120", {429, {{"Retry-After", "120"}}, {}}, Kind::RateLimited, 120},
        {"429 with +5", {429, {{"Retry-After", "+5"}}, {}}, Kind::RateLimited, 5},
        {"429 with -3", {429, {{"Retry-After", "-3"}}, {}}, Kind::RateLimited, -3},
        {"429 with 0", {429, {{"Retry-After", "0"}}, {}}, Kind::RateLimited, 0},
        {"429 with a date",
         {429, {{"Retry-After", "Wed, 21 Oct 2026 07:28:00 GMT"}}, {}},
         Kind::RateLimited,
         60},
        {"429 with a word", {429, {{"Retry-After", "soon"}}, {}}, Kind::RateLimited, 60},
        {"429 without the header", {429, {}, {}}, Kind::RateLimited, 60},
    };
    for (const Case &c : cases) {
        server.setHandler([&](const HttpRequest &) { return c.response; });
        FeedbackClient feedback = client();
        const std::optional<FeedbackError> error = outcome(feedback, sample());
        if (!c.kind) {
            EXPECT_EQ(error, std::nullopt) << c.name;
            continue;
        }
        ASSERT_TRUE(error.has_value()) << c.name;
        EXPECT_EQ(error->kind(), *c.kind) << c.name;
        if (c.kind == Kind::RateLimited) {
            EXPECT_EQ(error->seconds(), c.seconds) << c.name;
        }
    }
}

TEST_F(FeedbackClientTest, RefusesUnsafeEndpointsBeforeSendingAnything) {
    server.setHandler([&](const HttpRequest &) {
        return HttpResponse{200, {}, receipt(sample().submissionId)};
    });
    const QString port = QString::number(server.port());
    for (const QString &endpoint : {QStringLiteral("http://127.0.0.1:%1/v1/feedback").arg(port),
                                    QStringLiteral("HTTPS://127.0.0.1:%1/v1/feedback").arg(port),
                                    QStringLiteral("https://owner@127.0.0.1:%1/v1/feedback").arg(port),
                                    QStringLiteral("https://owner:secret@127.0.0.1:%1/v1/feedback").arg(port),
                                    QStringLiteral("https:///v1/feedback")}) {
        FeedbackClient::Options options;
        options.caCertificates = {server.authority()};
        FeedbackClient feedback(endpoint, options);
        const std::optional<FeedbackError> error = outcome(feedback, sample());
        ASSERT_TRUE(error.has_value()) << endpoint.toStdString();
        EXPECT_EQ(error->kind(), FeedbackError::Kind::Unavailable) << endpoint.toStdString();
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(FeedbackClientTest, AnUntrustedCertificateOrNoReceiverIsUnavailable) {
    server.setHandler([&](const HttpRequest &) {
        return HttpResponse{200, {}, receipt(sample().submissionId)};
    });
    FeedbackClient untrusting(server.url(QStringLiteral("/v1/feedback")));
    std::optional<FeedbackError> error = outcome(untrusting, sample());
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), FeedbackError::Kind::Unavailable);

    // A port that was just free: nothing listens there.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    FeedbackClient nobody(QStringLiteral("https://127.0.0.1:%1/v1/feedback").arg(port));
    error = outcome(nobody, sample());
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), FeedbackError::Kind::Unavailable);
    EXPECT_EQ(
        error->description(),
        QString::fromUtf8("We couldn\u2019t confirm your feedback was submitted. Your message is still here; "
                          "you can try again or copy it."));
}

TEST(FeedbackRetryAfter, ParsesOnlySignedDecimalIntegers) {
    const QList<std::pair<QByteArray, std::optional<qint64>>> cases{
        {"120", 120},
        {"+5", 5},
        {"-3", -3},
        {"0", 0},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"9223372036854775808", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"+", std::nullopt},
        {"1.5", std::nullopt},
        {"Wed, 21 Oct 2026 07:28:00 GMT", std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(FeedbackClient::parseRetryAfter(text), expected) << text.constData();
}

TEST(FeedbackEndpoint, ComesFromTheBuildsInfoElseTheMakersService) {
    EXPECT_EQ(FeedbackClient::endpointFrom({}), FeedbackClient::makersEndpoint());
    EXPECT_TRUE(FeedbackClient::makersEndpoint().endsWith(QStringLiteral("/v1/feedback")));
    EXPECT_TRUE(FeedbackClient::acceptableEndpoint(FeedbackClient::makersEndpoint()));
    const QString local = QStringLiteral("https://127.0.0.1:8443/v1/feedback");
    EXPECT_EQ(FeedbackClient::endpointFrom({{QStringLiteral("KelmFeedbackEndpoint"), local}}), local);
    EXPECT_EQ(FeedbackClient::endpointFrom({{QStringLiteral("KelmFeedbackEndpoint"), 7}}),
              FeedbackClient::makersEndpoint());
}

TEST(FeedbackSubmissionRecord, RoundTripsAndRequiresEveryFieldButTheReplyAddress) {
    FeedbackSubmission withEmail = sample();
    withEmail.replyEmail = QStringLiteral("owner@example.com");
    EXPECT_EQ(FeedbackSubmission::fromJson(withEmail.toJson()), withEmail);
    EXPECT_EQ(FeedbackSubmission::fromJson(sample().toJson()), sample());
    for (const char *key : {"schemaVersion", "submissionId", "appId", "appVersion", "appBuild", "platform",
                            "osVersion", "category", "message"}) {
        QJsonObject object = sample().toJson();
        object.remove(QLatin1String(key));
        EXPECT_EQ(FeedbackSubmission::fromJson(object), std::nullopt) << key;
    }
    QJsonObject unknown = sample().toJson();
    unknown.insert(QStringLiteral("category"), QStringLiteral("Bug"));
    EXPECT_EQ(FeedbackSubmission::fromJson(unknown), std::nullopt) << "raw values are compared exactly";
}

} // namespace
