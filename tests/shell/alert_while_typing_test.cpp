// The core killed while a person types a message: the failure is said, and every key typed, before the end
// and after it, is in the composer. Keys go where a keyboard's go, to the window that has the focus, so an
// alert that took the keyboard would swallow them.
#include "core/core_messages.h"
#include "real_core_fixture.h"
#include "shell/application.h"
#include "shell/main_window.h"
#include "team/composer/team_composer_view.h"
#include "team/composer/team_message_editor.h"
#include "team/model/team_model.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace kelm {
namespace {

using namespace std::chrono_literals;

// One key as the keyboard sends it: to the window with the focus, whichever that is; with none, nowhere.
void typeKey(QChar key) {
    if (QWindow *focused = QGuiApplication::focusWindow())
        QTest::keyClick(focused, key.toLatin1());
    QCoreApplication::processEvents();
}

TEST(AlertWhileTyping, EveryKeyTypedAsTheCoreEndsIsInTheComposer) {
    const QString node = test::nodeProgram();
    ASSERT_FALSE(node.isEmpty()) << "node is not installed; the stand-in core needs it";
    // The end comes before the first key, in the middle of a word, and after most of the message.
    const QString message = QStringLiteral("please keep every key");
    for (const qsizetype killedAfter : {qsizetype(0), qsizetype(7), qsizetype(16)}) {
        SCOPED_TRACE(killedAfter);
        test::RealCore core(node);
        QTemporaryDir repository;
        auto kelm = std::make_unique<CorvantaKelmApp>(core.client, core.appSettings(), QJsonObject{},
                                                      DevelopmentContext{});
        AppModel &app = kelm->model();
        kelm->delegate().setModel(&app);
        kelm->presentMainWindow();
        ASSERT_TRUE(test::spinUntil([&] { return !app.loading(); }, 20s)) << "the workspace never opened";
        test::createWebsiteProject(app, *core.client);
        const QString memberID =
            test::saveMember(*core.client, {.projectId = app.snapshot().projectId.value_or(QString()),
                                            .repositoryPath = repository.path()});
        ASSERT_FALSE(memberID.isEmpty());
        const QString conversationID =
            QJsonDocument::fromJson(
                test::await(core.client->call("team.state", QJsonObject{{"memberId", memberID}})))
                .object()
                .value("conversationId")
                .toString();
        test::await(app.refresh());
        app.openTeamSession("kelm://team/" + memberID + "/" + conversationID);

        MainWindow *window = kelm->mainWindow();
        TeamMessageEditor *editor = nullptr;
        ASSERT_TRUE(test::spinUntil([&] {
            for (auto *composer : window->findChildren<TeamComposerView *>())
                editor = composer->isVisible() ? composer->editor() : editor;
            return editor && editor->isVisible() && editor->isEnabled();
        })) << "the conversation's composer never showed";
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        editor->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(test::spinUntil([&] { return editor->hasFocus(); }))
            << "the composer never took the focus";

        const qint64 pid = test::lockedCorePid(core.data.path());
        ASSERT_GT(pid, 0) << "the core's lock names no process";
        qsizetype typed = 0;
        for (; typed < killedAfter; ++typed)
            typeKey(message.at(typed));
        ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
        // Typing on while the end is noticed and said, one key a turn.
        const auto said = [&] {
            return app.coreEnded() && window->findChild<QMessageBox *>(QStringLiteral("errorAlert"));
        };
        ASSERT_TRUE(test::spinUntil(
            [&] {
                if (typed < message.size())
                    typeKey(message.at(typed++));
                return said();
            },
            20s))
            << "the core's end was never said";
        while (typed < message.size())
            typeKey(message.at(typed++));

        EXPECT_EQ(editor->toPlainText(), message)
            << "keys typed as the core ended were lost; the keyboard is with "
            << (QGuiApplication::focusWindow() ? QGuiApplication::focusWindow()->title().toStdString()
                                               : std::string("no window"));
        auto *alert = window->findChild<QMessageBox *>(QStringLiteral("errorAlert"));
        EXPECT_TRUE(alert && alert->isVisible() &&
                    alert->informativeText() == core_messages::stoppedUnexpectedly())
            << "the alert does not say the core ended";
        if (alert)
            alert->done(0);
        kelm->delegate().requestQuit();
        ASSERT_TRUE(test::spinUntil([&] { return !kelm->delegate().decisionPending(); }));
        EXPECT_TRUE(endApplication(std::move(kelm), 10s).isEmpty());
    }
}

} // namespace
} // namespace kelm
