// A control pressed for a request keeps the keyboard while the core's reply is held: it stays enabled and
// focused, its area waits and says for what, and a second press is refused rather than sent. Disabled for the
// wait, the control would hand the keyboard on to the next one. So does a control held by a request another
// started (the activity panel's Close while the conversation opens, the conversation screen's controls while
// Team acts). The source lint's busy-areas rule holds the sources to it; this table holds the places to it as
// a person meets them.
#include "integrations/connections_sheet.h"
#include "knowledge/knowledge_model.h"
#include "knowledge/views/knowledge_editor.h"
#include "projects/project_group_editor.h"
#include "schedules/maintenance_run_controls.h"
#include "state/app_model.h"
#include "team/composer/team_composer_view.h"
#include "team/composer/team_message_editor.h"
#include "team/conversation/team_approval_view.h"
#include "team/conversation/team_chat_banners.h"
#include "team/conversation/team_chat_header.h"
#include "team/conversation/team_chat_view.h"
#include "team/conversation/team_conversation_bar.h"
#include "team/dock/dock_unread_replies.h"
#include "team/dock/dock_work_feedback.h"
#include "team/dock/session_attention_view.h"
#include "team/dock/team_activity_dock.h"
#include "team/dock/team_activity_panel.h"
#include "team/model/team_model.h"
#include "test_support.h"
#include "ui/sheets/busy_area.h"

#include "../integrations/credential_fixture.h"
#include "../team/team_json.h"
#include "app_model_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kelm;
using namespace kelm::test;

namespace {

// Runs one test body over a table of places in the app, against a core whose replies are set by
// hand. A case's builder makes a window and names the control to press; the helpers ahead of the
// table fill the models from JSON replies and put views into windows. The body holds the reply to
// the case's method, starts the request, checks focus, waiting and refused presses, then releases
// the reply and checks that the control recovers. Replies have to be set before the model calls
// that ask for them, and the hold has to come before the press.
TeamApproval approvalCard(const QString &kind, bool question) {
    TeamApproval approval;
    approval.id = QStringLiteral("a1");
    approval.kind = kind;
    approval.title = QStringLiteral("Run the migration?");
    if (question) {
        TeamQuestion asked;
        asked.id = QStringLiteral("q1");
        asked.question = QStringLiteral("Which database?");
        // The question's id is what setAnswer is later given, so the two must stay the same.
        approval.questions = {asked};
    }
    return approval;
}

// Names the focused widget for failure messages: a button by its text, another widget by its
// class, such as QLineEdit, and "nothing" when no widget has focus.
QString focusName() {
    const QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return QStringLiteral("nothing");
    if (const auto *button = qobject_cast<const QAbstractButton *>(focus))
        return button->text();
    return QString::fromLatin1(focus->metaObject()->className());
}

// What one case has made: the window shown, and what it needs kept until the case ends.
struct Made {
    // Owns the widgets of the case. The control and keyboard pointers below are borrowed from its
    // tree, and the body watches them through QPointer because a reply may delete them.
    std::unique_ptr<QWidget> window;
    QAbstractButton *control = nullptr;
    // Holds a model or state object that the builder made itself and that would otherwise end as
    // the builder returns, before the press.
    std::shared_ptr<QObject> keep;
    // Starts the request where a press of the control does not: an item of its menu, or another control's
    // work. The control has the keyboard meanwhile.
    std::function<void()> start;
    // Whether a press of the control went through while it waits, where it would send no second request.
    std::function<bool()> pressedThrough;
    // Where the press hands the keyboard on purpose, the control itself unless named.
    QWidget *keyboard = nullptr;
};

// Returns the first button with exactly this text that would be visible once top is shown.
// isVisibleTo is asked rather than isVisible because builders search before their window is on
// screen. With no match it gives null, which the body reports as a missing control.
QAbstractButton *buttonTitled(QWidget &top, const QString &text) {
    for (QAbstractButton *button : top.findChildren<QAbstractButton *>())
        if (button->text() == text && button->isVisibleTo(&top))
            return button;
    return nullptr;
}

// A window holding `view`, the way a screen holds it.
// A run's question to the owner, as the dock shows it.
DockWorkFeedback *workFeedbackRow(AppModelFixture &f) {
    const WorkFeedbackRequest request{"run-9", "e", "p1", "c", "Paint the door", "Which colour?", "feedback"};
    // Returned without a parent: the caller passes it to windowAround, which takes it over.
    return new DockWorkFeedback(f.model->team(), QStringLiteral("m1"), QStringLiteral("c1"), request,
                                TeamAttentionItem{"work:run-9", "4", "work", "t", "d", false, "run-9", 4});
}

// The view becomes a child of the new window, so the returned pointer owns both, and raw pointers
// to the view last as long as the window does.
std::unique_ptr<QWidget> windowAround(QWidget *view) {
    auto window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(window.get());
    view->setParent(window.get());
    layout->addWidget(view);
    return window;
}

// Member m1's conversation c1 on its screen, loaded from `state`, with agent access on and `occurrences`.
TeamChatView *chatScreen(AppModelFixture &f, const QJsonObject &state,
                         const QList<Occurrence> &occurrences = {}) {
    // The replies stand before the awaited calls below, which load the members and the
    // conversation from them. The project P1 and the member m1 here are the ones selected and
    // opened further down.
    f.core->reply(QStringLiteral("team.list"),
                  FakeReply::ok(compact(
                      teamMembersJson({teamMemberJson(QStringLiteral("m1"), QStringLiteral("P1"))}))));
    f.core->reply(QStringLiteral("team.state"), FakeReply::ok(compact(state)));
    f.core->reply(QStringLiteral("team.overview"), FakeReply::ok(R"({"members":[]})"));
    f.core->reply(QStringLiteral("team.read"), FakeReply::ok("{}"));
    TeamModel &team = f.model->team();
    team.selectProject(QStringLiteral("P1"));
    await(team.refreshMembers());
    // Without agent access while it opens: a disconnected conversation is not connected on its own.
    await(team.openConversation(QStringLiteral("m1"), QStringLiteral("c1"), false));
    // Agent access is switched on after the conversation has opened and before the view is made,
    // so the view starts with access on and with the given occurrences.
    Snapshot snapshot = AppModel::emptySnapshot();
    snapshot.agentAccess = true;
    snapshot.occurrences = occurrences;
    f.model->setSnapshot(snapshot);
    // Relies on the team.list reply having given one member; first() may not be called on an empty
    // list. The view has no parent until onChatScreen puts it in a window.
    return new TeamChatView(*f.model, team, team.members().first());
}

// Gives a new object per call, so a case can add its own keys, such as an account warning or a
// workspace, before handing it to chatScreen.
QJsonObject chatState(const QString &status = QStringLiteral("ready")) {
    QJsonObject state =
        teamStateJson(QStringLiteral("m1"), QStringLiteral("c1"), teamMessagesJson(1, 2), status);
    state.insert(QStringLiteral("account"), QJsonObject{{"type", "chatgpt"}, {"email", "ada@example.com"}});
    return state;
}

// Leaves keep, start, pressedThrough and keyboard empty: the control is pressed with Space and is
// itself expected to hold the keyboard. A case that needs more sets the fields on the result.
Made onChatScreen(TeamChatView *view, QAbstractButton *control) {
    return Made{windowAround(view), control, {}, {}, {}, {}};
}

// An open conversation's loop run, as the snapshot lists it.
Occurrence loopRun() {
    // The project, member and conversation ids are those chatScreen opens, which ties the run to
    // the conversation on screen. Change them together.
    Occurrence run;
    run.id = QStringLiteral("o1");
    run.scheduleId = QStringLiteral("s1");
    run.projectId = QStringLiteral("P1");
    run.title = QStringLiteral("Nightly tidy-up");
    run.status = QStringLiteral("ready");
    run.assignedMemberId = QStringLiteral("m1");
    run.conversationId = QStringLiteral("c1");
    run.dispatchState = QStringLiteral("running");
    return run;
}

// The activity dock with its panel open on a conversation that asks for input and has a reminder.
struct PanelOpen {
    // Owns the dock below. The two ids are made anew per instance and go both into the served JSON
    // and into later calls on the dock, so they have to be read from here rather than made again.
    std::unique_ptr<QWidget> window;
    TeamActivityDock *dock = nullptr;
    QString memberID = newID();
    QString conversationID = newID();
};

// Serves one project, one member and one conversation, refreshes the models from those replies,
// then builds the dock and chooses the conversation in it. The project's id is repeated in the
// member list, the overview and the locate reply so that they all speak of the same project.
PanelOpen activityPanel(AppModelFixture &f) {
    PanelOpen open;
    const ProjectJson alpha(QStringLiteral("Alpha"));
    f.serve(alpha.snapshot());
    f.core->reply(QStringLiteral("team.list"),
                  FakeReply::ok(compact(teamMembersJson({teamMemberJson(open.memberID, alpha.id)}))));
    // One reminder, not yet acknowledged: the Hide reminders case looks for its button by a title
    // ending in (1), so adding a reminder here means changing that title too.
    const QJsonArray reminders{QJsonObject{{"id", "work:run-1"},
                                           {"version", "2"},
                                           {"kind", "work"},
                                           {"title", "Review the run"},
                                           {"detail", "It finished."},
                                           {"acknowledged", false}}};
    const QJsonObject conversation{
        {"id", open.conversationID}, {"title", "Plans"},           {"updatedAt", "2025-01-01T00:00:00Z"},
        {"unreadCount", 0},          {"needsInput", true},         {"inputReasons", QJsonArray{"Question"}},
        {"inputKey", "k"},           {"attentionItems", reminders}};
    // needsInputCount is 1 to agree with the single conversation, whose needsInput is true.
    const QJsonObject member{{"id", open.memberID},  {"projectId", alpha.id},
                             {"name", "Ada"},        {"status", "ready"},
                             {"revoked", false},     {"unreadCount", 0},
                             {"needsInputCount", 1}, {"conversations", QJsonArray{conversation}}};
    f.core->reply(QStringLiteral("team.overview"),
                  FakeReply::ok(compact(QJsonObject{{"members", QJsonArray{member}}})));
    f.core->reply(QStringLiteral("team.unread"), FakeReply::ok(R"({"messages":[]})"));
    f.core->reply(QStringLiteral("team.feedback"), FakeReply::ok(R"({"questions":[]})"));
    f.core->reply(QStringLiteral("team.locate"),
                  FakeReply::ok(compact(QJsonObject{{"projectId", alpha.id}})));
    // Both refreshes are awaited before the dock is made, so that the overview read below is
    // already filled from the replies.
    await(f.model->refresh());
    await(f.model->team().refresh());
    auto *dock = new TeamActivityDock(*f.model, f.model->team(), f.model->conversationTabs());
    open.window = windowAround(dock);
    open.dock = dock;
    const QList<TeamOverviewMember> &members = f.model->team().overviewMembers();
    // first() on an empty list is not allowed. If the overview came back empty, no conversation is
    // chosen and the case fails in its own checks instead of crashing here.
    if (!members.isEmpty() && !members.first().conversations.isEmpty())
        dock->choose(members.first(), members.first().conversations.first());
    return open;
}

// The builder is a function because the table is static: widgets cannot be made before the
// QApplication exists, so they are made when the test body calls it. The name serves in failure
// messages and, stripped of spaces and punctuation, as the test's name.
struct BusyCase {
    const char *name;
    const char *method; // the request the press sends
    std::function<Made(AppModelFixture &)> make;
};

// Holds nothing: the body makes its own AppModelFixture for a case, so no reply, model or window
// carries over to the next.
class BusyControlsTest : public ::testing::TestWithParam<BusyCase> {};

// The method has to be the request that the press or start sends, since the body holds and counts
// calls by that name; another name would end the case as "sent no" request. Fields of Made left
// out of a builder's braces take their defaults.
const BusyCase busyCases[] = {
    {"a project group's Save", "projectGroup.save",
     [](AppModelFixture &f) {
         auto *editor = new ProjectGroupEditor(*f.model, std::nullopt);
         // The body insists that the control can be pressed to begin with, so the form is filled
         // in before its button is handed over.
         editor->findChild<QLineEdit *>()->setText(QStringLiteral("Clients"));
         return Made{std::unique_ptr<QWidget>(editor), buttonTitled(*editor, QStringLiteral("Save")), {}};
     }},
    {"a knowledge document's Save", "team.knowledge.save",
     [](AppModelFixture &f) {
         // Shared because Made keeps it: as a plain local the model would be gone when this
         // builder returns, before Save is pressed.
         auto knowledge = std::make_shared<KnowledgeModel>(f.model->team());
         auto *editor = new KnowledgeEditor(*knowledge, KnowledgeDraft::newDocument(QStringLiteral("org")));
         editor->findChild<QLineEdit *>()->setText(QStringLiteral("Taxes"));
         return Made{std::unique_ptr<QWidget>(editor), buttonTitled(*editor, QStringLiteral("Save")),
                     knowledge};
     }},
    {"a connection's Revoke", "credential.revoke",
     [](AppModelFixture &f) {
         Snapshot snapshot = AppModel::emptySnapshot();
         // With more than one credential listed, the search below settles on the first Revoke it
         // meets.
         snapshot.credentials = {credential(QStringLiteral("c1"), QStringLiteral("Laptop")),
                                 credential(QStringLiteral("c2"), QStringLiteral("CI"))};
         f.model->setSnapshot(snapshot);
         auto *sheet = new ConnectionsSheet(*f.model);
         return Made{std::unique_ptr<QWidget>(sheet), buttonTitled(*sheet, QStringLiteral("Revoke")), {}};
     }},
    {"an action card's Allow once", "team.respond",
     [](AppModelFixture &f) {
         auto *card = new TeamApprovalView(f.model->team(), approvalCard(QStringLiteral("command"), false),
                                           TeamConversationKey{QStringLiteral("m1"), QStringLiteral("c1")});
         std::unique_ptr<QWidget> window = windowAround(card);
         // Moving the window hands on its ownership and leaves the widgets where they are, so the
         // card can still be asked for its button.
         return Made{std::move(window), card->allowButton(), {}};
     }},
    {"a question card's Send answer", "team.respond",
     [](AppModelFixture &f) {
         auto *card = new TeamApprovalView(f.model->team(), approvalCard(QStringLiteral("question"), true),
                                           TeamConversationKey{QStringLiteral("m1"), QStringLiteral("c1")});
         // Answers q1, the id approvalCard gives its question, so the card has something to send
         // when the button is pressed.
         card->setAnswer(QStringLiteral("q1"), QStringLiteral("The staging one"));
         std::unique_ptr<QWidget> window = windowAround(card);
         return Made{std::move(window), card->sendButton(), {}};
     }},
    {"work feedback's Send answer", "team.send",
     [](AppModelFixture &f) {
         auto *row = workFeedbackRow(f);
         // The answer is put into the team model as a draft under the row's own key, not typed
         // into the row's field.
         f.model->team().editQuestionDraft(row->answerKey(), QStringLiteral("Blue"));
         std::unique_ptr<QWidget> window = windowAround(row);
         return Made{std::move(window), row->sendButton(), {}};
     }},
    {"work feedback's No longer needed", "team.work.withdraw",
     [](AppModelFixture &f) {
         auto *row = workFeedbackRow(f);
         std::unique_ptr<QWidget> window = windowAround(row);
         return Made{std::move(window), row->withdrawButton(), {}};
     }},
    {"a run's Dismiss attention", "maintenance.attention",
     [](AppModelFixture &f) {
         // Goes into Made as keep, like the knowledge model above, so that the state lasts until
         // the case ends.
         auto state = std::make_shared<MaintenanceRunState>();
         Occurrence run;
         run.id = QStringLiteral("o9");
         run.scheduleId = QStringLiteral("s1");
         run.title = QStringLiteral("Nightly tidy-up");
         run.status = QStringLiteral("ready");
         auto *controls = new MaintenanceRunControls(*f.model, *state, run);
         return Made{windowAround(controls), buttonTitled(*controls, QStringLiteral("Dismiss attention")),
                     state};
     }},
    {"the activity panel's Open session", "team.locate",
     [](AppModelFixture &f) {
         PanelOpen open = activityPanel(f);
         QAbstractButton *button = open.dock->panel()->openButton();
         return Made{std::move(open.window), button, {}};
     }},
    {"the activity panel's Hide reminders", "team.attention.setHidden",
     [](AppModelFixture &f) {
         PanelOpen open = activityPanel(f);
         // Searched before the window is moved into Made on the next line; after that open.window
         // is null.
         QAbstractButton *button = buttonTitled(*open.window, QStringLiteral("Hide reminders (1)"));
         return Made{std::move(open.window), button, {}};
     }},
    {"the activity panel's Close while the conversation opens", "team.locate",
     [](AppModelFixture &f) {
         PanelOpen open = activityPanel(f);
         Made made{std::move(open.window), open.dock->panel()->closeButton(), {}};
         TeamActivityDock *dock = open.dock;
         // Copies the dock pointer and the ids: the body calls this after the builder has
         // returned, when the local they came from no longer exists. The request comes from
         // opening the conversation, while the keyboard stays on Close.
         made.start = [dock, member = open.memberID, conversation = open.conversationID] {
             dock->open(member, conversation, false);
         };
         // Counting requests would not show a Close that went through, as closing does not send a
         // second team.locate. The dock's selection tells instead: it is still set if the press
         // was refused.
         made.pressedThrough = [dock] { return !dock->selected().has_value(); };
         return made;
     }},
    {"the session menu's Compact conversation", "team.compact",
     [](AppModelFixture &f) {
         TeamChatView *view = chatScreen(f, chatState());
         QToolButton *menuButton = view->header()->sessionButton();
         Made made = onChatScreen(view, menuButton);
         QMenu *menu = menuButton->menu();
         // Fills the menu and triggers the entry directly, without popping the menu up, so the
         // keyboard stays on the menu's button. If the entry is not there, nothing is sent and the
         // body reports that.
         made.start = [view, menu] {
             view->fillSessionMenu(*menu);
             for (QAction *action : menu->actions())
                 if (action->text() == QStringLiteral("Compact conversation"))
                     action->trigger();
         };
         // A menu let through is closed at once, so that the press is counted rather than held open.
         auto opened = std::make_shared<int>(0);
         // The counter is shared because this handler and pressedThrough both outlive the builder.
         // The close is put on a zero timer because aboutToShow is emitted before the menu is up,
         // when there is nothing to close yet.
         QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, opened] {
             ++*opened;
             QTimer::singleShot(0, menu, &QMenu::close);
         });
         made.pressedThrough = [opened] { return *opened > 0; };
         return made;
     }},
    {"the loop banner's Stop", "team.stop",
     [](AppModelFixture &f) {
         TeamChatView *view = chatScreen(f, chatState(), {loopRun()});
         // Looks among the banners alone, so that a button of the same title elsewhere on the
         // screen could not be taken for this one.
         return onChatScreen(view, buttonTitled(*view->banners(), QStringLiteral("Stop")));
     }},
    {"the account banner's Switch", "team.accounts.switchEligible",
     [](AppModelFixture &f) {
         // Extended before chatScreen is called, because the state is turned into the reply's text
         // there and keys added later would not reach the conversation.
         QJsonObject state = chatState();
         // The account's name becomes part of the button's title: Second here, Switch to Second in
         // the search below.
         state.insert(QStringLiteral("nextCodexAccount"), QJsonObject{{"id", "a2"},
                                                                      {"name", "Second"},
                                                                      {"createdAt", "2025-01-01T00:00:00Z"},
                                                                      {"revision", 1},
                                                                      {"preferred", false},
                                                                      {"checked", false},
                                                                      {"signingIn", false}});
         state.insert(QStringLiteral("accountWarning"),
                      QJsonObject{{"code", "usage_limit"}, {"message", "Limit reached."}});
         TeamChatView *view = chatScreen(f, state);
         return onChatScreen(view, buttonTitled(*view->banners(), QStringLiteral("Switch to Second")));
     }},
    {"the connection banner's Connect", "team.connect",
     [](AppModelFixture &f) {
         // The status has to last until the press; chatScreen opens the conversation without
         // connecting it, which leaves Connect to be offered.
         TeamChatView *view = chatScreen(f, chatState(QStringLiteral("disconnected")));
         return onChatScreen(view, buttonTitled(*view->statusRows(), QStringLiteral("Connect")));
     }},
    {"the conversation bar's Archive", "team.workspace.archive",
     [](AppModelFixture &f) {
         QJsonObject state = chatState();
         state.insert(QStringLiteral("workspaceMode"), QStringLiteral("worktree"));
         state.insert(QStringLiteral("workspacePath"), QStringLiteral("/wt/c1"));
         TeamChatView *view = chatScreen(f, state);
         return onChatScreen(view, view->bar()->archiveButton());
     }},
    // New session hands the keyboard to the composer, where the new conversation is to be written: the bar
    // it stands in goes while the conversation opens.
    {"the conversation bar's New session", "team.new",
     [](AppModelFixture &f) {
         TeamChatView *view = chatScreen(f, chatState());
         Made made = onChatScreen(view, view->bar()->newSession());
         // The body then looks for the keyboard in the editor, while it still asks the button
         // whether it is enabled and waiting.
         made.keyboard = view->composer()->editor();
         return made;
     }},
};

// Goes through one wait in order: build the place, hold the reply, start the request, check the
// waiting control, press it twice more, release the reply, check that it recovers. The ASSERT
// lines stop a case where the later checks would have no control or no request to look at.
TEST_P(BusyControlsTest, ThePressedControlKeepsTheKeyboardAndRefusesPressesUntilTheReply) {
    const BusyCase &c = GetParam();
    AppModelFixture f;
    f.core->reply(QStringLiteral("system.snapshot"), FakeReply::failure(QStringLiteral("offline")));
    f.core->reply(QStringLiteral("team.state"), FakeReply::ok(compact(teamStateJson("m1", "c1"))));
    // A refusal is the reply after which the same control is wanted again, which the end of the
    // test checks. It is set before the builder runs, so a builder that sets a reply for the same
    // method, as activityPanel does for team.locate, does so after this one.
    f.core->reply(QString::fromLatin1(c.method), FakeReply::failure(QStringLiteral("The core refused it.")));
    f.make();
    Made made = c.make(f);
    ASSERT_TRUE(made.control) << c.name << ": no such control";
    // Becomes null if the control is deleted, which can happen whenever events are processed
    // below; the raw pointer in made would dangle.
    QPointer<QAbstractButton> control = made.control;
    made.window->show();
    made.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(made.window.get())) << "the window did not become active";
    control->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(control->isEnabled() && control->hasFocus()) << c.name << " cannot be pressed to begin with";

    const QString method = QString::fromLatin1(c.method);
    QPointer<QWidget> keyboard = made.keyboard ? made.keyboard : control.data();
    const auto keyboardWhere = [&] { return keyboard && keyboard->hasFocus(); };
    // Held after the place is built, so that the builder's own calls are not caught, and before
    // the press, so that the reply cannot arrive before the wait has been looked at.
    f.core->hold(method);
    if (made.start)
        made.start();
    else
        QTest::keyClick(control, Qt::Key_Space);
    // One held request means that the press reached the core and its reply is now outstanding.
    ASSERT_TRUE(spinUntil([&] { return f.core->heldCount() == 1; })) << c.name << " sent no " << c.method;
    ASSERT_TRUE(control) << c.name << " went while its request runs";
    // The screen shows the wait as its model's change comes round.
    EXPECT_TRUE(spinUntil([&] { return !control || ui::isBusy(control) || !control->isEnabled(); }))
        << c.name << " showed no wait for its request";
    // Asked again because spinUntil runs events, and its condition also ends when the control is
    // gone. It ends on a disabled control too, so that fault is named by the next check instead of
    // by a timeout.
    ASSERT_TRUE(control) << c.name << " went while its request runs";
    EXPECT_TRUE(control->isEnabled()) << c.name << " was disabled for the wait";
    EXPECT_TRUE(keyboardWhere()) << "the keyboard went from " << c.name << " to "
                                 << focusName().toStdString();
    EXPECT_TRUE(ui::isBusy(control)) << c.name << " does not wait";
    EXPECT_FALSE(ui::busyNotice(control).isEmpty()) << c.name << " waits without saying for what";

    QTest::keyClick(control, Qt::Key_Space);
    QTest::mouseClick(control, Qt::LeftButton);
    // Lets anything the two presses have queued run before the requests are counted; the one
    // expected call is the first press, still held.
    QApplication::processEvents();
    EXPECT_EQ(f.core->count(method), 1) << "a press of " << c.name << " went through while it waits";
    if (made.pressedThrough) {
        EXPECT_FALSE(made.pressedThrough()) << "a press of " << c.name << " went through while it waits";
    }

    // The hold is lifted before the release, so that a further request for this method would be
    // answered instead of being held in its turn.
    f.core->hold(method, false);
    ASSERT_TRUE(f.core->releaseNext());
    // A control that has gone counts as no longer waiting, since a reply may take away the place
    // it stood in.
    EXPECT_TRUE(spinUntil([&] { return !control || !ui::isBusy(control); }))
        << c.name << " still waits after the core's reply";
    // Checked when the control is still there and on screen; one that the reply removed or hid has
    // no keyboard to keep.
    if (control && control->isVisible()) {
        EXPECT_TRUE(control->isEnabled()) << c.name << " refused by the core cannot be pressed again";
        EXPECT_TRUE(keyboardWhere()) << "the keyboard went from " << c.name << " to "
                                     << focusName().toStdString() << " as the wait ended";
    }
}

INSTANTIATE_TEST_SUITE_P(Places, BusyControlsTest, ::testing::ValuesIn(busyCases),
                         [](const ::testing::TestParamInfo<BusyCase> &info) {
                             std::string name;
                             // GoogleTest takes letters, digits and underscores in a parameter's
                             // name, so the rest is dropped: "a project group's Save" becomes
                             // aprojectgroupsSave. Names must stay distinct after that, as two
                             // that differ in spaces or punctuation alone would collide. The cast
                             // is needed because isalnum is undefined for a negative char.
                             for (const char *at = info.param.name; *at; ++at)
                                 if (std::isalnum(static_cast<unsigned char>(*at)))
                                     name += *at;
                             return name;
                         });

} // namespace
