// The feedback form's rules on an injected clock, with a double in place of the service.
#include "platform/awaitable_event.h"
#include "services/feedback/feedback_error.h"
#include "services/feedback/feedback_model.h"
#include "test_support.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using kelm::FeedbackError;
using kelm::FeedbackModel;
using kelm::FeedbackSubmission;

class FakeService : public kelm::FeedbackSubmitting {
public:
    QCoro::Task<void> submit(FeedbackSubmission submission) override {
        sent.append(submission);
        if (hold) {
            const bool released = co_await release.wait();
            Q_UNUSED(released);
        }
        if (failure)
            std::rethrow_exception(failure);
    }

    QList<FeedbackSubmission> sent;
    std::exception_ptr failure;
    bool hold = false;
    kelm::AwaitableEvent release;
};

class FeedbackModelTest : public ::testing::Test {
protected:
    FeedbackModelTest()
        : service(std::make_shared<FakeService>())
        , model(kelm::FeedbackApp{QStringLiteral("corvanta-kelm"), QStringLiteral("Corvanta Kelm"),
                                  QStringLiteral("1.2.0"), QStringLiteral("42"), QStringLiteral("6.1.0")},
                service, [this] { return now; }) {}

    void fail(const FeedbackError &error) { service->failure = std::make_exception_ptr(error); }

    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    std::shared_ptr<FakeService> service;
    FeedbackModel model;
};

TEST_F(FeedbackModelTest, ValidationNamesTheFirstBrokenRule) {
    const QString write = QStringLiteral("Write a message to send feedback.");
    const QString tooLong = QStringLiteral("Please keep your message to 4,000 characters.");
    const QString email = QStringLiteral("Enter a valid email address or leave it blank.");
    const QString flag = QString::fromUtf8("\U0001F1E9\U0001F1EA"); // two scalars, one character
    struct Case {
        QString message;
        QString reply;
        std::optional<QString> expected;
    };
    const QList<Case> cases{
        {QString(), QString(), write},
        {QStringLiteral(" \n\t "), QString(), write},
        {QString(4000, QLatin1Char('a')), QString(), std::nullopt},
        {QString(4001, QLatin1Char('a')), QString(), tooLong},
        {QString(3998, QLatin1Char('a')) + flag, QString(), std::nullopt},
        {QString(3999, QLatin1Char('a')) + flag, QString(), tooLong},
        {QStringLiteral("e") + QChar(0x0301) + QString(3999, QLatin1Char('a')), QString(), tooLong},
        {QStringLiteral("  hi") + QString(3997, QLatin1Char(' ')), QString(), tooLong},
        {QStringLiteral("hi"), QStringLiteral("  owner@example.com \n"), std::nullopt},
        {QStringLiteral("hi"), QStringLiteral("owner@localhost"), email},
        {QStringLiteral("hi"), QString::fromUtf8("ow\u00F1er@example.com"), email},
        {QStringLiteral("hi"), QStringLiteral("own er@example.com"), email},
        {QStringLiteral("hi"), QStringLiteral("a@") + QString(249, QLatin1Char('b')) + QStringLiteral(".com"),
         email},
        {QStringLiteral("hi"), QStringLiteral("a@") + QString(248, QLatin1Char('b')) + QStringLiteral(".com"),
         std::nullopt},
        {QStringLiteral("hi"), QStringLiteral("first.last+tag@sub-domain.example.org"), std::nullopt},
        {QStringLiteral("hi"), QStringLiteral("a..b@example.com"), email},
        {QStringLiteral("hi"), QStringLiteral("a@-example.com"), email},
        {QString(4001, QLatin1Char('a')), QStringLiteral("bad"), tooLong},
    };
    for (const Case &c : cases) {
        model.setMessage(c.message);
        model.setReplyEmail(c.reply);
        EXPECT_EQ(model.validationMessage(), c.expected)
            << c.message.left(20).toStdString() << " / " << c.reply.toStdString();
        EXPECT_EQ(model.canSubmit(), !c.expected.has_value());
    }
    EXPECT_EQ(model.messageLength(), 4001);
}

TEST_F(FeedbackModelTest, SendsTrimmedTextAndCoolsDownAfterASuccess) {
    model.setCategory(kelm::FeedbackCategory::Feature);
    model.setMessage(QStringLiteral("  Please add dark icons.\n"));
    model.setReplyEmail(QStringLiteral(" owner@example.com "));
    kelm::test::await(model.submit());

    ASSERT_EQ(service->sent.size(), 1);
    const FeedbackSubmission &sent = service->sent.first();
    EXPECT_EQ(sent.message, QStringLiteral("Please add dark icons."));
    EXPECT_EQ(sent.replyEmail, QStringLiteral("owner@example.com"));
    EXPECT_EQ(sent.category, kelm::FeedbackCategory::Feature);
    EXPECT_EQ(sent.platform, QStringLiteral("linux"));
    EXPECT_EQ(sent.appVersion, QStringLiteral("1.2.0"));
    EXPECT_EQ(sent.appBuild, QStringLiteral("42"));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
            .match(sent.submissionId)
            .hasMatch())
        << sent.submissionId.toStdString();

    EXPECT_TRUE(model.didSubmit());
    EXPECT_FALSE(model.isSending());
    EXPECT_TRUE(model.message().isEmpty());
    EXPECT_TRUE(model.replyEmail().isEmpty());
    EXPECT_EQ(model.category(), kelm::FeedbackCategory::General);
    EXPECT_EQ(model.remainingSeconds(), 30);

    // Before the form is shown again nothing can be sent, however long ago the success was.
    model.setMessage(QStringLiteral("Another thought"));
    now = now.addSecs(3600);
    EXPECT_FALSE(model.canSubmit());
    now = now.addSecs(-3600);
    model.beginPresentation();
    EXPECT_FALSE(model.didSubmit());
    EXPECT_FALSE(model.canSubmit()) << "the cool-down still runs";
    now = now.addMSecs(29800);
    EXPECT_EQ(model.remainingSeconds(), 1) << "0.2 s left reads 1";
    now = now.addMSecs(200);
    EXPECT_EQ(model.remainingSeconds(), 0);
    EXPECT_TRUE(model.canSubmit());
}

TEST_F(FeedbackModelTest, RateLimitsAreBoundedAndKeepTheForm) {
    const QList<std::pair<qint64, qint64>> cases{{0, 1}, {-3, 1}, {12, 12}, {1000, 300}};
    for (const auto &[asked, waited] : cases) {
        now = now.addSecs(1000);
        model.setMessage(QStringLiteral("Still here"));
        model.setReplyEmail(QStringLiteral("owner@example.com"));
        fail(FeedbackError::rateLimited(asked));
        kelm::test::await(model.submit());
        EXPECT_EQ(model.remainingSeconds(), waited) << asked;
        EXPECT_EQ(model.message(), QStringLiteral("Still here"));
        EXPECT_EQ(model.replyEmail(), QStringLiteral("owner@example.com"));
        EXPECT_EQ(model.errorMessage(), FeedbackError::rateLimited(asked).description());
        EXPECT_FALSE(model.canSubmit());
    }
    // Discarding empties the form but the wait goes on.
    model.discard();
    EXPECT_TRUE(model.message().isEmpty());
    EXPECT_EQ(model.errorMessage(), std::nullopt);
    EXPECT_EQ(model.remainingSeconds(), 300);
}

TEST_F(FeedbackModelTest, OtherFailuresShowTheirTextAndLeaveTheWaitAlone) {
    model.setMessage(QStringLiteral("Hello"));
    fail(FeedbackError::invalidResponse());
    kelm::test::await(model.submit());
    EXPECT_EQ(model.errorMessage(), FeedbackError::invalidResponse().description());
    EXPECT_EQ(model.retryAt(), std::nullopt);
    EXPECT_EQ(model.message(), QStringLiteral("Hello"));

    service->failure = std::make_exception_ptr(std::runtime_error("socket closed"));
    kelm::test::await(model.submit());
    EXPECT_EQ(model.errorMessage(), FeedbackError::unavailable().description());
    EXPECT_EQ(service->sent.size(), 2);
}

TEST_F(FeedbackModelTest, NothingChangesWhileASendRuns) {
    model.setMessage(QStringLiteral("Hold on"));
    service->hold = true;
    bool finished = false;
    auto running = [&]() -> QCoro::Task<void> {
        QCoro::Task<void> sending = model.submit();
        co_await std::move(sending);
        finished = true;
    };
    QCoro::Task<void> task = running();
    EXPECT_TRUE(model.isSending());
    EXPECT_FALSE(model.canSubmit());
    model.discard();
    EXPECT_EQ(model.message(), QStringLiteral("Hold on"));
    kelm::test::await(model.submit()); // refused at once
    EXPECT_EQ(service->sent.size(), 1);
    service->release.notify();
    EXPECT_TRUE(kelm::test::spinUntil([&] { return finished; })) << "the released send never finished";
    EXPECT_TRUE(model.didSubmit());
    kelm::test::await(std::move(task));
}

TEST_F(FeedbackModelTest, AnInvalidFormIsNeverSent) {
    model.setMessage(QStringLiteral("   "));
    kelm::test::await(model.submit());
    EXPECT_TRUE(service->sent.isEmpty());
    EXPECT_FALSE(model.isSending());
}

TEST(FeedbackApp, ReadsVersionAndBuildFromTheBundle) {
    const kelm::FeedbackApp app = kelm::FeedbackApp::make(
        QStringLiteral("corvanta-kelm"), QStringLiteral("Corvanta Kelm"),
        QJsonObject{{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.4.0")},
                    {QStringLiteral("CFBundleVersion"), 17}});
    EXPECT_EQ(app.version, QStringLiteral("1.4.0"));
    EXPECT_EQ(app.build, QStringLiteral("development")) << "a build that is not a string";
    EXPECT_EQ(kelm::FeedbackApp::make({}, {}, {}).version, QStringLiteral("development"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(app.osVersion).hasMatch());
}

} // namespace
