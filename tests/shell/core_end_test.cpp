// A core that dies or cannot start, over the real stand-in core: the application says what is true once, in
// words a person reads, and loses nothing that was typed.
#include "core/core_messages.h"
#include "knowledge/views/knowledge_editor.h"
#include "knowledge/views/knowledge_library_view.h"
#include "platform/detached_task.h"
#include "real_core_fixture.h"
#include "shell/app_delegate.h"
#include "shell/application.h"
#include "shell/error_alert.h"
#include "shell/main_window.h"
#include "state/detail_route.h"
#include "state/outline_editor.h"
#include "state/sheets.h"
#include "team/members/team_member_action_sheet.h"
#include "team/model/team_model.h"
#include "ui/sheets/busy_area.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>

namespace kelm {
namespace {

using namespace std::chrono_literals;

// Codes a person cannot read: a status or signal number in brackets, the system's error names, the call
// that failed.
const QRegularExpression coreEndRawCode(QStringLiteral("\\(\\d+\\)|\\bE[A-Z]{3,}\\b|\\bopen '|\\bwrite '"));

// Looks the title up in the snapshot the model holds, without asking the core. An id that is not
// listed gives an empty string, so a lost entry fails the comparisons below as a wrong title and
// can still be printed.
QString coreEndTitle(const Snapshot &snapshot, const QString &entryID) {
    for (const Entry &entry : snapshot.entries) {
        if (entry.id == entryID)
            return entry.title;
    }
    return {};
}

// A core that cannot open the workspace: the window says why in place of the workspace, by cause, once, and
// never as if the workspace were empty.
TEST(CoreEnd, ACoreThatCannotStartSaysWhyInPlaceOfTheWorkspace) {
    const QString node = test::nodeProgram();
    ASSERT_FALSE(node.isEmpty()) << "node is not installed; the stand-in core needs it";
    QTemporaryDir scratch;
    const QString brokenRuntime = scratch.filePath(QStringLiteral("node"));
    {
        QFile script(brokenRuntime);
        // The inner block ends the file's use before the script is run. The explicit close also
        // puts the bytes on disk before the permissions change.
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script starts as a program should, then writes to its error stream and exits with
        // 127. The failure is therefore a runtime that ran and gave up, not a path that does not
        // exist.
        script.write("#!/bin/sh\necho 'node: broken runtime' >&2\nexit 127\n");
        script.close();
        // Without the owner's execute bit the system would refuse to launch the file, and the
        // script's own message and exit status would never come into play.
        ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // A file stands where the data folder's parent should be: nobody, root included, can make the folder.
    const QString taken = scratch.filePath(QStringLiteral("taken"));
    {
        QFile file(taken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A path below a regular file cannot be created whatever the permissions are, so this case
    // also holds when the tests run as root.
    const QString unwritable = taken + QStringLiteral("/kelm");

    // Each row breaks one thing only: the first has a data path that can be made, the second a
    // working node. The sentence matched by `says` can then come only from the cause the row
    // names.
    const struct {
        const char *name;
        QString runtime;
        QString data;
        QRegularExpression says;
    } cases[] = {
        {"the runtime cannot start", brokenRuntime, scratch.filePath(QStringLiteral("data")),
         QRegularExpression(QStringLiteral("runtime \\(Helpers/node\\) could not start.*Reinstall Kelm"))},
        {"the data folder cannot be made", node, unwritable,
         QRegularExpression(QStringLiteral("data folder ") + QRegularExpression::escape(unwritable) +
                            QStringLiteral(" cannot be made.*Move that file away"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir config;
        // Declared before the client and the model because the settings keep a bare pointer to it.
        // Locals are destroyed in reverse order, so it outlives the model that was given the
        // pointer.
        Defaults defaults(config.filePath(QStringLiteral("defaults.json")));
        AppModelSettings settings;
        settings.defaults = &defaults;
        settings.workspace = QStringLiteral("normal");
        // The client is built by hand here, since the runtime and the data folder are the very
        // things each row replaces.
        auto client =
            std::make_shared<CoreClient>(c.runtime, test::localCorePath(QStringLiteral("core.cjs")), c.data);
        AppModel app(client, nullptr, settings);
        // Already true before start() is called, so a window drawn between construction and start
        // has a state to show.
        EXPECT_TRUE(app.coreStarting());
        test::await(app.start());
        // This waits for the failure itself, not just for start() to return. The checks that
        // follow read what the failure leaves behind.
        ASSERT_TRUE(test::spinUntil([&] { return app.coreFailure().has_value(); }));
        EXPECT_FALSE(app.coreStarting()) << "the sidebar would still read the core as starting";

        // The route is computed from the model alone, with no window shown. The member list is
        // empty here, as it would be in a new workspace, so the failure has to win over that
        // reading.
        const DetailRoute route = routeDetail(DetailRouteInput::from(app, app.team().members().isEmpty()));
        EXPECT_EQ(int(route.screen), int(DetailScreen::WorkspaceUnavailable))
            << "the window shows another screen over a workspace nobody could read, such as the first-run "
               "screen; screen "
            << int(route.screen);
        EXPECT_TRUE(route.failure.contains(c.says)) << route.failure.toStdString();
        EXPECT_FALSE(route.failure.contains(coreEndRawCode)) << route.failure.toStdString();
        EXPECT_EQ(app.errorMessage(), std::nullopt) << "said a second time in an alert";
        app.stop();
    }
}

// Killed mid-turn: the turn reads interrupted, the end is said once, and a quit keeps the outline's changes
// for the next start.
TEST(CoreEnd, KilledMidTurnTheTurnReadsInterruptedItIsSaidOnceAndQuitKeepsTheOutline) {
    const QString node = test::nodeProgram();
    ASSERT_FALSE(node.isEmpty()) << "node is not installed; the stand-in core needs it";
    test::RealCore first(node);
    QTemporaryDir repository;

    auto kelm = std::make_unique<CorvantaKelmApp>(first.client, first.appSettings(), QJsonObject{},
                                                  DevelopmentContext{});
    AppModel &app = kelm->model();
    // The delegate is given the model by hand because this test starts the model directly and
    // shows no main window. The quit further down goes through the delegate.
    kelm->delegate().setModel(&app);
    test::await(app.start());
    ASSERT_TRUE(app.connected()) << app.errorMessage().value_or(QString()).toStdString();

    test::createWebsiteProject(app, *first.client);
    const QString memberID =
        test::saveMember(*first.client, {.projectId = app.snapshot().projectId.value_or(QString()),
                                         .repositoryPath = repository.path()});
    ASSERT_FALSE(memberID.isEmpty());
    test::await(app.refresh());
    ASSERT_FALSE(app.snapshot().collections.isEmpty());
    const QString features = app.snapshot().collections.first().id;
    // Two entries for two paths: this one is renamed and committed after the core has ended, the
    // other is only typed into and left uncommitted when the quit comes.
    const QString written = test::createEntry(*first.client, features, QStringLiteral("Written before"));
    const QString typedInto = test::createEntry(*first.client, features, QStringLiteral("Untitled entry"));
    // The entries were made through the client, behind the model's back. The refresh brings them
    // into the snapshot before their titles are edited.
    test::await(app.refresh());

    TeamModel &team = app.team();
    test::await(team.openConversation(memberID, std::nullopt, true));
    // Open, not yet connected: the message sent connects it.
    ASSERT_TRUE(test::spinUntil([&] { return team.state() && !team.state()->conversationId.isEmpty(); }))
        << "the conversation never opened: "
        << team.error().value_or(QStringLiteral("no error")).toStdString();
    TeamConversationTarget target;
    target.key = {memberID, team.state()->conversationId};
    // The text goes into the draft first and is read back from it for sending, the way the
    // composer's text travels.
    team.editDraft(target.key, QStringLiteral("Please give me a very long reply"));
    ASSERT_TRUE(test::await(team.sendMessage(team.draft(target.key), target, true)));
    // Both signs are needed: a working status alone may come before any text, and the kill has to
    // cut off a reply that has already begun to show.
    const auto streaming = [&] {
        if (!team.state() || team.state()->status != "working")
            return false;
        for (const TeamMessage &message : team.state()->messages) {
            if (message.status == "inProgress" && !message.text.isEmpty())
                return true;
        }
        return false;
    };
    ASSERT_TRUE(test::spinUntil(streaming, 20s)) << "the reply never started streaming";

    // Collects each different wording as it appears, because errorMessage holds only the latest. A
    // second wording raised by a later step stays in the list even if it has been cleared by the
    // time of the check. It has to be connected before the kill.
    QStringList said;
    QObject::connect(&app, &AppModel::errorMessageChanged, [&] {
        if (app.errorMessage() && !said.contains(*app.errorMessage()))
            said.append(*app.errorMessage());
    });
    const qint64 pid = test::lockedCorePid(first.data.path());
    // This guard must stay ahead of the kill. A pid of 0 would signal the test's own process
    // group, and -1 every process the user may signal.
    ASSERT_GT(pid, 0) << "the core's lock names no process";
    // SIGKILL cannot be caught, so the core has no chance to finish the turn, answer a request or
    // report its own end.
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    ASSERT_TRUE(test::spinUntil([&] { return app.coreEnded(); }, 10s)) << "the core's end was never noticed";

    // Everything that runs on by itself after the end asks the core again, and hears it is gone.
    test::await(app.refresh());
    test::await(team.refresh());
    // The second value is the title the entry was created with, the first what the person typed
    // over it. The commit that follows hands the rename to the outline's writer, which now has no
    // core to write to.
    app.setInlineTitleDraft(
        written, InlineTitleDraft{QStringLiteral("Renamed after the end"), QStringLiteral("Written before")});
    app.commitInlineDrafts();
    // Both conditions matter: the writer may not be running simply because it has not begun, and
    // only the error shows that the attempt was made and failed.
    ASSERT_TRUE(test::spinUntil([&] { return !app.outlineWriterRunning() && app.outlineWriteError(); }))
        << "the rename queued after the end never came back from the writer";

    EXPECT_EQ(said, QStringList{core_messages::stoppedUnexpectedly()})
        << "the core's end must be said once, in one wording; said: " << said.join(" | ").toStdString();
    EXPECT_FALSE(said.join(' ').contains(coreEndRawCode)) << said.join(' ').toStdString();
    // The streamed text is evaluated only when the comparison fails, and it fails only when an
    // error is present, so the dereference never meets an empty optional.
    EXPECT_EQ(team.error(), std::nullopt)
        << "said again in the conversation: " << team.error()->toStdString();
    ASSERT_TRUE(team.state());
    EXPECT_FALSE(isBusyStatus(team.state()->status))
        << "the header still reads the turn as running: " << team.state()->status.toStdString();
    EXPECT_FALSE(team.state()->activeTurnStartedAt) << "the turn's timer keeps counting";
    // No message may still stream and at least one must read interrupted. The second condition
    // catches a reply that was dropped from the conversation instead of being marked.
    bool interrupted = false;
    for (const TeamMessage &message : team.state()->messages) {
        EXPECT_NE(message.status, "inProgress")
            << "a message still streams: " << message.itemId.toStdString();
        interrupted = interrupted || message.status == "interrupted";
    }
    EXPECT_TRUE(interrupted) << "the reply cut off by the end does not read as interrupted";
    EXPECT_EQ(app.outlineWriteError(), OutlineEditor::keptForNextStartMessage())
        << "the outline's own message repeats the failure or offers what cannot work";

    // Typed and not committed, as a title being edited when the person quits.
    const QString typed = QStringLiteral("Typed before quitting");
    // There is no commitInlineDrafts() after this one on purpose: the quit itself has to pick up
    // the open draft and keep it.
    app.setInlineTitleDraft(typedInto, InlineTitleDraft{typed, QStringLiteral("Untitled entry")});
    bool approved = false;
    // Connected before the request, since the approval may be signalled from inside requestQuit().
    QObject::connect(&kelm->delegate(), &AppDelegate::quitApproved, [&] { approved = true; });
    kelm->delegate().requestQuit();
    // Ends on approval or as soon as no decision is pending, so a refusal fails at the next line
    // with its message and does not run out the wait.
    ASSERT_TRUE(test::spinUntil([&] { return approved || !kelm->delegate().decisionPending(); }));
    EXPECT_TRUE(approved) << "quitting was refused with the core gone: "
                          << app.errorMessage().value_or(QString()).toStdString();
    EXPECT_NE(app.errorMessage(), AppDelegate::refusal());
    // Ownership of the application passes on here. `app` and `team` were obtained from it, so
    // nothing below may use them; the second half works on `next`.
    EXPECT_TRUE(endApplication(std::move(kelm), 10s).isEmpty());

    // The next start writes what was kept, and keeps it no longer.
    test::RestartedCore restarted(first, node);
    // Built only after the first application has ended, over a core restarted from the first one,
    // so whatever it writes was kept across the quit and not held in memory.
    auto again = std::make_unique<CorvantaKelmApp>(restarted.client, restarted.settings, QJsonObject{},
                                                   DevelopmentContext{});
    AppModel &next = again->model();
    test::await(next.start());
    ASSERT_TRUE(next.connected()) << next.errorMessage().value_or(QString()).toStdString();
    // An empty change list and an idle writer could also describe a start that kept nothing. The
    // title in the snapshot is what shows that the kept change was written.
    const auto writtenAgain = [&] {
        return next.outlineChanges().isEmpty() && !next.outlineWriterRunning() &&
               coreEndTitle(next.snapshot(), typedInto) == typed;
    };
    EXPECT_TRUE(test::spinUntil(writtenAgain, 20s))
        << "after the restart the entry reads \"" << coreEndTitle(next.snapshot(), typedInto).toStdString()
        << "\", not the title typed before quitting; write error: "
        << next.outlineWriteError().value_or(QString()).toStdString();
    // Reads the workspace again, so the first rename is checked against what the core returns.
    test::await(next.refresh());
    EXPECT_EQ(coreEndTitle(next.snapshot(), written), QStringLiteral("Renamed after the end"));
    EXPECT_FALSE(next.keptOutlineChanges().has_value()) << "kept changes stay to be written a second time";
    EXPECT_EQ(next.errorMessage(), std::nullopt);
    again->delegate().setModel(&next);
    again->delegate().requestQuit();
    // Checked with no wait, unlike the quit above: no changes are left to write, so the decision
    // has to fall within requestQuit() itself.
    EXPECT_TRUE(again->delegate().finished());
    EXPECT_TRUE(endApplication(std::move(again), 10s).isEmpty());
}

// Every line on screen that says `sentence`: in a sheet, in the alert, anywhere.
QStringList linesSaying(const QString &sentence) {
    QStringList lines;
    // Looks through the widgets of every window, so a sheet and an alert are counted together; a
    // message box shows its texts in labels too. A label counts only if it and its window are
    // visible, and the window's title is put first to tell a failing test where the line stood.
    for (const QWidget *widget : QApplication::allWidgets()) {
        const auto *label = qobject_cast<const QLabel *>(widget);
        if (label && label->isVisible() && label->window()->isVisible() && label->text().contains(sentence))
            lines.append(label->window()->windowTitle() + QStringLiteral(": ") + label->text());
    }
    return lines;
}

// The core killed while a person waits for it in a sheet, or while nobody waits: its end is said once, in the
// sheet that waited (beside what was typed, which stays), else in the alert. The core is stopped before the
// sheet's button is pressed, so that its end always falls while the request waits. The sheets say a failure
// in the two ways there are: an InlineError (New document) and a red announced line (Rename member).
TEST(CoreEnd, KilledWhileASheetSavesTheEndIsSaidOnceInTheSheetElseInTheAlert) {
    const QString node = test::nodeProgram();
    ASSERT_FALSE(node.isEmpty()) << "node is not installed; the stand-in core needs it";
    enum class Waiting { DocumentSave, MemberRename, Nothing };
    const struct {
        const char *name;
        Waiting waiting;
    } cases[] = {{"killed while a document saves", Waiting::DocumentSave},
                 {"killed while a member is renamed", Waiting::MemberRename},
                 {"killed while nothing waits", Waiting::Nothing}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case kills its core, so each needs a new one, with a new application over it.
        test::RealCore core(node);
        QTemporaryDir repository;
        auto kelm = std::make_unique<CorvantaKelmApp>(core.client, core.appSettings(), QJsonObject{},
                                                      DevelopmentContext{});
        AppModel &app = kelm->model();
        kelm->delegate().setModel(&app);
        kelm->presentMainWindow();
        ASSERT_TRUE(test::spinUntil([&] { return !app.loading(); }, 20s)) << "the workspace never opened";
        test::createWebsiteProject(app, *core.client);

        // The sheet as a person opens it, its field typed into, and the button that sends it.
        QDialog *sheet = nullptr;
        QLineEdit *field = nullptr;
        QPushButton *send = nullptr;
        // The case where nothing waits opens and fills the same sheet but never presses its
        // button. An open sheet alone must not keep the alert from showing.
        if (c.waiting == Waiting::DocumentSave || c.waiting == Waiting::Nothing) {
            app.setNavigation(QStringLiteral("knowledge"));
            KnowledgeLibraryView *library = nullptr;
            ASSERT_TRUE(test::spinUntil([&] {
                // Keeps the visible view among those found. With none visible the pointer stays as
                // it was, null at first, and the wait goes on.
                for (auto *view : kelm->mainWindow()->findChildren<KnowledgeLibraryView *>())
                    library = view->isVisible() ? view : library;
                return library && library->newDocumentButton()->isEnabled();
            })) << "Company Docs never offered New document";
            library->newDocumentButton()->click();
            ASSERT_TRUE(test::spinUntil([&] { return library->editor() && library->editor()->isVisible(); }));
            sheet = library->editor();
            field = library->editor()->titleField();
            send = sheet->findChild<QPushButton *>(QStringLiteral("save"));
        } else {
            const QString memberID =
                test::saveMember(*core.client, {.projectId = app.snapshot().projectId.value_or(QString()),
                                                .repositoryPath = repository.path()});
            test::await(app.team().refresh());
            std::optional<TeamMember> member;
            for (const TeamMember &listed : app.team().members())
                member = listed.id == memberID ? std::optional(listed) : member;
            ASSERT_TRUE(member) << "the new member never showed";
            // The sheet is asked for through the model's sheet state and not constructed here, so
            // the main window opens it and owns it, and the alert's place beside it is the real
            // one.
            app.sheets().setMemberAction(TeamMemberAction{*member, TeamMemberAction::Kind::Rename});
            TeamMemberActionSheet *rename = nullptr;
            ASSERT_TRUE(test::spinUntil([&] {
                rename = kelm->mainWindow()->findChild<TeamMemberActionSheet *>();
                return rename && rename->isVisible();
            })) << "Rename member never opened";
            sheet = rename;
            field = rename->findChild<QLineEdit *>();
            send = rename->submitButton();
            // Whatever name the field opened with is removed, because the text is later compared
            // as a whole with what was typed.
            field->clear();
        }
        ASSERT_TRUE(sheet && field && send);
        const QString typed = QStringLiteral("Quarterly filing notes");
        QTest::keyClicks(field, typed);

        const qint64 pid = test::lockedCorePid(core.data.path());
        ASSERT_GT(pid, 0) << "the core's lock names no process";
        if (c.waiting != Waiting::Nothing) {
            // A stopped process stays alive but cannot answer, so the request is certain to be
            // pending. SIGKILL ends a stopped process as well, and no SIGCONT is needed before it.
            ASSERT_EQ(::kill(pid_t(pid), SIGSTOP), 0);
            send->click();
            // Either sign will do to show that the request has begun: the field lies in a busy
            // area, or the button has gone dead.
            ASSERT_TRUE(test::spinUntil([&] { return ui::isBusy(field) || !send->isEnabled(); }))
                << "the request never started";
        }
        ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
        ASSERT_TRUE(test::spinUntil([&] { return app.coreEnded(); }, 10s))
            << "the core's end was never noticed";
        if (c.waiting != Waiting::Nothing) {
            // The exact opposite of the wait above: both signs must be gone, so that the person
            // can type and press again.
            ASSERT_TRUE(test::spinUntil([&] { return !ui::isBusy(field) && send->isEnabled(); }))
                << "the sheet still waits for a core that is gone";
        }
        // The model heard of the end in the turn it said it: the alert is up by now, or will not be.

        const QString sentence = core_messages::stoppedUnexpectedly();
        const QStringList said = linesSaying(sentence);
        EXPECT_EQ(said.size(), 1) << "the core's end is said " << said.size()
                                  << " times: " << said.join(" | ").toStdString();
        QMessageBox *alert = kelm->mainWindow()->findChild<QMessageBox *>(QStringLiteral("errorAlert"));
        const bool alerted = alert != nullptr && alert->isVisible();
        // Checks both directions at once: with nothing waiting the alert must be up, and with a
        // sheet waiting it must not be, even though the count of one above would accept either
        // place.
        EXPECT_EQ(alerted, c.waiting == Waiting::Nothing)
            << (alerted ? "the alert repeats what the sheet says" : "nothing says the core ended");
        EXPECT_TRUE(sheet->isVisible()) << "the sheet closed with what was typed in it";
        EXPECT_EQ(field->text(), typed);
        // The alert is dismissed before the quit, so that it is not still open over the window
        // when the application ends.
        if (alert)
            alert->done(0);
        kelm->delegate().requestQuit();
        ASSERT_TRUE(test::spinUntil([&] { return !kelm->delegate().decisionPending(); }));
        EXPECT_TRUE(endApplication(std::move(kelm), 10s).isEmpty());
    }
}

} // namespace
} // namespace kelm
