// Codex setup: a check's whole result on screen, a check outrun by a new path, and applying the checked
// installation.
#include "../team/team_json.h"
#include "accessible_events.h"
#include "main_window_fixture.h"

#include "team/members/team_runtime_sheet.h"
#include "team/model/team_model.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

class TeamRuntimeSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness.core->reply("team.list",
                            FakeReply::ok(compact(teamMembersJson({teamMemberJson("m1", "P1")}))));
        harness.core->reply("team.overview", FakeReply::ok(R"({"members":[]})"));
        harness.core->reply("team.runtime.inspect", FakeReply::ok(R"({"configured":"","candidates":[]})"));
        harness.core->on("team.runtime.check", [this](const QJsonObject &params) {
            const QString path = params.value("executable").toString();
            return FakeReply::ok(compact(QJsonObject{{"path", path.isEmpty() ? "/opt/codex" : path},
                                                     {"status", "ready"},
                                                     {"version", version},
                                                     {"detail", detail}}));
        });
        harness.start();
    }

    TeamModel &team() { return harness.model->team(); }
    static bool settled(const TeamRuntimeSheet &sheet) { return sheet.loaded() && !sheet.working(); }

    WindowHarness harness;
    QString version = "codex-cli 1.0.0";
    QString detail = "Checked.";
};

// The core's answer needs more room than the sheet had before it: the sheet grows to show it whole.
TEST_F(TeamRuntimeSheetTest, ALongResultIsShownWhole) {
    detail = QString("The configuration file needs attention: a setting names a model this installation does "
                     "not know, so agents would stop at their first turn. ")
                 .repeated(8);
    version = QString("codex-cli 1.0.0 (built for a machine whose name is long) ").repeated(3);
    TeamRuntimeSheet sheet(team());
    sheet.show();
    ASSERT_TRUE(spinUntil([&] { return settled(sheet) && sheet.checked(); }));
    QApplication::processEvents();
    for (const char *name : {"checkStatus", "checkVersion", "checkPath", "checkDetail"}) {
        SCOPED_TRACE(name);
        auto *label = sheet.findChild<QLabel *>(name);
        ASSERT_TRUE(label);
        ASSERT_TRUE(label->isVisible());
        if (label->hasHeightForWidth()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "its lines are squeezed";
        }
        const QRect inSheet(label->mapTo(&sheet, QPoint(0, 0)), label->size());
        EXPECT_TRUE(sheet.rect().contains(inSheet)) << "it runs past the sheet's edge";
    }
}

// The sheet opens with the keyboard on its path field, and keeps it there while the first inspection and
// check run and after they answer.
TEST_F(TeamRuntimeSheetTest, OpensWithTheKeyboardOnThePath) {
    // The first inspection answers only once the sheet is up, as the core's does.
    harness.core->hold("team.runtime.inspect");
    TeamRuntimeSheet sheet(team());
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    const auto focused = [&]() -> std::string {
        QWidget *at = QApplication::focusWidget();
        return at ? (at->objectName().isEmpty() ? at->metaObject()->className()
                                                : at->objectName().toStdString())
                  : std::string("nothing");
    };
    EXPECT_EQ(focused(), "executablePath") << "Codex setup opens with " << focused() << " focused";
    harness.core->hold("team.runtime.inspect", false);
    ASSERT_TRUE(harness.core->releaseNext());
    ASSERT_TRUE(spinUntil([&] { return sheet.loaded(); }));
    EXPECT_EQ(focused(), "executablePath") << "Codex setup, once checked, has " << focused() << " focused";
}

// "Check again" is heard through: the wait as it begins, each key the waiting sheet refuses (Escape too,
// which cannot close it then), and the result as it comes, the same as before or not.
TEST_F(TeamRuntimeSheetTest, ACheckRunAgainIsHeardWhileItWaitsAndWithItsResult) {
    TeamRuntimeSheet sheet(team());
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    ASSERT_TRUE(spinUntil([&] { return settled(sheet) && sheet.checked(); }));
    auto *again = sheet.findChild<QPushButton *>("checkAgain");
    ASSERT_TRUE(again);
    again->setFocus(Qt::TabFocusReason);
    AccessibleEventLog heard;
    const auto alerts = [&] {
        QStringList read;
        for (const AccessibleEventLog::Seen &seen : heard.alerts())
            read.append(seen.reading.section(QLatin1Char('"'), 1, -2));
        heard.clear();
        return read;
    };
    const QString waiting = QStringLiteral("Checking the Codex installation\u2026");
    harness.core->hold("team.runtime.check");
    QTest::keyClick(again, Qt::Key_Space);
    ASSERT_TRUE(spinUntil([&] { return harness.core->heldCount() == 1; })) << "Check again sent no check";
    EXPECT_EQ(alerts(), QStringList{waiting}) << "the check began without a word";
    QTest::keyClick(again, Qt::Key_Space);
    EXPECT_EQ(alerts(), QStringList{waiting}) << "a refused Space was silent";
    // Escape is Close's shortcut, which clicks it a moment later.
    QTest::keyClick(again, Qt::Key_Escape);
    EXPECT_TRUE(spinUntil([&] { return !heard.alerts().isEmpty(); })) << "a refused Escape was silent";
    EXPECT_EQ(alerts(), QStringList{waiting});
    EXPECT_TRUE(sheet.isVisible()) << "Escape closed the sheet while it checked";
    EXPECT_EQ(QApplication::focusWidget(), again) << "the keyboard left Check again while it waited";
    harness.core->hold("team.runtime.check", false);
    ASSERT_TRUE(harness.core->releaseNext());
    ASSERT_TRUE(spinUntil([&] { return !sheet.working(); }));
    EXPECT_TRUE(spinUntil([&] { return !heard.alerts().isEmpty(); })) << "the result was not heard";
    EXPECT_EQ(alerts(), QStringList{QStringLiteral("Ready")});
}

// A check answers for the path it was started with: once the path has changed meanwhile, its answer is
// dropped and the new path waits for a check of its own.
TEST_F(TeamRuntimeSheetTest, ACheckOutrunByANewPathIsDropped) {
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "path changed" : "path kept");
        TeamRuntimeSheet sheet(team());
        ASSERT_TRUE(spinUntil([&] { return settled(sheet); }));
        sheet.setPath("/opt/first/codex");
        harness.core->hold("team.runtime.check");
        QCoro::Task<void> checking = sheet.check();
        ASSERT_TRUE(spinUntil([&] { return harness.core->heldCount() == 1; }));
        EXPECT_TRUE(sheet.working());
        if (changed)
            sheet.setPath("/opt/second/codex");
        harness.core->hold("team.runtime.check", false);
        ASSERT_TRUE(harness.core->releaseNext());
        await(std::move(checking));
        EXPECT_FALSE(sheet.working());
        EXPECT_FALSE(sheet.error());
        auto *apply = sheet.findChild<QPushButton *>("applyInstallation");
        if (changed) {
            EXPECT_FALSE(sheet.checked());
            EXPECT_FALSE(apply->isEnabled()) << "nothing checked for the path shown";
        } else {
            ASSERT_TRUE(sheet.checked());
            EXPECT_EQ(sheet.checked()->path, "/opt/first/codex");
            EXPECT_TRUE(apply->isEnabled());
        }
    }
}

// Apply configures the checked path and closes once the Team has been read again; a refusal stays on
// the sheet with the core's words. A reply that is a bare JSON value is a success like any other.
TEST_F(TeamRuntimeSheetTest, ApplyConfiguresTheCheckedPathOrSaysWhyNot) {
    const struct {
        const char *name;
        FakeReply reply;
        bool accepted;
    } cases[] = {
        {"object", FakeReply::ok("{}"), true},
        {"bare value", FakeReply::ok("true"), true},
        {"null", FakeReply::ok("null"), true},
        {"refused", FakeReply::failure("Stop the agents' work before changing the installation."), false},
        {"not JSON", FakeReply::ok("done"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        harness.core->reply("team.runtime.configure", c.reply);
        TeamRuntimeSheet sheet(team());
        ASSERT_TRUE(spinUntil([&] { return settled(sheet); }));
        sheet.setPath("/opt/codex/bin/codex");
        await(sheet.check());
        ASSERT_TRUE(sheet.checked());
        const int configures = harness.core->count("team.runtime.configure");
        const int lists = harness.core->count("team.list");
        bool finished = false;
        QObject::connect(&sheet, &QDialog::finished, &sheet, [&] { finished = true; });
        sheet.findChild<QPushButton *>("applyInstallation")->click();
        ASSERT_TRUE(spinUntil([&] { return !sheet.working(); }));
        ASSERT_EQ(harness.core->count("team.runtime.configure"), configures + 1);
        EXPECT_EQ(harness.core->paramsOf("team.runtime.configure").last(),
                  (QJsonObject{{"executable", "/opt/codex/bin/codex"}}));
        EXPECT_EQ(finished, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(sheet.result(), QDialog::Accepted);
            EXPECT_GT(harness.core->count("team.list"), lists) << "the Team is read again before closing";
            EXPECT_FALSE(sheet.error());
        } else {
            ASSERT_TRUE(sheet.error());
            const QString expected = c.reply.error.value_or("The core's reply could not be read");
            EXPECT_TRUE(sheet.error()->startsWith(expected)) << sheet.error()->toStdString();
            EXPECT_TRUE(sheet.findChild<QPushButton *>("applyInstallation")->isEnabled())
                << "it can be tried again";
        }
    }
}

// "Codex installation instructions" is a link a screen reader reads as one and follows, and the keyboard
// reaches it with Tab and follows it with Space.
TEST_F(TeamRuntimeSheetTest, TheInstallationInstructionsAreALinkOfTheKeyboard) {
    QList<QUrl> opened;
    team().openExternalURL = [&](const QUrl &url) { opened.append(url); };
    TeamRuntimeSheet sheet(team());
    sheet.show();
    ASSERT_TRUE(spinUntil([&] { return settled(sheet); }));
    auto *link = sheet.findChild<QPushButton *>("installationInstructions");
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->focusPolicy() & Qt::TabFocus) << "Tab does not reach it";
    QAccessibleInterface *read = QAccessible::queryAccessibleInterface(link);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->role(), QAccessible::Link);
    EXPECT_EQ(read->text(QAccessible::Name), "Codex installation instructions");
    EXPECT_TRUE(read->state().focusable);
    ASSERT_TRUE(read->actionInterface());
    read->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().host(), "developers.openai.com");
    link->setFocus();
    QTest::keyClick(link, Qt::Key_Space);
    EXPECT_EQ(opened.size(), 2) << "Space did not follow it";
    team().openExternalURL = nullptr;
}

} // namespace
