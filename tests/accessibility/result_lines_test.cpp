// The result of an action and the message of a failure are heard, not only shown: a screen reader speaks no
// label whose text changes, so every such line is read as an alert and announces its text as it shows.
// The source lint's announced-lines rule finds the lines by what they are called and refuses a plain label.
#include "accessible_events.h"
#include "test_support.h"
#include "ui/text/announced_label.h"
#include "ui/text/inline_error.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;

namespace {

// The alerts heard for `object`, by their text.
QStringList heardFrom(const AccessibleEventLog &log, const QObject *object) {
    QStringList heard;
    for (const AccessibleEventLog::Seen &seen : log.alerts())
        if (seen.object == object)
            heard.append(seen.reading);
    return heard;
}

} // namespace

TEST(ResultLinesTest, ALineAnnouncesEachNewTextItShowsThroughItsWindow) {
    AccessibleEventLog log;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *line = new ui::AnnouncedLabel(&window);
    auto *error = new InlineError(&window);
    layout->addWidget(line);
    layout->addWidget(error);
    line->hide();
    window.show();
    ASSERT_TRUE(spinUntil([&] { return window.isVisible(); }));
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(line);
    ASSERT_TRUE(face);
    // Read as the label it is: what it says is said through its window's notification object.
    EXPECT_EQ(face->role(), QAccessible::StaticText);

    struct Step {
        const char *what;
        std::function<void()> act;
        QStringList heard;
    };
    const QString saved = QStringLiteral("\"Storage settings saved.\" kelm::ui::AnnouncedLabel");
    const std::vector<Step> steps = {
        {"a text set while hidden", [&] { line->setText(QStringLiteral("Storage settings saved.")); }, {}},
        {"shown with it", [&] { line->show(); }, {saved}},
        {"the same text set again", [&] { line->setText(QStringLiteral("Storage settings saved.")); }, {}},
        {"the text and the line set together",
         [&] {
             line->setText(QStringLiteral("Saving…"));
             line->setText(QStringLiteral("Storage settings saved."));
         },
         {}},
        {"emptied", [&] { line->clear(); }, {}},
        {"the text again after it was empty",
         [&] { line->setText(QStringLiteral("Storage settings saved.")); },
         {saved}},
        {"hidden and shown again",
         [&] {
             line->hide();
             EXPECT_TRUE(spinPastPosted()) << "the announcement handed on never ran";
             line->show();
         },
         {saved}},
        // Code that holds the line as the label it is (a layout's, a finder's) sets it without this type.
        {"a text set through a plain label pointer",
         [&] { static_cast<QLabel *>(line)->setText(QStringLiteral("Cleanup finished.")); },
         {QStringLiteral("\"Cleanup finished.\" kelm::ui::AnnouncedLabel")}},
        {"emptied through it", [&] { static_cast<QLabel *>(line)->clear(); }, {}},
        {"the same text again through it",
         [&] { static_cast<QLabel *>(line)->setText(QStringLiteral("Cleanup finished.")); },
         {QStringLiteral("\"Cleanup finished.\" kelm::ui::AnnouncedLabel")}},
    };
    for (const Step &step : steps) {
        log.clear();
        step.act();
        ASSERT_TRUE(spinPastPosted()) << "the announcement handed on never ran";
        EXPECT_EQ(heardFrom(log, line), step.heard) << step.what;
    }

    // A window read as it opens: the lines it opens with are no news; one that appears later in it is.
    {
        QWidget sheet;
        auto *status = new ui::AnnouncedLabel(QStringLiteral("Signed in as ada@example.com"), &sheet);
        auto *later = new ui::AnnouncedLabel(QStringLiteral("Connected."), &sheet);
        later->hide();
        auto *sheetLayout = new QVBoxLayout(&sheet);
        sheetLayout->addWidget(status);
        sheetLayout->addWidget(later);
        log.clear();
        sheet.show();
        ASSERT_TRUE(spinPastPosted()) << "the announcement handed on never ran";
        EXPECT_TRUE(heardFrom(log, status).isEmpty()) << "a status line was heard as its window opened";
        sheet.hide();
        ASSERT_TRUE(spinPastPosted()) << "the announcement handed on never ran";
        log.clear();
        sheet.show();
        ASSERT_TRUE(spinPastPosted()) << "the announcement handed on never ran";
        EXPECT_TRUE(heardFrom(log, status).isEmpty()) << "a status line was heard as its window opened again";
        later->show();
        ASSERT_TRUE(spinPastPosted()) << "the announcement handed on never ran";
        EXPECT_EQ(heardFrom(log, later).size(), 1) << "a line that appeared in an open window was not heard";
        status->setText(QStringLiteral("Signed out"));
        ASSERT_TRUE(spinPastPosted()) << "the announcement handed on never ran";
        EXPECT_EQ(heardFrom(log, status).size(), 1)
            << "a status that changed in an open window was not heard";
    }

    // An inline error announces its message, and nothing when it only shows its symbol.
    log.clear();
    error->setText(QString());
    ASSERT_TRUE(spinPastPosted()) << "the announcement handed on never ran";
    EXPECT_TRUE(log.alerts().isEmpty()) << "an empty error was announced";
    const QString unavailable = QStringLiteral(
        "Notifications are unavailable on this desktop. Start its notification service, then try again.");
    error->setText(unavailable);
    ASSERT_TRUE(spinPastPosted()) << "the announcement handed on never ran";
    ASSERT_EQ(log.alerts().size(), 1) << "the inline error was not heard";
    EXPECT_TRUE(log.alerts().first().reading.contains(unavailable))
        << log.alerts().first().reading.toStdString();
}
