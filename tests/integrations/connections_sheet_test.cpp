/*
 * Tests the connection list, the endpoint panel and the connection editor over a fake core with
 * scripted replies. The fixture puts a snapshot straight into the model, the widgets draw from it,
 * and the tests then press buttons or call methods and compare the recorded calls, the messages
 * and the focus. A reply has to be scripted, and held where the waiting state matters, before the
 * action that asks for it. Since replies and redraws arrive through the event loop, the tests pump
 * it before checking.
 */
#include "integrations/connection_editor_sheet.h"
#include "integrations/connections_sheet.h"
#include "integrations/mcp_access_settings.h"
#include "platform/defaults.h"
#include "state/app_model.h"

#include "accessible_events.h"
#include "credential_fixture.h"
#include "fake_core_fixture.h"
#include "test_support.h"
#include "ui/sheets/busy_area.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <QThread>
#include <algorithm>

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;

namespace {

// Twenty passes rather than one, because handling an event can queue further ones, such as a
// layout after a rebuilt row. It waits for no condition, so it suits redraws and not replies.
void settle() {
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
}

// Gives up after 400 rounds of 5 ms, about two seconds, without reporting it. The caller's next
// check has to notice that the condition never came true.
void spin(const std::function<bool()> &done) {
    for (int i = 0; i < 400 && !done(); ++i) {
        QApplication::processEvents();
        QThread::msleep(5);
    }
}

// Returns the visible buttons with this object name, so index 0 is the topmost row that offers
// one. Hidden buttons would shift the indexes.
QList<QPushButton *> rowButtons(ConnectionsSheet &sheet, const QString &name) {
    QList<QPushButton *> found;
    for (QPushButton *button : sheet.findChildren<QPushButton *>(name)) {
        if (button->isVisible())
            found.append(button);
    }
    // Top to bottom, as the rows show them.
    std::sort(found.begin(), found.end(), [&sheet](QPushButton *a, QPushButton *b) {
        // Each position is mapped to the sheet, since y values relative to different parents can't
        // be compared.
        return a->mapTo(&sheet, QPoint()).y() < b->mapTo(&sheet, QPoint()).y();
    });
    return found;
}

class ConnectionsSheetTest : public ::testing::Test {
protected:
    ConnectionsSheetTest() {
        settings.defaults = &defaults;
        settings.workspace = QStringLiteral("test");
        model = std::make_unique<AppModel>(core, nullptr, settings);
        Snapshot snapshot = AppModel::emptySnapshot();
        snapshot.agentAccess = true;
        snapshot.mcp.stdioEnabled = false;
        snapshot.mcp.httpEnabled = true;
        snapshot.mcp.http = {QStringLiteral("0.0.0.0"), 37375};
        snapshot.credentials = {
            credential(QStringLiteral("c1"), QStringLiteral("Laptop")),
            credential(QStringLiteral("c2"), QStringLiteral("CI")),
            credential(QStringLiteral("c3"), QStringLiteral("Old"), QStringLiteral("2026-12-11T00:00:00Z"))};
        model->setSnapshot(snapshot);
        // A refresh gets a failure, so the snapshots the tests work with are the ones they set by
        // hand.
        core->reply(QStringLiteral("system.snapshot"), FakeReply::failure(QStringLiteral("offline")));
    }

    // The order of these members matters: the defaults take their path from the folder, and the
    // model, declared last, is destroyed before the defaults its settings point to.
    std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>();
    QTemporaryDir folder;
    Defaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    AppModelSettings settings;
    std::unique_ptr<AppModel> model;
};

} // namespace

TEST_F(ConnectionsSheetTest, RevokeActsAtOnceAndOnlyItsRowWaits) {
    ConnectionsSheet sheet(*model);
    sheet.show();
    settle();
    // The revoked connection offers no buttons.
    ASSERT_EQ(rowButtons(sheet, QStringLiteral("revokeConnection")).size(), 2);
    core->reply(QStringLiteral("credential.revoke"),
                FakeReply::failure(QStringLiteral("The local core is unavailable.")));
    // Held before the click, so the row can be examined while its call is still unanswered.
    core->hold(QStringLiteral("credential.revoke"));
    rowButtons(sheet, QStringLiteral("revokeConnection")).first()->click();
    QApplication::processEvents();
    const QList<QJsonObject> revoked = core->paramsOf(QStringLiteral("credential.revoke"));
    ASSERT_EQ(revoked.size(), 1);
    EXPECT_EQ(revoked.first(), QJsonObject({{QStringLiteral("id"), QStringLiteral("c1")}}));
    EXPECT_EQ(sheet.revoking(), QSet<QString>{QStringLiteral("c1")});
    const QList<QPushButton *> configure = rowButtons(sheet, QStringLiteral("configureConnection"));
    ASSERT_EQ(configure.size(), 2);
    // Busy but still enabled: Qt takes the focus away from a widget that is disabled.
    EXPECT_TRUE(configure[0]->isEnabled() && ui::isBusy(configure[0]))
        << "the row waits, keeping the keyboard";
    EXPECT_FALSE(ui::isBusy(configure[1]));

    core->releaseNext();
    // The row is freed by a failed call too; otherwise its connection could not be tried again.
    spin([&] { return sheet.revoking().isEmpty(); });
    EXPECT_EQ(sheet.error(), QStringLiteral("The local core is unavailable."));
    EXPECT_TRUE(rowButtons(sheet, QStringLiteral("configureConnection"))[0]->isEnabled());
    EXPECT_FALSE(ui::isBusy(rowButtons(sheet, QStringLiteral("configureConnection"))[0]));
}

TEST_F(ConnectionsSheetTest, EndpointPanelChecksThePortBeforeAnyCall) {
    MCPAccessSettings panel(*model);
    EXPECT_EQ(panel.exposure(), QStringLiteral("network"));
    panel.setPort(QStringLiteral("80a"));
    panel.applyEndpoint();
    // "80a" starts with digits but is no number as a whole, so it is refused in the panel and no
    // mcp.configure call is sent.
    EXPECT_EQ(panel.error(), QStringLiteral("Enter a port between 1 and 65535."));
    EXPECT_EQ(core->count(QStringLiteral("mcp.configure")), 0);
    panel.setHost(QString());
    EXPECT_EQ(panel.exposure(), QStringLiteral("custom"));
}

TEST_F(ConnectionsSheetTest, CreatedConnectionOpensOnHttpAndCopiesItsTexts) {
    ConnectionEditorSheet editor(*model, std::nullopt, std::nullopt, {});
    // No project selected: "Create token" waits for a choice.
    editor.setName(QStringLiteral("Agent"));
    // A name alone is not enough; choosing all projects below completes the form without picking
    // any single one.
    EXPECT_FALSE(editor.primaryEnabled());
    ProjectAccessSelection all;
    all.mode = ProjectAccessMode::All;
    editor.setAccess(all);
    EXPECT_TRUE(editor.primaryEnabled());
    EXPECT_EQ(editor.transport(), MCPConnectionTransport::Http);
    EXPECT_EQ(editor.httpURL(), QStringLiteral("http://127.0.0.1:37375/mcp"));

    core->reply(
        QStringLiteral("credential.create"),
        FakeReply::ok(R"({"id":"a1-b2","name":"Agent","createdAt":"x","updatedAt":"x","accessMode":"all",)"
                      R"("projectIds":[],"capabilities":[],"revision":1,"token":"kelm_tok"})"));
    editor.save();
    EXPECT_TRUE(editor.saving());
    editor.reject(); // refused while saving
    spin([&] { return editor.created().has_value() || !editor.saving(); });
    ASSERT_TRUE(editor.created());
    EXPECT_EQ(editor.created()->token, QStringLiteral("kelm_tok"));
    EXPECT_EQ(
        core->paramsOf(QStringLiteral("credential.create")).first().value(QStringLiteral("name")).toString(),
        QStringLiteral("Agent"));
    EXPECT_EQ(
        editor.readinessNote(),
        QStringLiteral("Enable MCP HTTP and check its endpoint in Agent connections before connecting."));
    editor.copyCommand();
    EXPECT_EQ(editor.copied(), QStringLiteral("Codex command copied"));
    // The id a1-b2 becomes A1_B2 in the variable's name, because a shell variable can't contain a
    // hyphen.
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(
        QStringLiteral("export KELM_TOKEN_A1_B2='kelm_tok'")));
}

// "Create token" gives way to "Connection created", which opens with the keyboard on "Done": nothing of the
// form that went, nor any other control of the page, is read on the way.
TEST_F(ConnectionsSheetTest, TheCreatedPageOpensWithTheKeyboardOnDone) {
    ConnectionEditorSheet editor(*model, std::nullopt, std::nullopt, {});
    editor.setName(QStringLiteral("Agent"));
    ProjectAccessSelection all;
    all.mode = ProjectAccessMode::All;
    editor.setAccess(all);
    editor.show();
    editor.activateWindow();
    // The application has a focus widget only while one of its windows is active, so the focus
    // checks depend on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    QPushButton *create = nullptr;
    for (QPushButton *button : editor.findChildren<QPushButton *>()) {
        if (button->isVisible() && button->text() == QStringLiteral("Create token"))
            create = button;
    }
    ASSERT_TRUE(create);
    create->setFocus(Qt::TabFocusReason);
    core->reply(
        QStringLiteral("credential.create"),
        FakeReply::ok(R"({"id":"a1-b2","name":"Agent","createdAt":"x","updatedAt":"x","accessMode":"all",)"
                      R"("projectIds":[],"capabilities":[],"revision":1,"token":"kelm_tok"})"));
    // Started after the focus is put on "Create token", so that move isn't logged as a stray one.
    AccessibleEventLog heard;
    QTest::keyClick(create, Qt::Key_Space);
    ASSERT_TRUE(spinUntil([&] { return editor.created().has_value() && !editor.saving(); }));
    settle();
    auto *done = editor.findChild<QPushButton *>(QStringLiteral("connectionDone"));
    ASSERT_TRUE(done && done->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), done)
        << "the keyboard is on " << accessibleReading(QApplication::focusWidget()).toStdString();
    // Checking the final focus alone would miss a control that held it briefly while the pages
    // changed.
    const QStringList stray = heard.focusedBesides(done);
    EXPECT_TRUE(stray.isEmpty()) << "a screen reader heard on the way: " << stray.join(", ").toStdString();
    QTest::keyClick(done, Qt::Key_Return);
    EXPECT_EQ(editor.result(), QDialog::Accepted);
}

TEST_F(ConnectionsSheetTest, ACreationWithoutATokenSaysSo) {
    // The project passed here stands in for the setAccess() call that the other creation tests
    // make before saving.
    ConnectionEditorSheet editor(*model, std::nullopt, QStringLiteral("p1"), {});
    editor.setName(QStringLiteral("Agent"));
    core->reply(
        QStringLiteral("credential.create"),
        FakeReply::ok(R"({"id":"a1","name":"Agent","createdAt":"x","updatedAt":"x","accessMode":"all",)"
                      R"("projectIds":[],"capabilities":[],"revision":1})"));
    editor.save();
    spin([&] { return !editor.saving(); });
    // The core's reply is a success, yet without a token there is nothing to hand over, so the
    // created page must not open.
    EXPECT_FALSE(editor.created());
    EXPECT_EQ(editor.error(), QStringLiteral("The connection did not return a token."));
}

// The server's status dot is read out as the status it shows, following each snapshot.
TEST_F(ConnectionsSheetTest, TheStatusDotIsReadAsTheServersStatus) {
    MCPAccessSettings panel(*model);
    panel.show();
    // Finds the dot by its glyph, filled or hollow, and looks it up afresh on each call. With no
    // dot, the fallback text makes the comparison fail with a readable message.
    const auto dotName = [&] {
        for (QLabel *label : panel.findChildren<QLabel *>())
            if (label->text() == QString::fromUtf8("\u25CF") || label->text() == QString::fromUtf8("\u25CB"))
                return QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name);
        return QStringLiteral("(no dot)");
    };
    Snapshot snapshot = model->snapshot();
    // Running, stopped and running again covers the change in both directions.
    for (const bool running : {true, false, true}) {
        snapshot.mcpHttp.running = running;
        model->setSnapshot(snapshot);
        settle();
        EXPECT_EQ(dotName(), running ? QStringLiteral("Status: running") : QStringLiteral("Status: stopped"));
    }
}

TEST_F(ConnectionsSheetTest, TheCopyURLMenuStaysOpenThroughSnapshotsWithTheSameAddresses) {
    Snapshot snapshot = model->snapshot();
    snapshot.mcpHttp.running = true;
    snapshot.mcpHttp.urls = {QStringLiteral("http://127.0.0.1:37375/mcp"),
                             QStringLiteral("http://10.0.0.2:37375/mcp")};
    model->setSnapshot(snapshot);
    MCPAccessSettings panel(*model);
    panel.show();
    settle();
    auto *copy = panel.findChild<QToolButton *>(QStringLiteral("mcpCopyURL"));
    ASSERT_TRUE(copy && copy->menu());
    QMenu *menu = copy->menu();
    ASSERT_EQ(menu->actions().size(), 2);
    // A QPointer turns null when its action is deleted, so it reveals a refilled menu even if the
    // new entries look the same.
    const QPointer<QAction> first = menu->actions().first();
    // popup() returns at once, where exec() would block the test until the menu closed.
    menu->popup(copy->mapToGlobal(QPoint()));
    for (int i = 0; i < 5; ++i) {
        model->setSnapshot(snapshot);
        settle();
    }
    EXPECT_TRUE(first) << "the menu was filled again with the same addresses";
    EXPECT_TRUE(menu->isVisible());

    // A changed list must still reach the menu: two addresses become three, and the new one sits
    // at index 2.
    snapshot.mcpHttp.urls.append(QStringLiteral("http://192.168.1.4:37375/mcp"));
    model->setSnapshot(snapshot);
    settle();
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions().at(2)->data().toString(), QStringLiteral("http://192.168.1.4:37375/mcp"));
    menu->close();
}
