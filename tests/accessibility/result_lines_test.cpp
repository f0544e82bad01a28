// The result of an action and the message of a failure are heard, not only shown: a screen reader speaks no
// label whose text changes, so every such line is read as an alert and announces its text as it shows.
// The lines are found from the sources by what they are called; one that is a plain label fails here.
#include "accessible_events.h"
#include "test_support.h"
#include "ui/announced_label.h"
#include "ui/inline_error.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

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

TEST(ResultLinesTest, EveryResultLineAndInlineErrorOfTheSourcesIsAnnounced) {
    // Labels read with what they hold, not as the outcome of something the person did.
    const std::map<QString, QString> readInPlace{
        {"team/conversation/team_mermaid_view.h m_error",
         "a diagram that cannot be drawn, read with its message"},
        {"work/run_detail_pane.h m_stepOutcome", "a recorded step's outcome, read with the run"},
        {"work/run_detail.h m_status", "the run's status, read with the run"},
        {"work/run_detail.h m_statusIcon", "the symbol of the run's status"},
        {"work/work_step_tooltip.h m_status", "a step's status, in its tool tip"},
        {"ui/release_details.cpp status", "a build's status, read with the build"},
        {"projects/team_deliveries_sheet.h m_status", "a delivery's status, read with the delivery"},
        {"team/conversation/team_message_view.cpp status", "a message's status, read with the message"},
        {"team/conversation/team_chat_header.h m_statusText", "the member's state, read in the header"},
        {"shell/sidebar_view.h m_statusText", "the workspace's connection, read in the sidebar"},
        {"team/composer/team_composer_view.h m_statusLine",
         "the state of the conversation's worktree, read beside the composer"},
        {"team/members/team_runtime_sheet.h m_statusSymbol", "the symbol beside the check's result"},
        {"ui/empty_state.h m_message", "what an empty list would hold, read with the list"},
        {"team/members/team_member_sheet.h m_effortNotice", "a note on the chosen model, read with the form"},
        {"team/conversation/team_chat_banners.h m_accessNotice",
         "that agent access is off, read in its banner"},
        {"releases/releases_view.h m_trackingNotice", "that tracking is off, read with the screen"},
        {"services/views/update_dialog.h m_message", "the update's status, read by that name in its window"},
    };
    // A status line tells what came of a sign-in, a check or a send as often as it tells a state, and a
    // message or notice what came of a recording, a test or a copy: each is heard or said above to be read
    // in place.
    const QRegularExpression plain(
        QStringLiteral(R"(\bQLabel\s*\*\s*(\w*(?:error|result|failure|saved|outcome|status|message|notice|)"
                       R"(copied)\w*)\s*[=;{])"),
        QRegularExpression::CaseInsensitiveOption);
    const QString root = QStringLiteral(KELM_SOURCE_DIR "/src/");
    QStringList unheard;
    qsizetype announced = 0;
    QDirIterator files(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        const QString path = file.fileName().mid(root.size());
        announced +=
            text.count(QStringLiteral("AnnouncedLabel *")) + text.count(QStringLiteral("InlineError *"));
        for (const QRegularExpressionMatch &match : plain.globalMatch(text)) {
            const QString key = path + QLatin1Char(' ') + match.captured(1);
            if (!readInPlace.count(key))
                unheard.append(key);
        }
    }
    EXPECT_TRUE(unheard.isEmpty())
        << "a result line or inline error a screen reader would not hear (make it a ui::AnnouncedLabel or "
           "an InlineError): "
        << unheard.join(", ").toStdString();
    EXPECT_GT(announced, 20) << "the sweep found hardly any announced line: has the type been renamed?";
}

TEST(ResultLinesTest, ALineIsReadAsAnAlertAndAnnouncesEachNewTextItShows) {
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
    EXPECT_EQ(face->role(), QAccessible::AlertMessage);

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
             spinFor(20ms);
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
        spinFor(30ms);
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
        spinFor(30ms);
        EXPECT_TRUE(heardFrom(log, status).isEmpty()) << "a status line was heard as its window opened";
        sheet.hide();
        spinFor(20ms);
        log.clear();
        sheet.show();
        spinFor(30ms);
        EXPECT_TRUE(heardFrom(log, status).isEmpty()) << "a status line was heard as its window opened again";
        later->show();
        spinFor(30ms);
        EXPECT_EQ(heardFrom(log, later).size(), 1) << "a line that appeared in an open window was not heard";
        status->setText(QStringLiteral("Signed out"));
        spinFor(30ms);
        EXPECT_EQ(heardFrom(log, status).size(), 1)
            << "a status that changed in an open window was not heard";
    }

    // An inline error announces its message, and nothing when it only shows its symbol.
    log.clear();
    error->setText(QString());
    spinFor(30ms);
    EXPECT_TRUE(log.alerts().isEmpty()) << "an empty error was announced";
    const QString unavailable = QStringLiteral(
        "Notifications are unavailable on this desktop. Start its notification service, then try again.");
    error->setText(unavailable);
    spinFor(30ms);
    ASSERT_EQ(log.alerts().size(), 1) << "the inline error was not heard";
    EXPECT_TRUE(log.alerts().first().reading.contains(unavailable))
        << log.alerts().first().reading.toStdString();
}
