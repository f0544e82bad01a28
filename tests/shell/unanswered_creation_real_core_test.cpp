// What a person did once happens once: a message sent, or a thing created, while the stand-in core was
// stopped, is told as unanswered after the wait; the core then does it when it goes on, and whether the
// person presses again before that or after, one message, project, collection, connection or member is made,
// and the composer or sheet ends as if the core had answered in time.
#include "collections/name_sheet.h"
#include "core/core_messages.h"
#include "integrations/connection_editor_sheet.h"
#include "real_core_fixture.h"
#include "team/composer/team_composer_view.h"
#include "team/composer/team_message_editor.h"
#include "team/members/team_member_sheet.h"
#include "team/model/team_model.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/types.h>

namespace kelm {
namespace {

using namespace std::chrono_literals;

// Runs each kind of creation twice against a real core process that is paused with SIGSTOP and
// resumed with SIGCONT. The switch on Creation opens the fitting screen and fills a CreationMaker
// with callbacks; the steps after the switch are the same for all kinds and work through those
// callbacks. They press, wait for the no-response message, press again or not, resume the core and
// wait for the screen to finish. The count is then asked of the core itself, so a duplicate shows
// even where the screen looks right.
enum class Creation { Message, Project, Collection, Connection, Member };
// Whether the person presses again while the core is still stopped, or lets it go on.
enum class PressAgain { WhileStopped, AfterItGoesOn };

struct UnansweredCreationCase {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores, as GoogleTest requires.
    const char *name;
    Creation made;
    PressAgain again;
};

// One way of making a thing, as a person sees it.
struct CreationMaker {
    // The callbacks hold plain pointers to widgets owned by the screen, so none may be called once
    // the screen has been reset.
    std::function<void()> press;
    std::function<bool()> canPress;
    // An empty optional means that no failure is shown.
    std::function<std::optional<QString>()> failure; // what the screen says went wrong
    std::function<bool()> done;                      // the screen shows what was made
    std::function<int()> count;                      // how many the core holds
};

// Searches all descendants for an exact title and gives null when none fits, so callers assert the
// result before using it.
QPushButton *creationButtonTitled(QWidget &in, const QString &title) {
    for (QPushButton *button : in.findChildren<QPushButton *>()) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

// An item without the key reads as an empty string and does not count, unless the value sought is
// empty too.
int creationsNamed(const QJsonArray &list, const QString &key, const QString &value) {
    int count = 0;
    for (const QJsonValue &item : list)
        count += item.toObject().value(key).toString() == value ? 1 : 0;
    return count;
}

class UnansweredCreation : public ::testing::TestWithParam<UnansweredCreationCase> {};

TEST_P(UnansweredCreation, MakesOneAndEndsAsIfAnswered) {
    const UnansweredCreationCase &c = GetParam();
    KELM_NODE_OR_SKIP(node);
    // A short wait for answers, so that the stopped core's silence ends the call within the test.
    CoreClientOptions options;
    options.timeouts.call = 2s;
    test::RealCore core(node, options);
    QTemporaryDir repository;
    AppModel app(core.client, nullptr, core.appSettings());
    test::await(app.start());
    test::createWebsiteProject(app, *core.client);
    const QString projectID = app.snapshot().projectId.value_or(QString());
    ASSERT_FALSE(projectID.isEmpty());
    // Asks the core anew at each call rather than reading the app's own copy, so the counts tell
    // what the core really holds.
    const auto snapshot = [&] { return test::callObject(*core.client, "system.snapshot", {}); };

    // Declared after the app, so that an early return from a failed assertion destroys the widgets
    // before the model they refer to.
    std::unique_ptr<QWidget> screen;
    CreationMaker maker;
    switch (c.made) {
    case Creation::Project:
    case Creation::Collection: {
        const bool project = c.made == Creation::Project;
        const QString name = project ? QStringLiteral("Delta") : QStringLiteral("Research");
        auto *sheet = new NameSheet(app, project ? NameSheet::Kind::Project : NameSheet::Kind::Collection);
        // Ownership is taken before the first assertion, so a failed one still frees the sheet.
        screen.reset(sheet);
        sheet->show();
        QTest::keyClicks(sheet->findChild<QLineEdit *>(), name);
        QPushButton *create = creationButtonTitled(*sheet, QStringLiteral("Create"));
        ASSERT_TRUE(create);
        maker.press = [create] { create->click(); };
        // Visibility is asked too, because a button in a closed sheet can still report itself as
        // enabled.
        maker.canPress = [sheet, create] { return sheet->isVisible() && create->isEnabled(); };
        maker.failure = [sheet] { return sheet->error(); };
        // For a collection the accepted sheet is enough. A project must also have arrived in the
        // app's snapshot and be the selected one; it is found by name because the test does not
        // know the id it was given.
        maker.done = [&app, sheet, project, name] {
            if (sheet->result() != QDialog::Accepted)
                return false;
            if (!project)
                return true;
            for (const Project &shown : app.snapshot().projects) {
                if (shown.name == name)
                    return app.selectedProjectID() == shown.id;
            }
            return false;
        };
        maker.count = [snapshot, project, name] {
            return creationsNamed(snapshot().value(project ? "projects" : "collections").toArray(), "name",
                                  name);
        };
        break;
    }
    case Creation::Connection: {
        auto *sheet =
            new ConnectionEditorSheet(app, std::nullopt, projectID, app.snapshot().capabilityDefinitions);
        screen.reset(sheet);
        sheet->show();
        sheet->setName(QStringLiteral("Laptop agent"));
        QPushButton *create = creationButtonTitled(*sheet, QStringLiteral("Create token"));
        ASSERT_TRUE(create);
        maker.press = [create] { create->click(); };
        // Here it is the created connection, not a closed sheet, that ends the offer to press.
        maker.canPress = [sheet, create] { return !sheet->created() && create->isEnabled(); };
        maker.failure = [sheet] { return sheet->error(); };
        // Both the connection and its token must be there: a result with an empty token does not
        // count as done.
        maker.done = [sheet] { return sheet->created().has_value() && !sheet->created()->token.isEmpty(); };
        maker.count = [snapshot] {
            return creationsNamed(snapshot().value("credentials").toArray(), "name", "Laptop agent");
        };
        break;
    }
    case Creation::Member: {
        test::await(app.team().refreshMembers());
        auto *sheet = new TeamMemberSheet(app, app.team(), std::nullopt, false);
        screen.reset(sheet);
        sheet->show();
        sheet->setFolder(repository.path());
        QLineEdit *name = nullptr;
        // Picks the field by its accessible name, since the sheet may hold several line edits;
        // without a match the pointer stays null and the assertion below stops the test.
        for (QLineEdit *field : sheet->findChildren<QLineEdit *>())
            name = field->accessibleName() == QStringLiteral("Name") ? field : name;
        ASSERT_TRUE(name);
        // Selects whatever the field already holds, so that typing replaces it instead of adding
        // to it.
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("Reviewer"));
        QPushButton *add = creationButtonTitled(*sheet, QStringLiteral("Save"));
        ASSERT_TRUE(add);
        maker.press = [add] { add->click(); };
        maker.canPress = [sheet, add] { return sheet->isVisible() && add->isEnabled(); };
        maker.failure = [sheet] { return sheet->error(); };
        maker.done = [sheet] { return sheet->result() == QDialog::Accepted; };
        // Capturing by reference works because core and projectID live as long as the test body.
        // This block's own locals, such as the name field, are gone by the time the callback runs
        // and must not be used in it.
        maker.count = [&] {
            return creationsNamed(test::callObject(*core.client, "team.list", {{"projectId", projectID}})
                                      .value("members")
                                      .toArray(),
                                  "name", "Reviewer");
        };
        break;
    }
    case Creation::Message: {
        // A message needs someone to receive it, so the member is saved through the core first,
        // then loaded into the team model, and only then is the conversation opened.
        const QString memberID = test::saveMember(
            *core.client,
            {.projectId = projectID, .name = QStringLiteral("Ada"), .repositoryPath = repository.path()});
        ASSERT_FALSE(memberID.isEmpty());
        TeamModel &team = app.team();
        team.selectProject(projectID);
        test::await(team.refreshMembers());
        test::await(team.openConversation(memberID, std::nullopt, true));
        ASSERT_TRUE(team.state() && team.conversationId());
        TeamConversationTarget target;
        // Ties the composer to this one conversation; the same key later finds its draft and its
        // messages.
        target.key = TeamConversationKey{memberID, *team.conversationId()};
        auto *view = new TeamComposerView(app, team);
        screen.reset(view);
        view->resize(800, 300);
        view->show(team.members().first(), *team.state(), target);
        // The qualified call is needed because the composer's own show, used just above with
        // arguments, hides the one of QWidget that makes it visible.
        view->QWidget::show();
        auto *editor = view->findChild<TeamMessageEditor *>(QStringLiteral("messageEditor"));
        ASSERT_TRUE(editor);
        editor->setFocus();
        QTest::keyClicks(editor, QStringLiteral("Only once"));
        maker.press = [editor] { QTest::keyClick(editor, Qt::Key_Return); };
        // While a message travels Send stays enabled as "Sending…" and does nothing.
        maker.canPress = [view, editor] {
            return editor->canSend() && view->sendButton()->text() == QStringLiteral("Send");
        };
        maker.failure = [&team] {
            return team.composerNotice() ? std::optional(team.composerNotice()->message) : std::nullopt;
        };
        // The key is copied into the callback because target ends with this block. An empty editor
        // is not enough: the stored draft must be empty and the notice gone as well.
        maker.done = [&team, editor, key = target.key] {
            return editor->toPlainText().isEmpty() && team.draft(key).text.isEmpty() &&
                   !team.composerNotice();
        };
        maker.count = [&core, key = target.key] {
            const QJsonObject state =
                test::callObject(*core.client, "team.state",
                                 {{"memberId", key.memberID}, {"conversationId", key.conversationID}});
            // Counts only user messages with exactly the typed text, so other entries in the
            // conversation do not matter.
            int sent = 0;
            for (const QJsonValue &message : state.value("messages").toArray()) {
                sent += message["kind"] == "userMessage" && message["text"] == "Only once" ? 1 : 0;
            }
            return sent;
        };
        break;
    }
    }

    const pid_t pid = pid_t(test::lockedCorePid(core.data.path()));
    // Must hold before any signal is sent: kill with a pid of 0 reaches the test's own process
    // group, and with -1 every process it may signal.
    ASSERT_GT(pid, 0) << "the core's lock names no process";
    // Waits before the core is stopped, since a button that still needs an answer from the core
    // could not become ready afterwards.
    ASSERT_TRUE(test::spinUntil(maker.canPress)) << "nothing to press";
    // A stopped process is still alive, so the client meets silence rather than a core that has
    // exited.
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    // Resumes the core on every way out of the test. Declared last, it runs first, before the
    // screen, the app and the core are torn down; a core left stopped could not respond to any of
    // that.
    auto goOn = qScopeGuard([pid] { ::kill(pid, SIGCONT); });
    maker.press();
    // The call gives up after 2s; the 30s leave room for a slow machine. The exact message is
    // compared, so another failure does not pass for the missing answer.
    ASSERT_TRUE(test::spinUntil([&] { return maker.failure() == core_messages::noResponse(); }, 30s))
        << "the stopped core's silence was never told";
    // Nothing may look made yet, as the core has had no chance to answer.
    EXPECT_FALSE(maker.done());

    if (c.again == PressAgain::WhileStopped) {
        ASSERT_TRUE(test::spinUntil(maker.canPress)) << "the unanswered action cannot be pressed again";
        maker.press();
        // The core goes on only after the second press, so it wakes with the first request still
        // unanswered and the person already having tried again.
        ASSERT_EQ(::kill(pid, SIGCONT), 0);
    } else {
        ASSERT_EQ(::kill(pid, SIGCONT), 0); // the late answer ends it by itself
    }
    // Waits for the screen before counting; asking the core earlier could find a creation still on
    // its way.
    ASSERT_TRUE(test::spinUntil(maker.done, 30s)) << "the screen never showed what was made";
    EXPECT_FALSE(maker.canPress()) << "what was made is offered to be made again";
    // Only a screen still open is checked for a leftover failure, since nobody sees the text of a
    // closed one.
    if (screen->isVisible()) {
        EXPECT_EQ(maker.failure(), std::nullopt) << "the failure stays beside what was made";
    }
    // Two would mean that the second press, or a repeated request, made another; none, that the
    // screen showed something the core does not hold.
    EXPECT_EQ(maker.count(), 1);
    // The widgets go first, while the app and client they use are still working, and then the
    // client is stopped.
    screen.reset();
    core.client->stop();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnansweredCreation,
    ::testing::Values(
        UnansweredCreationCase{"SendAgainWhileStopped", Creation::Message, PressAgain::WhileStopped},
        UnansweredCreationCase{"SendThenTheCoreGoesOn", Creation::Message, PressAgain::AfterItGoesOn},
        UnansweredCreationCase{"NewProjectAgainWhileStopped", Creation::Project, PressAgain::WhileStopped},
        UnansweredCreationCase{"NewProjectThenTheCoreGoesOn", Creation::Project, PressAgain::AfterItGoesOn},
        UnansweredCreationCase{"NewCollectionAgainWhileStopped", Creation::Collection,
                               PressAgain::WhileStopped},
        UnansweredCreationCase{"NewCollectionThenTheCoreGoesOn", Creation::Collection,
                               PressAgain::AfterItGoesOn},
        UnansweredCreationCase{"NewConnectionAgainWhileStopped", Creation::Connection,
                               PressAgain::WhileStopped},
        UnansweredCreationCase{"NewConnectionThenTheCoreGoesOn", Creation::Connection,
                               PressAgain::AfterItGoesOn},
        UnansweredCreationCase{"AddMemberAgainWhileStopped", Creation::Member, PressAgain::WhileStopped},
        UnansweredCreationCase{"AddMemberThenTheCoreGoesOn", Creation::Member, PressAgain::AfterItGoesOn}),
    [](const ::testing::TestParamInfo<UnansweredCreationCase> &info) {
        // Gives names such as
        // Cases/UnansweredCreation.MakesOneAndEndsAsIfAnswered/SendAgainWhileStopped in place of a
        // bare index.
        return std::string(info.param.name);
    });

} // namespace
} // namespace kelm
