// The conversation screen over a scripted core: what it shows for a loaded conversation, the archive
// message that stays with its conversation, and the inputs that must not break it: long names, a stored
// "emoji" that is not one, an absurd context count.
#include "../team/team_json.h"
#include "main_window_fixture.h"
#include "quiet_core.h"

#include "integrations/integrations_sheet.h"
#include "knowledge/views/knowledge_library_view.h"
#include "shell/team_sheet_host.h"
#include "team/composer/team_composer_view.h"
#include "team/conversation/team_chat_banners.h"
#include "team/conversation/team_chat_header.h"
#include "team/conversation/team_chat_view.h"
#include "team/conversation/team_conversation_bar.h"
#include "team/conversation/team_transcript_panel.h"
#include "team/conversation/team_unread_view.h"
#include "team/model/team_model.h"
#include "ui/markdown/team_markdown_view.h"
#include "ui/text/elided_label.h"
#include "ui/widgets/team_member_icon.h"

#include <QDialog>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

// Builds the core's "team.state" answer for member m1 in a worktree. The conversation list names
// c1 and c2 whichever of them is asked for, so both stay in the switcher, while the workspace path
// follows the id: "c2" gives "/wt/c2".
QJsonObject worktreeState(const QString &conversationID) {
    QJsonObject state = teamStateJson("m1", conversationID, teamMessagesJson(1, 2));
    state.insert("workspaceMode", "worktree");
    state.insert("workspacePath", "/wt/" + conversationID);
    state.insert("account", QJsonObject{{"type", "chatgpt"}, {"email", "ada@example.com"}});
    QJsonArray conversations;
    for (const QString &id : {QStringLiteral("c1"), QStringLiteral("c2")})
        conversations.append(QJsonObject{{"id", id},
                                         {"memberId", "m1"},
                                         {"title", "Conversation " + id},
                                         {"createdAt", "2025-01-01T00:00:00Z"},
                                         {"updatedAt", "2025-01-01T00:00:00Z"}});
    state.insert("conversations", conversations);
    return state;
}

// Runs a real model over a scripted core with a single member, m1 of P1. A test opens a
// conversation with open(), builds the view with screen() and then reads its parts; open() has to
// come first where the test expects content.
class TeamChatViewTest : public ::testing::Test {
protected:
    // The answers are scripted before harness.start(), so that a request made while starting finds
    // its reply. The member refresh ends the set-up because screen() takes the first member of the
    // list, which must not be empty.
    void SetUp() override {
        serveMember(teamMemberJson("m1", "P1"));
        harness.core->reply("team.overview", FakeReply::ok(R"({"members":[]})"));
        // A handler rather than a fixed reply, so that one script serves both conversations: a
        // request for "c2" is answered with c2's state, and one that names no conversation with
        // c1's.
        harness.core->on("team.state", [](const QJsonObject &params) {
            const QString conversation = params.value("conversationId").toString();
            return FakeReply::ok(compact(worktreeState(conversation.isEmpty() ? "c1" : conversation)));
        });
        harness.core->reply("team.connect", FakeReply::ok("{}"));
        harness.core->reply("team.workspace.display", FakeReply::ok("{}"));
        harness.core->reply("team.read", FakeReply::ok("{}"));
        harness.start();
        team().selectProject(QStringLiteral("P1"));
        await(team().refreshMembers());
    }

    // Replaces the whole member list with this one member. The model learns of it at its next
    // refreshMembers(), so a test that calls this after SetUp has to refresh before it builds a
    // view.
    void serveMember(const QJsonObject &member) {
        harness.core->reply("team.list", FakeReply::ok(compact(teamMembersJson({member}))));
    }

    // Waits for the load and checks that the model now holds the conversation asked for. A failed
    // ASSERT leaves only this helper: the failure is recorded, but the calling test runs on.
    void open(const QString &conversation) {
        await(team().openConversation("m1", conversation, true));
        ASSERT_TRUE(team().state());
        ASSERT_EQ(team().state()->conversationId, conversation);
    }

    // Copies nothing from the conversation itself: the view gets the model and the first member,
    // and the tests call refreshNow() to bring its parts up to date. The width of 1000 is the
    // bound that the long name is measured against.
    std::unique_ptr<TeamChatView> screen() {
        auto view = std::make_unique<TeamChatView>(*harness.model, team(), team().members().first());
        view->resize(1000, 700);
        return view;
    }

    TeamModel &team() { return harness.model->team(); }

    // Owns the model and the core that the views refer to. The views are locals of the test
    // bodies, so they are gone before the fixture destroys this.
    WindowHarness harness;
};

TEST_F(TeamChatViewTest, ShowsTheConversationItLoaded) {
    open("c1");
    auto view = screen();
    // Brings the screen up to date in this call, so the checks below can read it without turning
    // the event loop.
    view->refreshNow();
    EXPECT_EQ(view->header()->statusText(), "Ready");
    EXPECT_EQ(view->header()->folderLabel(), "m1") << "the last part of /src/m1";
    EXPECT_FALSE(view->header()->modelLabel().isEmpty());
    EXPECT_EQ(view->transcript()->chatRows().size(), 2);
    EXPECT_TRUE(view->composer()->isVisibleTo(view.get()));
    EXPECT_EQ(view->composer()->target().key, (TeamConversationKey{"m1", "c1"}));
    EXPECT_EQ(view->bar()->accountText(), "ada@example.com");
    // One entry for each conversation that worktreeState lists, not just the one that is open.
    EXPECT_EQ(view->bar()->switcher()->menu()->actions().size(), 2);
    EXPECT_TRUE(view->bar()->archiveButton()->isVisibleTo(view.get()));

    // The session menu is filled from the same rules when it opens.
    QMenu menu;
    view->fillSessionMenu(menu);
    QStringList titles;
    // Separators are left out, as they have no title to compare. The titles are collected first so
    // that the checks do not depend on the order of the menu.
    for (QAction *action : menu.actions())
        if (!action->isSeparator())
            titles.append(action->text());
    EXPECT_TRUE(titles.contains("New conversation"));
    EXPECT_TRUE(titles.contains("Disconnect Codex"));
    EXPECT_TRUE(titles.contains(QString::fromUtf8("Remove member…")));
}

TEST_F(TeamChatViewTest, UnreadRepliesOpenTheirLinksThroughTheApplication) {
    // The scheme is the application's own but the id is malformed, so opening it ends in an error
    // message that only the application gives. That message shows which opener got the link,
    // without any entry having to exist.
    const QString link = "kelm://entry/not-an-id";
    harness.core->reply("team.unread",
                        FakeReply::ok(compact(QJsonObject{
                            {"messages", QJsonArray{teamMessageJson(2, "i2", "See [it](" + link + ")")}}})));
    open("c1");
    auto view = screen();
    QMenu menu;
    view->fillSessionMenu(menu);
    // Stays null when the menu does not offer the entry, and the ASSERT after the loop stops the
    // test before trigger() would use it.
    QAction *unread = nullptr;
    for (QAction *action : menu.actions())
        if (action->text() == QString::fromUtf8("Unread replies…"))
            unread = action;
    ASSERT_TRUE(unread);
    unread->trigger();
    // The cast gives null for any other kind of sheet, so the ASSERT below checks both that a
    // sheet opened and that it is the right one.
    auto *sheet = qobject_cast<TeamUnreadView *>(view->openSheet());
    ASSERT_TRUE(sheet);
    sheet->show();
    // The replies come from the core after the sheet has opened. Waiting for the message and for
    // the end of the load keeps the search for the markdown view from running on a half-filled
    // sheet.
    ASSERT_TRUE(spinUntil([&] { return sheet->messages().size() == 1 && !sheet->busy(); }));
    auto *markdown = sheet->findChild<TeamMarkdownView *>();
    ASSERT_TRUE(markdown);
    EXPECT_TRUE(markdown->activateLink(link));
    EXPECT_EQ(harness.model->errorMessage(),
              QString::fromUtf8("This Kelm link is not supported. Ask for a link to the document, entry, or "
                                "conversation."))
        << "the application's link opener answered, not the desktop's";
}

// The header's knowledge and integrations buttons ask for the member's sheets, and the shell's host opens
// them over the window; closing one clears its request, so the button opens it again.
TEST_F(TeamChatViewTest, MemberKnowledgeAndIntegrationsOpenOverTheWindow) {
    open("c1");
    QWidget window;
    TeamSheetHost host(*harness.model, &window);
    auto view = screen();
    const TeamMember member = team().members().first();
    Sheets &sheets = harness.model->sheets();
    // Each row holds functions instead of values, because the sheet and its request change with
    // every click and have to be read again each time.
    const struct {
        const char *button;
        std::function<QDialog *()> sheet;
        std::function<bool(QDialog &)> shows;
        // Returns a reference, so the lambdas below spell out their return type. Without it they
        // would return a copy, and the reference handed out here would point to an optional that
        // is already destroyed.
        std::function<const std::optional<TeamMember> &()> request;
    } cases[] = {
        {"Member knowledge", [&] { return host.knowledgeSheet(); },
         [](QDialog &sheet) { return sheet.findChild<KnowledgeLibraryView *>() != nullptr; },
         [&]() -> const std::optional<TeamMember> & { return sheets.memberKnowledge(); }},
        {"Member integrations", [&] { return host.integrationsSheet(); },
         [&](QDialog &sheet) {
             return qobject_cast<IntegrationsSheet *>(&sheet) && sheet.windowTitle().contains(member.name);
         },
         [&]() -> const std::optional<TeamMember> & { return sheets.memberIntegrations(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        QToolButton *button = nullptr;
        // The buttons are told apart by their accessible name, the one a screen reader gives, so
        // the test also fails if that name is lost.
        for (QToolButton *candidate : view->header()->findChildren<QToolButton *>())
            if (candidate->accessibleName() == QLatin1String(c.button))
                button = candidate;
        ASSERT_TRUE(button);
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round);
            button->click();
            // A guarded pointer: it turns null if the dialog is deleted, so nothing here keeps the
            // address of a sheet that is gone.
            QPointer<QDialog> sheet = c.sheet();
            ASSERT_TRUE(sheet) << "the button opened no sheet";
            ASSERT_TRUE(c.request());
            EXPECT_EQ(c.request()->id, member.id) << "asked for another member's sheet";
            EXPECT_TRUE(c.shows(*sheet));
            EXPECT_EQ(sheet->parentWidget(), &window);
            EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
            // No event loop runs between this and the two checks below, so the request and the
            // host's sheet must both be cleared within the call.
            sheet->reject();
            EXPECT_FALSE(c.request()) << "closing the sheet left its request";
            EXPECT_FALSE(c.sheet());
        }
    }
}

TEST_F(TeamChatViewTest, AnotherMembersStateLeavesTheScreenWithoutOne) {
    open("c1");
    // A copy of m1 under another id. The model still holds the state of m1's conversation, so the
    // view has to compare the state's member with its own instead of showing whatever is loaded.
    TeamMember other = team().members().first();
    other.id = "m2";
    TeamChatView view(*harness.model, team(), other);
    view.refreshNow();
    EXPECT_FALSE(view.context().state);
    EXPECT_EQ(view.header()->statusText(), QString()) << "no status indicator";
    EXPECT_FALSE(view.composer()->isVisibleTo(&view));
    EXPECT_TRUE(view.transcript()->chatRows().isEmpty());
}

TEST_F(TeamChatViewTest, TheArchiveMessageStaysWithItsConversation) {
    harness.core->reply("team.workspace.archive", FakeReply::failure("The worktree is busy."));
    open("c1");
    auto view = screen();
    view->refreshNow();
    // With false the view sends the archive request, which the script above refuses. The refusal
    // comes back later, hence the wait on the next line.
    view->changeWorkspace(*team().state(), false);
    ASSERT_TRUE(spinUntil([&] { return view->archiveError().has_value(); }));
    EXPECT_EQ(*view->archiveError(), "The worktree is busy.");
    EXPECT_FALSE(team().error()) << "moved from the error row into the archive row";
    view->refreshNow();
    EXPECT_EQ(view->statusRows()->archiveText(), "The worktree is busy.");
    EXPECT_EQ(view->statusRows()->errorText(), QString());

    // The same view stays in use while the model moves to c2, so the message has to go because the
    // conversation changed and not because a new view started empty.
    open("c2");
    view->refreshNow();
    EXPECT_FALSE(view->archiveError()) << "another conversation is shown";
    EXPECT_EQ(view->statusRows()->archiveText(), QString());
}

TEST_F(TeamChatViewTest, AFailureForAConversationLeftMeanwhileIsNotShownOnTheNewOne) {
    harness.core->reply("team.workspace.archive", FakeReply::failure("The worktree is busy."));
    // Keeps the core's answer back until releaseNext(), which leaves time to change the
    // conversation while the request is still open.
    harness.core->hold("team.workspace.archive");
    open("c1");
    auto view = screen();
    view->refreshNow();
    view->changeWorkspace(*team().state(), false);
    // The request must have reached the core before c2 is opened. Otherwise the failure might not
    // belong to a conversation already left.
    ASSERT_TRUE(spinUntil([&] { return harness.core->heldCount() == 1; }));
    open("c2");
    ASSERT_TRUE(harness.core->releaseNext());
    ASSERT_TRUE(spinUntil([&] { return !team().acting(); }));
    // The check below expects that nothing appears, which means little while work is pending. With
    // the model and the core at rest, no late answer can still set the error.
    ASSERT_TRUE(quiesce(*harness.model, *harness.core)) << "the archive left work running";
    view->refreshNow();
    EXPECT_FALSE(view->archiveError());
}

TEST_F(TeamChatViewTest, BadInputStaysOnScreen) {
    // Three hundred of a wide letter, far more than a view 1000 wide can show on one line.
    const QString longName = QString(300, QLatin1Char('W'));
    QJsonObject member = teamMemberJson("m1", "P1", longName);
    member.insert("emoji", "ab"); // two letters: not one emoji
    serveMember(member);
    await(team().refreshMembers());
    // Takes the place of the handler from SetUp. 9.0e15 tokens in a window of 3 would be 3e17
    // percent, so the share has to be capped at 100 before it is shown as text.
    harness.core->on("team.state", [](const QJsonObject &) {
        QJsonObject state = worktreeState("c1");
        state.insert("contextTokens", QJsonValue(9.0e15));
        state.insert("contextWindow", 3);
        return FakeReply::ok(compact(state));
    });
    open("c1");
    auto view = screen();
    view->show();
    view->refreshNow();
    EXPECT_EQ(view->bar()->contextText(), "100% context");
    auto *name = view->findChild<ui::ElidedLabel *>("memberName");
    ASSERT_TRUE(name);
    name->grab(); // a painted label offers what it cut as its help
    EXPECT_EQ(name->toolTip(), longName);
    EXPECT_EQ(name->text(), longName);
    EXPECT_LT(name->shownText().size(), longName.size()) << "cut to the width";
    // The long name must be cut instead of widening the window: 1000 is the width that screen()
    // set.
    EXPECT_LE(view->width(), 1000);
    auto *icon = view->findChild<TeamMemberIcon *>();
    ASSERT_TRUE(icon);
    // "ab" came in as the stored emoji, but the icon falls back to the person instead of drawing
    // the letters.
    EXPECT_TRUE(icon->showsPerson());
}

// Checks the rule and the widget side by side: wherever MemberEmoji::isValid refuses a text, the
// icon has to show the person.
TEST(TeamMemberIconTest, OnlyOneEmojiIsAnIcon) {
    struct Case {
        const char *name;
        QString text;
        bool valid;
    };
    // Length alone cannot decide these. "1" is refused, yet the same digit followed by U+FE0F and
    // U+20E3 is one keycap; the joined sequence is three code points that count as one emoji,
    // while two plain emoji are refused.
    const std::vector<Case> cases{
        {"empty", QString(), false},
        {"a letter", QStringLiteral("a"), false},
        {"number sign", QStringLiteral("#"), false},
        {"a digit", QStringLiteral("1"), false},
        {"two emoji", QString::fromUtf8("🙂🙂"), false},
        {"emoji and a letter", QString::fromUtf8("🙂a"), false},
        {"one emoji", QString::fromUtf8("🙂"), true},
        {"joined sequence", QString::fromUtf8("🧑\u200d💻"), true},
        {"keycap", QString::fromUtf8("1\ufe0f\u20e3"), true},
        {"copyright sign", QString::fromUtf8("\u00a9"), true},
        {"presentation selector", QString::fromUtf8("🛠\ufe0f"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MemberEmoji::isValid(c.text), c.valid);
        TeamMemberIcon icon(c.text, 17);
        EXPECT_EQ(icon.showsPerson(), !c.valid);
    }
    // One character, but longer than 64 UTF-16 units.
    QString family = QString::fromUtf8("👩");
    // The first emoji takes 2 units and each pass adds a joiner and another emoji, 3 units, so the
    // text ends at 2 + 30 * 3 = 92 units.
    for (int i = 0; i < 30; ++i)
        family += QString::fromUtf8("\u200d👩");
    EXPECT_FALSE(MemberEmoji::isValid(family));
    // No emoji stored at all is a case of its own beside the empty text above, and it shows the
    // person too. Given 28, the widget measures 31 by 31.
    TeamMemberIcon icon(std::nullopt, 28);
    EXPECT_TRUE(icon.showsPerson());
    EXPECT_EQ(icon.size(), QSize(31, 31));
}

} // namespace
