// The feedback sheet over a real model with a double for the service: counter, status line, buttons that
// follow the clock, discarding and sending.
#include "platform/awaitable_event.h"
#include "services/feedback/feedback_error.h"
#include "services/feedback/feedback_model.h"
#include "services/feedback/views/feedback_sheet.h"
#include "test_support.h"
#include "ui/sheets/busy_area.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using kelm::FeedbackModel;
using kelm::FeedbackSheet;

// Counts a submission first, then parks it while hold is set, then either throws the stored
// failure or completes as a success. The tests steer it through its public fields, so a field has
// to be set before the click that sends.
class Service : public kelm::FeedbackSubmitting {
public:
    QCoro::Task<void> submit(kelm::FeedbackSubmission) override {
        ++sent;
        if (hold) {
            const bool released = co_await release.wait();
            // The result is dropped on purpose: whatever wait() reports, the submission goes on to
            // the failure check.
            Q_UNUSED(released);
        }
        if (failure)
            std::rethrow_exception(failure);
    }
    int sent = 0;
    bool hold = false;
    // Null means success. Once set it stays, so later submissions fail with the same error until a
    // test clears it.
    std::exception_ptr failure;
    kelm::AwaitableEvent release;
};

// Matches the exact label among all descendants, hidden ones included, which is why tests can ask
// whether the found button is visible. It gives null when no button has the text; callers use the
// result at once, so the label must exist in the sheet's present state.
QPushButton *button(QWidget &sheet, const QString &text) {
    for (QPushButton *candidate : sheet.findChildren<QPushButton *>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

class FeedbackSheetTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared: the clock value, the service, the model
    // and then the sheet, and they are destroyed in reverse, so the sheet goes before the model it
    // was given. The sheet is shown here because a child widget reports isVisible() as false until
    // its window is shown.
    FeedbackSheetTest()
        : service(std::make_shared<Service>())
        , model(kelm::FeedbackApp{"corvanta-kelm", "Corvanta Kelm", "1.2.0", "42", "6.1.0"}, service,
                [this] { return now; })
        , sheet(model) {
        sheet.show();
    }

    QString counter() const { return sheet.findChild<QLabel *>("feedbackCounter")->text(); }
    QLabel *status() const { return sheet.findChild<QLabel *>("feedbackStatus"); }
    QPushButton *send() const { return sheet.findChild<QPushButton *>("feedbackSend"); }

    // Waits for the sheet's next tick, which reads the clock again.
    void nextTick() {
        // The tick is known only by being an active direct child timer of 1000 ms, so a change of
        // the interval in the sheet has to be followed here.
        QTimer *tick = nullptr;
        for (QTimer *timer : sheet.findChildren<QTimer *>(Qt::FindDirectChildrenOnly))
            if (timer->isActive() && timer->interval() == 1000)
                tick = timer;
        ASSERT_TRUE(tick) << "the sheet has no running tick";
        // This is a real wait of about a second. It runs the event loop, so the sheet has handled
        // the same timeout by the time it returns.
        QSignalSpy ticked(tick, &QTimer::timeout);
        ASSERT_TRUE(ticked.wait(5000)) << "the sheet's tick never came";
    }

    // The model asks for this value through the lambda on each reading, so assigning to it moves
    // the model's time without any waiting.
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    std::shared_ptr<Service> service;
    FeedbackModel model;
    FeedbackSheet sheet;
};

TEST_F(FeedbackSheetTest, AnEmptyFormOffersNothingButADisabledSend) {
    EXPECT_EQ(counter(), QStringLiteral("0 / 4,000"));
    EXPECT_FALSE(button(sheet, "Copy message")->isVisible());
    EXPECT_FALSE(button(sheet, QString::fromUtf8("Discard\u2026"))->isVisible());
    EXPECT_FALSE(status()->isVisible());
    EXPECT_EQ(send()->text(), QStringLiteral("Send feedback"));
    EXPECT_FALSE(send()->isEnabled());
    // Some platforms give no widget the focus in a test run, so a null focus widget is accepted
    // too.
    EXPECT_TRUE(sheet.findChild<QPlainTextEdit *>("feedbackMessage")->hasFocus() ||
                QApplication::focusWidget() == nullptr);

    model.setReplyEmail("owner@example.com");
    EXPECT_FALSE(button(sheet, QString::fromUtf8("Discard\u2026"))->isVisible())
        << "an address alone is no draft";
}

TEST_F(FeedbackSheetTest, TheCounterAndStatusFollowTheMessage) {
    // Blanks count towards the length, giving 3, but they do not make a message, so the status
    // line still asks for one.
    sheet.findChild<QPlainTextEdit *>("feedbackMessage")->setPlainText("   ");
    EXPECT_EQ(model.message(), QStringLiteral("   "));
    EXPECT_EQ(counter(), QStringLiteral("3 / 4,000"));
    EXPECT_TRUE(status()->isVisible());
    EXPECT_EQ(status()->text(), QStringLiteral("Write a message to send feedback."));
    EXPECT_TRUE(button(sheet, "Copy message")->isVisible());

    model.setMessage(QString(4001, 'a'));
    EXPECT_EQ(counter(), QStringLiteral("4001 / 4,000"));
    EXPECT_EQ(status()->text(), QStringLiteral("Please keep your message to 4,000 characters."));
    EXPECT_FALSE(send()->isEnabled());
    // The two code points form one flag. 3998 letters plus 2 code points make 4000, which is just
    // allowed; counting UTF-16 units would give 4002 and counting visible characters 3999.
    model.setMessage(QString(3998, 'a') + QString::fromUtf8("\U0001F1E9\U0001F1EA"));
    EXPECT_EQ(counter(), QStringLiteral("4000 / 4,000"));
    EXPECT_TRUE(send()->isEnabled());

    // The copy keeps the leading and trailing blanks, so the clipboard gets the raw message and
    // not a trimmed one.
    model.setMessage("  keep my blanks  ");
    button(sheet, "Copy message")->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("  keep my blanks  "));

    auto *category = sheet.findChild<QComboBox *>("feedbackCategory");
    EXPECT_FALSE(sheet.findChild<QWidget *>("securityNote")->isVisible());
    category->setCurrentIndex(3);
    // Qt emits activated only for a person's choice and not for setCurrentIndex, so the test emits
    // it itself.
    emit category->activated(3);
    EXPECT_EQ(model.category(), kelm::FeedbackCategory::Security);
    EXPECT_TRUE(sheet.findChild<QWidget *>("securityNote")->isVisible());
}

TEST_F(FeedbackSheetTest, ARateLimitCountsDownOnTheSendButton) {
    model.setMessage("Hello");
    service->failure = std::make_exception_ptr(kelm::FeedbackError::rateLimited(12));
    send()->click();
    // The submission is a coroutine and may finish through the event loop, so the test spins until
    // the model has left its sending state.
    ASSERT_TRUE(kelm::test::spinUntil([&] { return !model.isSending(); }));
    EXPECT_EQ(send()->text(), QStringLiteral("Wait 12s"));
    EXPECT_EQ(status()->text(), kelm::FeedbackError::rateLimited(12).description()) << "the error wins";
    // One second of the 12 has passed, so 11 are left. The label changes only at the next tick,
    // when the clock is read again.
    now = now.addSecs(1);
    nextTick();
    EXPECT_EQ(send()->text(), QStringLiteral("Wait 11s"));
    // 1 + 11 seconds use up the whole wait. Sending is possible again at once because the failed
    // attempt left the message in the form.
    now = now.addSecs(11);
    nextTick();
    EXPECT_EQ(send()->text(), QStringLiteral("Send feedback"));
    EXPECT_TRUE(send()->isEnabled());
}

TEST_F(FeedbackSheetTest, NothingClosesOrEditsWhileSending) {
    model.setMessage("Hello");
    // Set before the click, so that the submission stays parked until release.notify() below and
    // the sheet can be examined in between.
    service->hold = true;
    send()->click();
    ASSERT_TRUE(model.isSending());
    EXPECT_TRUE(sheet.findChild<QWidget *>("feedbackProgress")->isVisible());
    // The sheet waits, keeping the keyboard, and refuses input.
    EXPECT_TRUE(send()->isEnabled() && kelm::ui::isBusy(send()));
    auto *message = sheet.findChild<QPlainTextEdit *>("feedbackMessage");
    EXPECT_TRUE(message->isEnabled() && kelm::ui::isBusy(message));
    EXPECT_TRUE(button(sheet, "Close")->isEnabled() && kelm::ui::isBusy(button(sheet, "Close")));
    // A rejection during the submission must leave the sheet open.
    sheet.reject();
    EXPECT_TRUE(sheet.isVisible());
    service->release.notify();
    ASSERT_TRUE(kelm::test::spinUntil([&] { return model.didSubmit(); }));
    EXPECT_TRUE(button(sheet, "Done")->isVisible());
    EXPECT_FALSE(send()->isVisible());
    button(sheet, "Done")->click();
    EXPECT_FALSE(sheet.isVisible());
}

TEST_F(FeedbackSheetTest, DiscardAsksFirstAndThenEmptiesTheForm) {
    model.setMessage("Draft");
    model.setReplyEmail("owner@example.com");
    button(sheet, QString::fromUtf8("Discard\u2026"))->click();
    ASSERT_TRUE(sheet.confirmingDiscard());
    auto *box = sheet.findChild<QMessageBox *>("discardConfirmation");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("Discard this feedback?"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("Your message and email address will be cleared."));
    // Cancel has to take the box down and leave the draft alone. The closing may need the event
    // loop, hence the spin.
    box->button(QMessageBox::Cancel)->click();
    EXPECT_TRUE(kelm::test::spinUntil([&] { return !sheet.confirmingDiscard(); }))
        << "Cancel left the discard confirmation up";
    EXPECT_EQ(model.message(), QStringLiteral("Draft"));

    button(sheet, QString::fromUtf8("Discard\u2026"))->click();
    // The box is looked up again because the pointer from the first round may no longer be valid.
    box = sheet.findChild<QMessageBox *>("discardConfirmation");
    ASSERT_TRUE(box);
    box->findChild<QPushButton *>("confirmDiscard")->click();
    // Checked without spinning: confirming has to clear both fields and close the sheet within the
    // click itself.
    EXPECT_TRUE(model.message().isEmpty());
    EXPECT_TRUE(model.replyEmail().isEmpty());
    EXPECT_FALSE(sheet.isVisible());
}

} // namespace
