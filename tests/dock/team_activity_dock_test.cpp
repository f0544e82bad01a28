// The activity dock over a scripted core: chips kept in place, the preview chip, the panel's question load
// (only the latest applies), reminders hiding questions, keyboard shortcuts from the composer, closing a
// tab and its navigation, unread replies marked read, and the workspace-problem sheet.
#include "../team/team_json.h"
#include "app_model_fixture.h"
#include "detached_waits.h"
#include "quiet_core.h"

#include "services/views/team_notification_settings.h"
#include "shell/team_sheet_host.h"
#include "team/composer/team_message_editor.h"
#include "team/conversation/team_approval_view.h"
#include "team/dock/dock_unread_replies.h"
#include "team/dock/dock_work_feedback.h"
#include "team/dock/session_attention_view.h"
#include "team/dock/team_activity_dock.h"
#include "team/dock/team_activity_panel.h"
#include "team/dock/team_dock_chip.h"
#include "team/dock/workspace_problem_sheet.h"
#include "team/model/team_model.h"
#include "team/model/team_tabs.h"
#include "ui/sheets/busy_area.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

// Builds one conversation entry for the scripted overview. The input reasons follow needsInput, so
// a waiting conversation carries the single reason "Question" and the others an empty list. The
// entries of extra go in last: a new key such as "inputKey" is added, while a key already set
// here, such as "title", would be replaced.
QJsonObject dockTestConversation(const QString &id, const QString &title, bool needsInput, int unread,
                                 const QJsonObject &extra = {}) {
    QJsonObject conversation{{"id", id},
                             {"title", title},
                             {"updatedAt", "2025-01-01T00:00:00Z"},
                             {"unreadCount", unread},
                             {"needsInput", needsInput},
                             {"inputReasons", needsInput ? QJsonArray{"Question"} : QJsonArray{}}};
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        conversation.insert(it.key(), it.value());
    return conversation;
}

// Gives a question the id the caller chooses, which the tests later find on its card, while the
// inner question's id is "q" for every one. Two results in the same reply therefore differ by the
// outer id and the text.
QJsonObject dockTestQuestion(const QString &id, const QString &text) {
    return {{"id", id},
            {"kind", "question"},
            {"title", "Question"},
            {"detail", ""},
            {"questions", QJsonArray{QJsonObject{{"id", "q"}, {"header", "Q"}, {"question", text}}}}};
}

// Holds one project, one member named Ada, and a dock in a real window. A test changes what the
// core reports through setConversations(), then checks the dock, the model, or the parameters the
// core recorded. The scripted answers are installed in SetUp(), and a test may replace any of them
// before the call it cares about.
class TeamActivityDockTest : public ::testing::Test, public AppModelFixture {
protected:
    void SetUp() override {
        // The answers are scripted before make() and refresh(), because those calls already reach
        // the core.
        serve(alpha.snapshot());
        core->on("team.list", [this](const QJsonObject &) {
            return FakeReply::ok(compact(teamMembersJson(QJsonArray{teamMemberJson(memberID, alpha.id)})));
        });
        // The handler reads the overview field on each call instead of taking a copy now. During
        // SetUp() that field is still an empty array, so the first load reports no members;
        // setConversations() fills it later and refreshes.
        core->on("team.overview", [this](const QJsonObject &) {
            return FakeReply::ok(compact(QJsonObject{{"members", overview}}));
        });
        // Echoes the requested member and conversation ids back, so opening any of a, b or c works
        // without a script of its own.
        core->on("team.state", [this](const QJsonObject &params) {
            return FakeReply::ok(compact(teamStateJson(params.value("memberId").toString(),
                                                       params.value("conversationId").toString())));
        });
        core->reply("team.unread", FakeReply::ok(R"({"messages":[]})"));
        core->reply("team.feedback", FakeReply::ok(R"({"questions":[]})"));
        core->reply("team.locate", FakeReply::ok(compact(QJsonObject{{"projectId", alpha.id}})));
        app = &make();
        await(app->refresh());
        // Both halves of the condition matter: the count shows that the overview was asked for,
        // and allAnswered() that no reply is still on its way. With the count alone, a late reply
        // could arrive in the middle of a test.
        ASSERT_TRUE(spinUntil([&] { return core->count("team.overview") > 0 && allAnswered(*core); }))
            << "the Team overview never loaded";
        ASSERT_TRUE(spinPastPosted()) << "what the overview handed on never ran";
        window.resize(1000, 600);
        auto *layout = new QVBoxLayout(&window);
        layout->addStretch(1);
        // The dock is built only after the model has settled, so each test starts from a dock over
        // an empty overview. It is a child of window, which deletes it.
        dock = new TeamActivityDock(*app, app->team(), app->conversationTabs(), &window);
        layout->addWidget(dock);
        window.show();
    }

    // One member with these conversations.
    void setConversations(const QJsonArray &conversations, int needsInputCount = 0, int unread = 0) {
        // Replaces the whole overview, so a conversation left out of the list is gone after the
        // refresh. The member's totals are passed separately and not summed from the
        // conversations; the caller keeps them in step, as when one conversation has 3 unread
        // replies and the member's unread is 3 too.
        overview = QJsonArray{QJsonObject{{"id", memberID},
                                          {"projectId", alpha.id},
                                          {"name", "Ada"},
                                          {"status", "ready"},
                                          {"revoked", false},
                                          {"unreadCount", unread},
                                          {"needsInputCount", needsInputCount},
                                          {"conversations", conversations}}};
        // The refresh is awaited because callers read overviewMembers() or the dock's chips right
        // after this returns.
        await(app->team().refresh());
    }

    // Uses the same member and project names as setConversations(), so a tab opened directly
    // matches the overview. Elsewhere the tests name this tab by memberID + "/" + conversationID.
    TeamTab tab(const QString &conversationID, const QString &title) const {
        return TeamTab{memberID, conversationID, "Ada", title, alpha.id, "Alpha"};
    }

    // Opens a conversation by its link and waits for the result. The optional separates "no answer
    // yet" from "answered false", so a refusal fails the second assertion at once instead of
    // looking like a timeout. An assertion that fails here ends this helper only, not the test
    // that called it.
    void openSession(const QString &conversationID) {
        std::optional<bool> opened;
        app->openTeamSession("kelm://team/" + memberID + "/" + conversationID, false,
                             [&](bool result) { opened = result; });
        ASSERT_TRUE(spinUntil([&] { return opened.has_value(); }));
        ASSERT_TRUE(*opened);
        ASSERT_TRUE(spinPastPosted()) << "what opening the session handed on never ran";
    }

    const ProjectJson alpha{"Alpha"};
    const QString memberID = newID();
    const QString a = newID(), b = newID(), c = newID();
    QJsonArray overview;
    AppModel *app = nullptr;
    // Members are destroyed before the AppModelFixture base, so the window, with the dock and any
    // other child still in it, is gone before the state that base holds.
    QWidget window;
    TeamActivityDock *dock = nullptr;
};

// Follows the chip count through 1, 1 and 2. Opening b takes over the chip of the unkept a; once b
// has a draft it is no longer a preview, so opening a again has to add a second chip.
TEST_F(TeamActivityDockTest, OneItalicPreviewChipThatTypingKeeps) {
    setConversations({dockTestConversation(a, "Plans", false, 0), dockTestConversation(b, "Bugs", false, 0)});
    openSession(a);
    openSession(b);
    ASSERT_EQ(dock->chips().size(), 1) << "B replaced the preview A";
    EXPECT_EQ(dock->chips().first()->tabID(), memberID + "/" + b);
    EXPECT_TRUE(dock->chips().first()->state().preview);
    EXPECT_TRUE(dock->chips().first()->state().current);

    // The draft is written through the model and no composer takes part. Nothing spins the event
    // loop before the next check, so the chip has to lose its preview state within this call.
    app->team().editDraft(TeamConversationKey{memberID, b}, "Typing");
    EXPECT_FALSE(dock->chips().first()->state().preview) << "a draft keeps the tab";
    openSession(a);
    EXPECT_EQ(dock->chips().size(), 2);
}

// The bell asks for the notification settings, which the shell's host opens over the window; closing them
// clears the request, so the bell opens them again.
TEST_F(TeamActivityDockTest, TheBellOpensTheNotificationSettingsOverTheWindow) {
    TeamSheetHost host(*app, &window);
    // The second round is the real check of the clean-up: it needs a new request and a new sheet
    // after the first one was closed.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        dock->notificationButton()->click();
        // The host owns the sheet's lifetime and may delete it on closing, so the test watches it
        // through a QPointer and asks the host again after reject().
        QPointer<QDialog> sheet = host.notificationSettingsSheet();
        ASSERT_TRUE(qobject_cast<TeamNotificationSettings *>(sheet)) << "the bell opened no settings";
        EXPECT_TRUE(app->sheets().notificationSettings());
        EXPECT_EQ(sheet->parentWidget(), &window);
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        sheet->reject();
        EXPECT_FALSE(app->sheets().notificationSettings()) << "closing the settings left the request";
        EXPECT_FALSE(host.notificationSettingsSheet());
    }
}

TEST_F(TeamActivityDockTest, ChipsAreKeptAndOnlyTheChangedOneIsRedone) {
    // Opened with true, both tabs stay side by side, unlike the two sessions of the preview test.
    // The third chip comes from the overview: c has no tab but needs input, so it is shown after
    // the tabs with open set to false.
    app->conversationTabs().open(tab(a, "Plans"), true);
    app->conversationTabs().open(tab(b, "Bugs"), true);
    setConversations({dockTestConversation(a, "Plans", false, 0), dockTestConversation(b, "Bugs", false, 0),
                      dockTestConversation(c, "Asking", true, 0)},
                     1);
    // Keeps the chip pointers themselves. The later comparison is of addresses, so a dock that
    // rebuilt its chips with equal contents would still fail it.
    const QList<TeamDockChip *> before = dock->chips();
    ASSERT_EQ(before.size(), 3) << "two tabs and an activity chip";
    EXPECT_FALSE(before.at(2)->state().open);
    EXPECT_EQ(before.at(2)->state().mark, TeamDockChipState::Mark::Input);

    // A copy by value, taken before the refresh, so the later comparison sets the chip's new state
    // against its old one and not against itself.
    const TeamDockChipState unchanged = before.at(0)->state();
    // Only b differs from the first overview: its unread count goes from 0 to 3, and the member's
    // total with it. The chips of a and c have no reason to change.
    setConversations({dockTestConversation(a, "Plans", false, 0), dockTestConversation(b, "Bugs", false, 3),
                      dockTestConversation(c, "Asking", true, 0)},
                     1, 3);
    EXPECT_EQ(dock->chips(), before) << "the same chip objects, in place";
    EXPECT_EQ(before.at(0)->state(), unchanged);
    EXPECT_EQ(before.at(1)->state().mark, TeamDockChipState::Mark::Unread);
    EXPECT_EQ(before.at(1)->state().unread, 3);

    // Move left on the first open tab and on the transient chip is absent; a drop onto it is refused.
    std::unique_ptr<QMenu> first(before.at(0)->contextMenu(nullptr));
    std::unique_ptr<QMenu> second(before.at(1)->contextMenu(nullptr));
    std::unique_ptr<QMenu> transient(before.at(2)->contextMenu(nullptr));
    // Collects the action texts in menu order, so the checks below cover both which actions exist
    // and where they stand. The menus have no parent, so the unique_ptrs own them.
    auto titles = [](QMenu *menu) {
        QStringList out;
        for (QAction *action : menu->actions())
            out.append(action->text());
        return out;
    };
    EXPECT_EQ(titles(first.get()), (QStringList{"Keep open", "Close tab"}));
    EXPECT_EQ(titles(second.get()), (QStringList{"Keep open", "Move left", "Close tab"}));
    EXPECT_EQ(titles(transient.get()), (QStringList{"Keep open", "Close tab"}));
    // One drag is tried on two targets. The drop on c is refused and must keep b as the dragged
    // tab, or the next drop would have nothing to move. The drop on a then puts b in front of it:
    // a, b becomes b, a, and the chip of c stays last. The chips are again the same objects in a
    // new order.
    dock->setDragging(memberID + "/" + b);
    EXPECT_FALSE(dock->drop(memberID + "/" + c)) << "a transient chip takes no drop";
    EXPECT_EQ(dock->dragging(), memberID + "/" + b) << "a refused drop leaves the drag as it was";
    EXPECT_TRUE(dock->drop(memberID + "/" + a));
    EXPECT_EQ(app->conversationTabs().tabs().first().conversationID, b);
    EXPECT_EQ(dock->chips(), (QList<TeamDockChip *>{before.at(1), before.at(0), before.at(2)}));
}

TEST_F(TeamActivityDockTest, OverviewMenuShowsSectionTitlesAsText) {
    app->conversationTabs().open(tab(a, "Plans"), true);
    setConversations({dockTestConversation(a, "Plans", false, 0), dockTestConversation(c, "Asking", true, 0)},
                     1);
    std::unique_ptr<QMenu> menu(dock->overviewMenu(nullptr));
    QStringList shown;
    for (QAction *action : menu->actions()) {
        // Section titles are widget actions whose text sits in a QLabel, not in the action, so
        // they are read from the label and put in brackets to tell them from ordinary entries. The
        // cast relies on that default widget being a QLabel.
        if (auto *section = qobject_cast<QWidgetAction *>(action))
            shown.append("[" + static_cast<QLabel *>(section->defaultWidget())->text() + "]");
        else
            shown.append(action->text());
    }
    EXPECT_EQ(shown, (QStringList{"[Open conversations]", "Plans · Ada · Alpha", "[Ada · Alpha]",
                                  "Asking · Question"}));
}

TEST_F(TeamActivityDockTest, ControlTabFromTheComposerOpensTheNextTab) {
    setConversations({dockTestConversation(a, "Plans", false, 0), dockTestConversation(b, "Bugs", false, 0)});
    app->conversationTabs().open(tab(a, "Plans"), true);
    app->conversationTabs().open(tab(b, "Bugs"), true);
    // The editor sits in the same window as the dock and gets the key itself, as when someone is
    // typing. That lets the test check both that the tab changed and that the text stayed empty.
    auto *editor = new TeamMessageEditor("Message", &window);
    editor->show();
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_Tab, Qt::ControlModifier);
    // The selection changes at once; the tab becomes the active one when its conversation has loaded.
    ASSERT_TRUE(spinUntil([&] {
        const std::optional<TeamTab> active = app->conversationTabs().active();
        return app->team().conversationId() == a && active && active->conversationID == a;
    }));
    EXPECT_TRUE(editor->toPlainText().isEmpty()) << "the key went to the dock, not into the text";
    // Qt reports Shift+Tab as Key_Backtab, so the way back is sent as that key with both
    // modifiers. Going back from a, the first tab, has to wrap round to b, the last one.
    QTest::keyClick(editor, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(spinUntil([&] { return app->team().conversationId() == b; }));
}

// Each tab is kept right after it is opened; without that the next session would take its place as
// the preview and there would be only one tab to close.
TEST_F(TeamActivityDockTest, ClosingTheTabOnScreenOpensTheMostRecentOrTheOverview) {
    setConversations({dockTestConversation(a, "Plans", false, 0), dockTestConversation(b, "Bugs", false, 0),
                      dockTestConversation(c, "Other", false, 0)});
    openSession(a);
    app->conversationTabs().keep(memberID + "/" + a);
    openSession(c);
    app->conversationTabs().keep(memberID + "/" + c);
    openSession(b); // recent: b c a
    app->conversationTabs().keep(memberID + "/" + b);
    ASSERT_EQ(app->section(), "team");

    app->closeConversationTab(memberID + "/" + a); // not on screen
    // The expected result is that nothing moves, so the test lets posted work run first. Checked
    // at once, the conversation would still be b even if a wrong navigation were on its way.
    ASSERT_TRUE(spinPastPosted()) << "what closing the tab handed on never ran";
    EXPECT_EQ(app->team().conversationId(), b);
    // With a already closed, c is the one tab left to go to. The shortcut below then closes c too,
    // and with no tabs left the navigation goes to the overview, "team:all".
    app->closeConversationTab(memberID + "/" + b);
    ASSERT_TRUE(spinUntil([&] { return app->team().conversationId() == c; }));
    QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(spinUntil([&] { return app->navigation() == std::optional<QString>("team:all"); }));
    EXPECT_TRUE(app->conversationTabs().tabs().isEmpty());
}

// Two opens overlap while the core holds its answers. The panel starts on c, follows the first
// open to a and the second to b. The answer to a comes while b is still opening and must leave the
// dock's opening, selection and error alone; only the completion of b clears the opening and
// closes the panel.
TEST_F(TeamActivityDockTest, OnlyTheLatestOpenActsOnItsCompletion) {
    setConversations({dockTestConversation(a, "Plans", false, 0), dockTestConversation(b, "Bugs", false, 0),
                      dockTestConversation(c, "Asking", true, 0, {{"inputKey", "k"}})},
                     1);
    const TeamOverviewMember member = app->team().overviewMembers().first();
    dock->choose(member, member.conversations.at(2));
    ASSERT_TRUE(dock->panel()->isVisible());

    core->hold("team.state");
    dock->open(memberID, a, false);
    EXPECT_EQ(dock->selected()->conversationID, a) << "an open panel follows the conversation";
    // While an open runs, the buttons are marked busy yet remain enabled, so both conditions are
    // checked together.
    for (const QWidget *button : {static_cast<QWidget *>(dock->panel()->openButton()),
                                  static_cast<QWidget *>(dock->panel()->closeButton())})
        EXPECT_TRUE(button->isEnabled() && ui::isBusy(button)) << "Opening…";
    // Waits until the call for a has reached the core, so that the second open really supersedes a
    // call under way.
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; }));
    dock->open(memberID, b, false);
    EXPECT_EQ(dock->opening()->conversationID, b);
    EXPECT_EQ(dock->selected()->conversationID, b);
    // Whatever becomes of the first open, it changes neither the panel nor the message.
    ASSERT_TRUE(releaseAndSettle(*core)) << "the first open's call was never answered";
    EXPECT_EQ(dock->opening()->conversationID, b);
    EXPECT_TRUE(dock->selected().has_value());
    EXPECT_EQ(dock->error(), std::nullopt);
    // Ending the hold affects new calls; those already held still have to be let go, so the loop
    // releases them until releaseNext() finds none.
    core->hold("team.state", false);
    while (core->releaseNext()) {
    }
    ASSERT_TRUE(spinUntil([&] { return !dock->opening().has_value(); }));
    EXPECT_FALSE(dock->selected().has_value()) << "a successful open closes the panel";
    EXPECT_EQ(app->team().conversationId(), b);
}

// The changed inputKey, k1 then k2, makes the panel load its questions again while the first load
// is still waiting. The second answer brings q2 at once and the first one fails about 150 ms
// later, so the failure arrives when newer questions are already on show.
TEST_F(TeamActivityDockTest, ASupersededQuestionLoadAppliesNothing) {
    setConversations({dockTestConversation(a, "Plans", true, 0, {{"inputKey", "k1"}})}, 1);
    // The first load fails late; the second succeeds at once.
    int calls = 0;
    core->on("team.feedback", [&](const QJsonObject &) {
        ++calls;
        if (calls == 1) {
            FakeReply reply = FakeReply::failure("The first load failed.");
            reply.delay = 150ms;
            return reply;
        }
        return FakeReply::ok(
            compact(QJsonObject{{"questions", QJsonArray{dockTestQuestion("q2", "Which one?")}}}));
    });
    // A copy, since a refresh replaces the overview's members and a reference into the old list
    // would not last.
    const TeamOverviewMember member = app->team().overviewMembers().first();
    dock->choose(member, member.conversations.first());
    ASSERT_TRUE(spinUntil([&] { return calls == 1; })) << "the panel never began its first load";
    setConversations({dockTestConversation(a, "Plans", true, 0, {{"inputKey", "k2"}})}, 1);
    ASSERT_TRUE(spinUntil([&] { return dock->questions().size() == 1; }));
    // The failure has to arrive, and its follow-up work has to run, before the checks. Without
    // these waits the error would be absent simply because the first load had not ended yet.
    ASSERT_TRUE(spinUntil([&] { return allAnswered(*core); })) << "the first load's failure never came";
    ASSERT_TRUE(spinPastPosted()) << "what the failure handed on never ran";
    EXPECT_EQ(dock->error(), std::nullopt)
        << "the cancelled run's failure does not stand beside the new questions";
    EXPECT_EQ(dock->questions().size(), 1);
    EXPECT_EQ(dock->panel()->cards().size(), 1);
}

TEST_F(TeamActivityDockTest, PanelShowsEveryQuestionBesideItsReminderAndTheDecodersMessage) {
    // The reminder's id ends in q1, the id of the first question, and it is not acknowledged. The
    // panel is expected to show cards for both q1 and q2 and to count the one reminder on the hide
    // button.
    const QJsonArray reminders{QJsonObject{{"id", "question:q1"},
                                           {"version", "1"},
                                           {"kind", "question"},
                                           {"title", "Question"},
                                           {"detail", "Which one?"},
                                           {"acknowledged", false}}};
    setConversations(
        {dockTestConversation(a, "Plans", true, 0, {{"inputKey", "k1"}, {"attentionItems", reminders}})}, 1);
    core->reply(
        "team.feedback",
        FakeReply::ok(compact(QJsonObject{{"questions", QJsonArray{dockTestQuestion("q1", "Which one?"),
                                                                   dockTestQuestion("q2", "And this?")}}})));
    const TeamOverviewMember member = app->team().overviewMembers().first();
    dock->choose(member, member.conversations.first());
    ASSERT_TRUE(spinUntil([&] { return dock->questions().size() == 2; }));
    ASSERT_EQ(dock->panel()->cards().size(), 2) << "a question with a reminder can still be answered";
    EXPECT_EQ(dock->panel()->cards().first()->approval().id, "q1");
    EXPECT_EQ(dock->panel()->hideButton()->text(), "Hide reminders (1)");
    EXPECT_TRUE(dock->panel()->reasonsLabel()->isHidden()) << "an attention list is present";

    // A reply without "questions" shows the decoder's message and keeps the questions.
    core->reply("team.feedback", FakeReply::ok(R"({"other":1})"));
    setConversations(
        {dockTestConversation(a, "Plans", true, 0, {{"inputKey", "k2"}, {"attentionItems", reminders}})}, 1);
    ASSERT_TRUE(spinUntil([&] { return dock->error().has_value(); }));
    EXPECT_TRUE(dock->error()->contains("questions")) << dock->error()->toStdString();
    EXPECT_EQ(dock->questions().size(), 2);
}

TEST_F(TeamActivityDockTest, AReplyScrolledIntoViewIsMarkedRead) {
    // Each reply has three paragraphs, so six of them are taller than the panel's viewport. The
    // test depends on that: if all six fitted, the first marking would cover them all and
    // scrolling would show nothing new.
    QJsonArray replies;
    for (int seq = 1; seq <= 6; ++seq) {
        QJsonObject reply =
            teamMessageJson(seq, QString("i%1").arg(seq), QString("Reply %1\n\nLine\n\nLine").arg(seq));
        reply.insert("contentRevision", 1);
        replies.append(reply);
    }
    core->reply("team.unread", FakeReply::ok(compact(QJsonObject{{"messages", replies}})));
    core->reply("team.read", FakeReply::ok("{}"));
    setConversations({dockTestConversation(a, "Plans", false, 6, {{"replyKey", "r6"}})}, 0, 6);
    const TeamOverviewMember member = app->team().overviewMembers().first();
    dock->choose(member, member.conversations.first());
    ASSERT_TRUE(dock->panel()->isVisible());
    DockUnreadReplies *unread = dock->panel()->unread();
    ASSERT_TRUE(spinUntil([&] { return unread->messages().size() == 6; }));
    // Starts as inactive, so replies that are on screen must still not count as read. The delay is
    // cut to 20 ms to keep the test short, and the wait that follows gives a wrong marking time to
    // reach the core before the count is checked.
    bool active = false;
    unread->setApplicationActive([&] { return active; });
    unread->setReadDelay(20ms);
    ASSERT_TRUE(spinPastDetached("marking dock replies read")) << "the marking in the background never ended";
    EXPECT_EQ(core->count("team.read"), 0) << "nothing is marked in the background";

    active = true;
    // Changing the variable tells the widget nothing by itself, so the callback is handed over
    // again to make it look at the new value.
    unread->setApplicationActive([&] { return active; });
    ASSERT_TRUE(spinUntil([&] { return core->count("team.read") == 1; }));
    const QJsonArray first = core->paramsOf("team.read").first().value("messages").toArray();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_LT(first.size(), 6) << "only what the panel's viewport shows";

    // Scrolling to the end brings the last replies into view, which must cause a second call. Its
    // last message has to be seq 6, the final reply, which the first call could not have covered
    // along with all the others.
    dock->panel()->scrollArea()->verticalScrollBar()->setValue(
        dock->panel()->scrollArea()->verticalScrollBar()->maximum());
    ASSERT_TRUE(spinUntil([&] { return core->count("team.read") == 2; }));
    EXPECT_EQ(
        core->paramsOf("team.read").last().value("messages").toArray().last().toObject().value("seq").toInt(),
        6);
}

// "Load more" asks for the page after the last one; a failed page keeps what is shown beside the error and
// Retry, and Retry reloads from the start without losing the cursor.
TEST_F(TeamActivityDockTest, LoadMoreAndRetryOfUnreadReplies) {
    // Scripts two pages. A call without "after", or with 0, gets replies 1 and 2 and the cursor 2;
    // a call with 2 gets reply 3 and no cursor, which marks the end. While refuse is true the
    // second page fails, and the first one still works.
    bool refuse = false;
    core->on("team.unread", [&](const QJsonObject &params) {
        const qint64 after = params.value("after").toInteger();
        if (after == 2 && refuse)
            return FakeReply::failure("The conversation is busy.");
        if (after == 2)
            return FakeReply::ok(
                compact(QJsonObject{{"messages", QJsonArray{teamMessageJson(3, "i3", "Third")}}}));
        return FakeReply::ok(compact(QJsonObject{
            {"messages", QJsonArray{teamMessageJson(1, "i1", "First"), teamMessageJson(2, "i2", "Second")}},
            {"nextAfter", 2}}));
    });
    setConversations({dockTestConversation(a, "Plans", false, 3, {{"replyKey", "r3"}})}, 0, 3);
    const TeamOverviewMember member = app->team().overviewMembers().first();
    dock->choose(member, member.conversations.first());
    DockUnreadReplies *unread = dock->panel()->unread();
    ASSERT_TRUE(unread);
    ASSERT_TRUE(spinUntil([&] { return unread->messages().size() == 2 && !unread->loading(); }));
    const auto seqs = [&] {
        QList<qint64> list;
        for (const TeamMessage &message : unread->messages())
            list.append(message.seq);
        return list;
    };
    // isVisibleTo() asks whether the button would show if the replies widget did, so the answer
    // does not depend on the panel or the window around it.
    EXPECT_TRUE(unread->loadMoreButton()->isVisibleTo(unread));
    EXPECT_FALSE(unread->retryButton()->isVisibleTo(unread));

    refuse = true;
    unread->loadMoreButton()->click();
    ASSERT_TRUE(spinUntil([&] { return unread->error().has_value() && !unread->loading(); }));
    EXPECT_EQ(core->paramsOf("team.unread").constLast().value("after").toInteger(), 2);
    EXPECT_EQ(*unread->error(), "The conversation is busy.");
    // Looks through the labels for one that holds the core's message and is also visible, since an
    // error kept only in error() would not reach the user.
    bool shown = false;
    for (QLabel *label : unread->findChildren<QLabel *>())
        shown = shown || (label->text() == "The conversation is busy." && label->isVisibleTo(unread));
    EXPECT_TRUE(shown) << "the failure is shown";
    EXPECT_TRUE(unread->retryButton()->isVisibleTo(unread));
    EXPECT_TRUE(unread->retryButton()->isEnabled());
    EXPECT_EQ(seqs(), QList<qint64>({1, 2})) << "the loaded replies stay";
    ASSERT_TRUE(unread->row(1) && unread->row(2));

    refuse = false;
    // The count is taken before the click because loading() is false at that moment too. Waiting
    // for loading to end would be met at once if the request had not started yet; a higher count
    // proves that it was sent.
    const int calls = core->count("team.unread");
    unread->retryButton()->click();
    ASSERT_TRUE(spinUntil([&] { return core->count("team.unread") > calls && !unread->loading(); }));
    // The failed call asked for the page after 2, but Retry starts again from 0. The first page
    // returns the cursor 2 once more, so Load more is offered again and its next click fetches
    // reply 3.
    EXPECT_EQ(core->paramsOf("team.unread").constLast().value("after").toInteger(), 0);
    EXPECT_FALSE(unread->error());
    EXPECT_FALSE(unread->retryButton()->isVisibleTo(unread));
    EXPECT_EQ(unread->nextAfter(), 2);
    EXPECT_TRUE(unread->loadMoreButton()->isVisibleTo(unread));

    unread->loadMoreButton()->click();
    ASSERT_TRUE(spinUntil([&] { return unread->messages().size() == 3 && !unread->loading(); }));
    EXPECT_EQ(seqs(), QList<qint64>({1, 2, 3}));
    ASSERT_TRUE(unread->row(3));
    EXPECT_FALSE(unread->nextAfter());
    EXPECT_FALSE(unread->loadMoreButton()->isVisibleTo(unread)) << "the last page leaves no Load more";
}

TEST_F(TeamActivityDockTest, WorkspaceSheetShowsOneRemedyAndSendsTheShownPath) {
    // The core allows both remedies here, marking as removed and restoring, so the test can see
    // which one the sheet picks when it has a choice.
    core->reply("team.workspace.problem",
                FakeReply::ok(R"({"path":"/w/one","problem":"Missing","canMarkRemoved":true,)"
                              R"("restorable":true})"));
    WorkspaceProblemSheet sheet(app->team(), TeamWorkspaceTarget{memberID, a}, &window);
    sheet.show();
    ASSERT_TRUE(spinUntil([&] { return sheet.details().has_value() && !sheet.busy(); }));
    EXPECT_FALSE(sheet.markRemovedButton()->isHidden());
    EXPECT_TRUE(sheet.restoreButton()->isHidden()) << "mark-as-removed wins";
    EXPECT_TRUE(sheet.adviceLabel()->isHidden());

    core->reply("team.workspace.markRemoved", FakeReply::failure("Not the reviewed path."));
    // The refresh count is noted before the remedy, so the later check sees only what the failed
    // call caused. The problem must not be loaded again either, which is why its call count stays
    // at 1.
    const int refreshes = app->team().refreshCount();
    QJsonObject extra;
    // The path sent for confirmation comes from the details on display, so the core is told
    // exactly which path the user saw.
    extra.insert("confirmedPath", sheet.details()->path);
    await(sheet.run("team.workspace.markRemoved", extra));
    EXPECT_EQ(core->paramsOf("team.workspace.markRemoved").first().value("confirmedPath").toString(),
              "/w/one");
    EXPECT_EQ(sheet.error(), std::optional<QString>("Not the reviewed path."));
    EXPECT_EQ(sheet.details()->path, "/w/one") << "the details stay";
    EXPECT_FALSE(sheet.busy());
    EXPECT_FALSE(ui::isBusy(sheet.content()));
    EXPECT_EQ(app->team().refreshCount(), refreshes) << "no refresh after a failed remedy";
    EXPECT_EQ(core->count("team.workspace.problem"), 1);
}

TEST_F(TeamActivityDockTest, QuitStillWorksWhileARestoreRuns) {
    auto *quit = new QAction("Quit", &window);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // The sheet is a window of its own, so a shortcut limited to the main window would not match a
    // key pressed in it. With application scope it can.
    quit->setShortcutContext(Qt::ApplicationShortcut);
    window.addAction(quit);
    int quits = 0;
    QObject::connect(quit, &QAction::triggered, [&] { ++quits; });
    core->reply("team.workspace.problem",
                FakeReply::ok(R"({"path":"/w/one","problem":"Archived","canMarkRemoved":false,)"
                              R"("restorable":true})"));
    auto *sheet = new WorkspaceProblemSheet(app->team(), TeamWorkspaceTarget{memberID, a}, &window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    // The sheet deletes itself on closing, so a plain pointer could not be asked whether it still
    // exists. The QPointer becomes null then, which the last check waits for.
    const QPointer<WorkspaceProblemSheet> open(sheet);
    sheet->open();
    ASSERT_TRUE(spinUntil([&] { return sheet->details().has_value() && !sheet->busy(); }));
    ASSERT_FALSE(sheet->restoreButton()->isHidden());
    sheet->activateWindow();
    // Qt matches shortcuts against the active window, so the keys are sent only once the sheet has
    // become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    EXPECT_TRUE(sheet->adviceLabel()->isHidden()) << "a restorable workspace gets no reconnect advice";

    core->reply("team.workspace.restore", FakeReply::ok("{}"));
    // Holding the answer keeps the restore running while Escape, the quit shortcut and the window
    // manager's close are tried in turn. The sheet must survive all three, while quits goes from 0
    // to 1 to 2.
    core->hold("team.workspace.restore");
    sheet->restoreButton()->click();
    ASSERT_TRUE(sheet->busy());
    EXPECT_TRUE(ui::isBusy(sheet->content())) << "the whole sheet, Close included, refuses input";
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_TRUE(open && open->isVisible()) << "Escape does not leave a running restore";
    QTest::keyClick(sheet, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1);
    // As the window manager's close arrives: spontaneous, and through notify so that it stays so.
    QCloseEvent close;
    QSpontaneKeyEvent::setSpontaneous(&close);
    qApp->notify(sheet, &close);
    EXPECT_EQ(quits, 2) << "the window manager's close asks to quit";
    EXPECT_TRUE(open && open->isVisible());

    // The new answer is in place before the restore is released, because the sheet asks for the
    // problem again once the remedy succeeds. It has no "problem" field, which the sheet shows as
    // a problem that has cleared.
    core->reply("team.workspace.problem",
                FakeReply::ok(R"({"path":"/w/one","canMarkRemoved":false,"restorable":false})"));
    core->hold("team.workspace.restore", false);
    ASSERT_TRUE(spinUntil([&] { return core->releaseNext(); }));
    ASSERT_TRUE(spinUntil([&] { return !sheet->busy(); }));
    EXPECT_EQ(sheet->problemLabel()->text(), "The workspace problem has cleared.");
    EXPECT_TRUE(sheet->restoreButton()->isHidden());
    // With the restore over, an ordinary close is accepted again. Deletion on close happens later
    // in the event loop, so the test spins until the pointer is null.
    sheet->close();
    EXPECT_TRUE(spinUntil([&] { return !open; }));
}

TEST_F(TeamActivityDockTest, FeedbackRowSendsTheAnswerAndFollowsARewordedQuestion) {
    const WorkFeedbackRequest request{"run-1",         "e",       alpha.id, "c", "Paint the door",
                                      "Which colour?", "feedback"};
    DockWorkFeedback row(app->team(), memberID, a, request, std::nullopt, &window);
    EXPECT_TRUE(row.withdrawButton()->isHidden()) << "no reminder, no withdrawal";
    // An answer of only spaces and line breaks counts as empty and cannot be sent. The spaces
    // around a real answer are kept: " Blue " passes the check and appears unchanged in the text
    // sent below.
    app->team().editQuestionDraft(row.answerKey(), "   \n");
    EXPECT_FALSE(row.canSend());
    app->team().editQuestionDraft(row.answerKey(), " Blue ");
    EXPECT_TRUE(row.sendButton()->isEnabled());

    // Holding the send leaves time to change the question while the answer is on its way. The core
    // then accepts the call, yet the row must not count the new wording as answered.
    core->hold("team.send");
    core->reply("team.send", FakeReply::ok("{}"));
    row.send();
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; }));
    EXPECT_EQ(core->paramsOf("team.send").first().value("text").toString(),
              "Feedback on Paint the door (run run-1):\nWhich colour?\n\n Blue ");
    WorkFeedbackRequest reworded = request;
    reworded.question = "Which shade?";
    // The new request arrives together with a reminder, where the row began with none. That is why
    // the withdraw button, hidden at the start, is expected to show at the end.
    row.setRequest(reworded, TeamAttentionItem{"work:run-1", "3", "work", "t", "d", false, "run-1", 3});
    core->releaseNext();
    ASSERT_TRUE(spinUntil([&] { return !row.sending(); }));
    EXPECT_FALSE(row.sent()) << "the answer was for the old wording";
    EXPECT_EQ(row.error(), std::optional<QString>("The question changed. Review it before answering."));
    EXPECT_TRUE(row.answer().isEmpty()) << "the new wording has its own answer";
    EXPECT_FALSE(row.withdrawButton()->isHidden());
}

} // namespace
