// The activity dock while agents work: twenty refreshes with unchanged data, then one in which another
// member changes, must leave what the owner holds on each screen as it was (a field's text, focus and
// cursor, the panel's question cards, the chip bar's scroll position), the same widgets alive; and a plain
// wheel turn scrolls the chip bar.
#include "../team/team_json.h"
#include "app_model_fixture.h"
#include "quiet_core.h"
#include "screen_settled.h"

#include "model/team_overview_member.h"
#include "platform/defaults.h"
#include "team/composer/team_message_editor.h"
#include "team/conversation/team_approval_view.h"
#include "team/conversation/team_question_answer_field.h"
#include "team/dock/dock_work_feedback.h"
#include "team/dock/session_attention_view.h"
#include "team/dock/team_activity_dock.h"
#include "team/dock/team_activity_panel.h"
#include "team/model/team_model.h"
#include "team/model/team_tabs.h"
#include "ui/sheets/busy_area.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

// needsInput drives three fields together: true gives inputKey "k" and one reason, "Question";
// false gives an empty key and an empty list. The time and the unread count are fixed, so building
// the same conversation again yields the same JSON and a refresh carries no change of its own.
QJsonObject stormConversation(const QString &id, const QString &title, bool needsInput) {
    return {{"id", id},
            {"title", title},
            {"updatedAt", "2025-01-01T00:00:00Z"},
            {"unreadCount", 0},
            {"needsInput", needsInput},
            {"inputKey", needsInput ? "k" : ""},
            {"inputReasons", needsInput ? QJsonArray{"Question"} : QJsonArray{}}};
}

// The run that asks the owner, as the core lists it on the asking conversation: in the overview and in the
// conversation's state alike.
const WorkFeedbackRequest stormFeedbackRequest{"run-1",         "e",       "", "c", "Paint the door",
                                               "Which colour?", "feedback"};

// The shared request has an empty project id because alpha gets its id per fixture. A copy is
// filled in here, so the constant stays the same for the tests that follow.
QJsonArray stormWorkFeedback(const QString &projectID) {
    WorkFeedbackRequest request = stormFeedbackRequest;
    request.projectId = projectID;
    return QJsonArray{toJson(request)};
}

QJsonObject stormQuestion(const QString &id, const QString &text) {
    return {{"id", id},
            {"kind", "question"},
            {"title", "Question"},
            {"detail", ""},
            {"questions", QJsonArray{QJsonObject{{"id", "q"}, {"header", "Q"}, {"question", text}}}}};
}

// The core's handlers capture the fixture and read its members when a request arrives, not when
// they are registered. A test therefore changes what the core says by assigning otherName,
// conversations, extraInList or extraInOverview and then refreshing; without the refresh the app
// still holds the earlier answer.
class DockRefreshStorm : public ::testing::Test, public AppModelFixture {
public:
    // The replies are registered before make() and the first refresh, since those already talk to
    // the core. The dock is built last, over a team model that has been refreshed, so a test
    // starts with members to choose from.
    void SetUp() override {
        serve(alpha.snapshot());
        core->on("team.list", [this](const QJsonObject &) {
            QJsonArray list{teamMemberJson(memberID, alpha.id), teamMemberJson(otherID, alpha.id, otherName)};
            if (extraInList)
                list.append(teamMemberJson(*extraInList, alpha.id, "Cy"));
            return FakeReply::ok(compact(teamMembersJson(list)));
        });
        core->on("team.overview", [this](const QJsonObject &) {
            return FakeReply::ok(compact(QJsonObject{{"members", overviewMembers()}}));
        });
        // Echoes the member and conversation asked for, and adds the feedback request for the
        // asking conversation alone. That matches what askingConversation() puts in the overview,
        // so the two sources never disagree about the run.
        core->on("team.state", [this](const QJsonObject &params) {
            const QString conversation = params.value("conversationId").toString();
            QJsonObject state = teamStateJson(params.value("memberId").toString(), conversation);
            if (conversation == asking)
                state.insert("workFeedback", stormWorkFeedback(alpha.id));
            return FakeReply::ok(compact(state));
        });
        core->reply("team.unread", FakeReply::ok(R"({"messages":[]})"));
        // The reply holds exactly one question, which is why chooseAsking() and checkCards() wait
        // for exactly one card.
        core->reply(
            "team.feedback",
            FakeReply::ok(compact(QJsonObject{{"questions", QJsonArray{stormQuestion("q1", "Which?")}}})));
        core->reply("team.locate", FakeReply::ok(compact(QJsonObject{{"projectId", alpha.id}})));
        app = &make();
        await(app->refresh());
        // Waits for the overview request by itself, because the awaited app refresh is not taken
        // as proof that it was sent. The team refresh below then runs to its end before the dock
        // is made.
        ASSERT_TRUE(spinUntil([&] { return core->count("team.overview") > 0; }));
        await(app->team().refresh());
        window.resize(900, 600);
        auto *layout = new QVBoxLayout(&window);
        layout->addStretch(1);
        dock = new TeamActivityDock(*app, app->team(), app->conversationTabs(), &window);
        layout->addWidget(dock);
        window.show();
        // Qt gives a widget keyboard focus only in the active window, so without this the wait for
        // hasFocus() in holdFeedbackAnswer() could not succeed.
        window.activateWindow();
    }

    // The conversation that asks the owner a question and, for a run of its own, for feedback.
    QJsonObject askingConversation() const {
        QJsonObject conversation = stormConversation(asking, "Asking", true);
        conversation.insert("workFeedback", stormWorkFeedback(alpha.id));
        return conversation;
    }

    // needsInputCount stays 1 whatever conversations holds. A test that replaces the conversations
    // with ones that ask nothing still gets this count for Ada.
    QJsonObject adaOverview() const {
        return {{"id", memberID},       {"projectId", alpha.id},
                {"name", "Ada"},        {"status", "ready"},
                {"revoked", false},     {"unreadCount", 0},
                {"needsInputCount", 1}, {"conversations", conversations}};
    }
    QJsonArray overviewMembers() const {
        // Ada comes first because the tests take overviewMembers().first() to be her, and then her
        // first conversation to be the asking one.
        QJsonArray members{adaOverview(), otherOverview()};
        if (extraInOverview)
            members.append(QJsonObject{{"id", *extraInOverview},
                                       {"projectId", alpha.id},
                                       {"name", "Cy"},
                                       {"status", "ready"},
                                       {"revoked", false},
                                       {"unreadCount", 0},
                                       {"needsInputCount", 0},
                                       {"conversations", QJsonArray{}}});
        return members;
    }
    QJsonObject otherOverview() const {
        return {{"id", otherID},        {"projectId", alpha.id},
                {"name", otherName},    {"status", "ready"},
                {"revoked", false},     {"unreadCount", 0},
                {"needsInputCount", 0}, {"conversations", QJsonArray{}}};
    }

    // Twenty refreshes the core answers unchanged, then one in which only another member changed.
    void storm() {
        // Awaiting inside the loop makes these twenty separate passes, one finished before the
        // next starts, rather than a burst of overlapping requests.
        for (int i = 0; i < 20; ++i)
            await(app->team().refresh());
        // The handlers pick the new name up on the next request, in the member list and the
        // overview alike. Ada's own data stays equal, so a widget of hers that is rebuilt now was
        // rebuilt for someone else's change.
        otherName = "Bo, renamed";
        await(app->team().refresh());
        // Both waits come before the row's check, so it looks at the final widgets and not at a
        // state still in motion. They are EXPECTs, so the check still runs and reports its own
        // result when one of them fails.
        EXPECT_TRUE(quiesce(*app, *core)) << "the last refresh left work running";
        EXPECT_TRUE(settleLayout(window)) << "the dock kept changing after the refreshes";
    }

    // Selects the conversation as a click would and waits for its question card to arrive, then
    // remembers that card for checkSameCard(). The ASSERT leaves only this helper, so a caller
    // that goes on to use the panel has to look at HasFatalFailure() itself.
    void chooseAsking() {
        const TeamOverviewMember member = app->team().overviewMembers().first();
        dock->choose(member, member.conversations.first());
        ASSERT_TRUE(spinUntil([&] { return dock->panel()->cards().size() == 1; }));
        card = dock->panel()->cards().first();
    }

    const ProjectJson alpha{"Alpha"};
    const QString memberID = newID();
    const QString otherID = newID();
    const QString asking = newID();
    QString otherName = "Bo";
    // Two separate ids, so that the extra member can be in the project's list, in the overview, in
    // both or in neither. With both empty, the core lists just Ada and the other member.
    std::optional<QString> extraInList, extraInOverview;
    // The initializer calls askingConversation(), which reads alpha and asking. Members are
    // initialized in the order they are declared, so this one must stay below those two; moved
    // above them, it would read strings not yet constructed.
    QJsonArray conversations{askingConversation()};
    AppModel *app = nullptr;
    // Held by value and parent of the dock. As a member of the derived class it is destroyed
    // before the AppModelFixture base, so the dock is gone before the base's own members are.
    QWidget window;
    TeamActivityDock *dock = nullptr;

    // What a row holds before the storm and looks at after it.
    QPointer<DockWorkFeedback> feedback;
    // A QPointer becomes null when its widget is deleted. That is how a check tells a widget that
    // was kept from a new one that merely looks the same.
    QPointer<QWidget> kept;
    QPointer<TeamApprovalView> card;
    // Stays -1 until a hold function stores a position; checkChipScroll() demands more than 0, so
    // a row that forgot to store one fails.
    int scroll = -1;
};

// One row of the table: hold runs before the storm and check after it. Both get the fixture as an
// argument, so they can be free functions that leave their findings in its members.
struct DockStormCase {
    const char *name;
    std::function<void(DockRefreshStorm &)> hold;
    std::function<void(DockRefreshStorm &)> check;
};

// The feedback row the dock's panel makes for the asking conversation's run, redrawn with the panel on
// every refresh.
void holdFeedbackAnswer(DockRefreshStorm &t) {
    t.chooseAsking();
    // A failed ASSERT in chooseAsking() returns from that function only. Without this test the
    // lines below would go on with a panel that has no conversation.
    if (::testing::Test::HasFatalFailure())
        return;
    // Asks the panel anew on each call, so the wait sees a row that is created while it spins.
    const auto rows = [&] { return t.dock->panel()->attention()->feedbackRows(); };
    ASSERT_TRUE(spinUntil([&] { return rows().size() == 1; })) << "the panel shows the run's request";
    t.feedback = rows().first();
    EXPECT_EQ(t.feedback->answerKey().approvalID, "work-feedback:run-1");
    ASSERT_TRUE(t.feedback->isVisible());
    TeamMessageEditor *editor = t.feedback->field()->editor();
    editor->setFocus();
    // Focus can arrive some events after setFocus(), and keys sent too early would test nothing
    // about the focus the storm must preserve.
    ASSERT_TRUE(spinUntil([&] { return editor->hasFocus(); }));
    QTest::keyClicks(editor, "Blue and");
    // "Blue and" is 8 characters long, so the cursor stands at 8 after typing and at 6 after two
    // steps left, between the a and the n. A position inside the text shows a reset to either end,
    // which a cursor left at the end would partly hide.
    QTest::keyClick(editor, Qt::Key_Left);
    QTest::keyClick(editor, Qt::Key_Left);
    ASSERT_EQ(t.feedback->answer(), "Blue and");
    t.kept = editor;
}

void checkFeedbackAnswer(DockRefreshStorm &t) {
    // These two are ASSERTs because the lines below dereference both pointers; a rebuilt widget
    // has to end the check here rather than crash it.
    ASSERT_TRUE(t.kept) << "the answer field was rebuilt";
    ASSERT_TRUE(t.feedback) << "the feedback row was rebuilt";
    // Comparing the whole list rules out a second row next to the one that was kept, as well as a
    // replacement.
    EXPECT_EQ(t.dock->panel()->attention()->feedbackRows(), QList<DockWorkFeedback *>{t.feedback.data()});
    auto *editor = static_cast<TeamMessageEditor *>(t.kept.data());
    EXPECT_EQ(t.feedback->field()->editor(), editor);
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_EQ(editor->toPlainText(), "Blue and");
    EXPECT_EQ(editor->textCursor().position(), 6);
    // A key typed now still lands in the field.
    QTest::keyClicks(editor, "X");
    // Typed at position 6, the X falls between a and n, giving "Blue aXnd". Reading it through the
    // row's answer() shows that the row is still connected to the editor it was given.
    EXPECT_EQ(t.feedback->answer(), "Blue aXnd");
}

// The second choose() names the conversation already on the panel. The card remembered by
// chooseAsking() must outlive that as well as the storm, since checkSameCard() compares the
// pointer.
void holdCardsChosenAgain(DockRefreshStorm &t) {
    t.chooseAsking();
    const TeamOverviewMember member = t.app->team().overviewMembers().first();
    t.dock->choose(member, member.conversations.first());
}

void holdCardsAfterFailedOpen(DockRefreshStorm &t) {
    t.chooseAsking();
    t.core->reply("team.locate", FakeReply::failure("This Team member no longer exists."));
    t.dock->open(t.memberID, t.asking, false);
    // opening() holds a value while the open is under way, so its becoming empty marks the end of
    // the attempt, failed or not.
    ASSERT_TRUE(spinUntil([&] { return !t.dock->opening().has_value(); }));
    ASSERT_TRUE(t.dock->selected().has_value()) << "a failed open leaves the panel up";
    // The window stays with the panel for this row; the conversation screen is not what is tested.
    t.core->reply("team.locate", FakeReply::ok(compact(QJsonObject{{"projectId", t.alpha.id}})));
}

// Waits rather than looking once, so cards that are still on their way back count as present. It
// accepts new cards too; checkSameCard() adds the stricter test of identity.
void checkCards(DockRefreshStorm &t) {
    ASSERT_TRUE(spinUntil([&] { return t.dock->panel()->cards().size() == 1; }))
        << "the panel lost its question cards";
    EXPECT_EQ(t.dock->questions().size(), 1);
    EXPECT_TRUE(t.dock->panel()->isVisible());
}

void checkSameCard(DockRefreshStorm &t) {
    checkCards(t);
    EXPECT_TRUE(t.card) << "the card was deleted and made again";
    // value(0) yields a null pointer for an empty list, where first() would be invalid, so a lost
    // card shows up as a plain mismatch.
    EXPECT_EQ(t.dock->panel()->cards().value(0), t.card.data());
}

// Adds 14 conversations to the ones Ada has and opens a tab for each, with the same id and title
// on both sides. The asking conversation stays first in the list.
void openManyTabs(DockRefreshStorm &t) {
    QJsonArray many = t.conversations;
    for (int i = 0; i < 14; ++i) {
        const QString id = newID();
        many.append(stormConversation(id, QString("Conversation %1").arg(i), false));
        t.app->conversationTabs().open(
            TeamTab{t.memberID, id, "Ada", QString("Conversation %1").arg(i), t.alpha.id, "Alpha"}, true);
    }
    t.conversations = many;
    await(t.app->team().refresh());
    QScrollBar *bar = t.dock->chipScroll()->horizontalScrollBar();
    // The chips get their width from later layout passes, hence the wait. A range above 200 leaves
    // room for the position 40 that holdChipScroll() sets, which a shorter bar would clamp.
    ASSERT_TRUE(spinUntil([&] { return bar->maximum() > 200; })) << "the chips overflow the bar";
}

void holdChipScroll(DockRefreshStorm &t) {
    openManyTabs(t);
    QScrollBar *bar = t.dock->chipScroll()->horizontalScrollBar();
    // The newest tab is active, at the far end; the owner scrolls back to the start of the bar.
    bar->setValue(40);
    // Stores what the bar really took, since setValue() clamps to the range; the check then
    // compares with a position that was in fact reached.
    t.scroll = bar->value();
}

void holdWheeledChips(DockRefreshStorm &t) {
    openManyTabs(t);
    QScrollBar *bar = t.dock->chipScroll()->horizontalScrollBar();
    // Opening the tabs leaves the bar at its far end, where a turn towards the end could not move
    // it. From 0, movement shows as a value above 0.
    bar->setValue(0);
    QWidget *viewport = t.dock->chipScroll()->viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    // One ordinary notch downwards: an angle delta of -120 on the vertical axis, nothing on the
    // horizontal one and no pixel delta. The horizontal bar can move only if the dock turns the
    // vertical delta sideways.
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    EXPECT_GT(bar->value(), 0) << "a plain wheel turn scrolls the chips sideways";
    t.scroll = bar->value();
}

void checkChipScroll(DockRefreshStorm &t) {
    // A stored position of 0 would also match a bar that had been reset to its start, so the
    // comparison below would prove nothing.
    EXPECT_GT(t.scroll, 0);
    EXPECT_EQ(t.dock->chipScroll()->horizontalScrollBar()->value(), t.scroll);
}

// A class of its own for the parameter, so the TEST_F tests further down can use DockRefreshStorm
// without one.
class DockRefreshStormTable : public DockRefreshStorm, public ::testing::WithParamInterface<DockStormCase> {};

TEST_P(DockRefreshStormTable, WhatTheOwnerHoldsStaysPut) {
    const DockStormCase &row = GetParam();
    row.hold(*this);
    // The hold function may have stopped halfway with its pointers still null, and the check would
    // then blame the refreshes for it.
    if (HasFatalFailure())
        return;
    storm();
    row.check(*this);
}

// The lambda turns a row's name into the test's name, which googletest accepts only with letters,
// digits and underscores and without duplicates in the suite. A new row needs a name of that kind.
INSTANTIATE_TEST_SUITE_P(
    Screens, DockRefreshStormTable,
    ::testing::Values(
        DockStormCase{"FeedbackAnswerFieldTextFocusAndCursor", holdFeedbackAnswer, checkFeedbackAnswer},
        DockStormCase{"QuestionCardsOfTheConversationChosenAgain", holdCardsChosenAgain, checkSameCard},
        DockStormCase{"QuestionCardsAfterAFailedOpenSession", holdCardsAfterFailedOpen, checkSameCard},
        DockStormCase{"ChipBarScrollPosition", holdChipScroll, checkChipScroll},
        DockStormCase{"ChipBarScrolledByAPlainWheel", holdWheeledChips, checkChipScroll}),
    [](const ::testing::TestParamInfo<DockStormCase> &info) { return std::string(info.param.name); });

// A tab whose member the loaded overview no longer lists goes from the bar; a failed overview, or a member
// the project's own list still has, keeps it.
TEST_F(DockRefreshStorm, TabsOfMembersNoLongerListedAreDropped) {
    struct Case {
        const char *name;
        bool overviewFails;
        bool stillInProjectList;
        bool kept;
    } cases[] = {
        {"gone from the overview and the list", false, false, false},
        {"the overview failed", true, false, true},
        {"still in the project's list", false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new id per round, so that neither a tab nor a member left from the round before can
        // affect the result.
        const QString gone = newID();
        // The member is listed in both places at first, so the tab is opened for someone the app
        // knows and its chip exists before anything is taken away.
        extraInList = gone;
        extraInOverview = gone;
        await(app->team().refresh());
        const TeamTab tab{gone, newID(), "Cy", "Old work", alpha.id, "Alpha"};
        app->conversationTabs().open(tab, true);
        ASSERT_TRUE(dock->chip(tab.id()));

        // The member's project is deleted.
        extraInOverview.reset();
        // In the middle case the member is missing from both places, yet the tab must stay: an
        // overview that failed says nothing about who is gone. The last case keeps the member in
        // the list, and that alone is enough.
        if (!c.stillInProjectList)
            extraInList.reset();
        if (c.overviewFails)
            core->reply("team.overview", FakeReply::failure("The overview could not be read."));
        await(app->team().refresh());
        ASSERT_TRUE(quiesce(*app, *core)) << "the refresh left work running";
        const QList<TeamTab> &open = app->conversationTabs().tabs();
        const bool found = std::any_of(open.cbegin(), open.cend(),
                                       [&](const TeamTab &candidate) { return candidate.id() == tab.id(); });
        EXPECT_EQ(found, c.kept);
        EXPECT_EQ(dock->chip(tab.id()) != nullptr, c.kept);
        // Leaves the bar without this tab for the next round; in the first case the refresh has
        // already dropped it.
        app->conversationTabs().close(tab.id());
        // The failure set in the middle case replaced the fixture's handler. Without this the last
        // case would also run against a failing overview and would keep its tab for the wrong
        // reason.
        core->on("team.overview", [this](const QJsonObject &) {
            return FakeReply::ok(compact(QJsonObject{{"members", overviewMembers()}}));
        });
    }
}

// Closing a tab other than the conversation on screen leaves the screen as it is.
TEST_F(DockRefreshStorm, ClosingATabNotShownKeepsTheScreen) {
    const QString first = newID(), second = newID();
    conversations =
        QJsonArray{stormConversation(first, "First", false), stormConversation(second, "Second", false)};
    await(app->team().refresh());
    for (const QString &id : {first, second}) {
        // Empty until the callback runs, which keeps an open that has not answered apart from one
        // that answered false.
        std::optional<bool> opened;
        app->openTeamSession("kelm://team/" + memberID + "/" + id, true,
                             [&](bool result) { opened = result; });
        ASSERT_TRUE(spinUntil([&] { return opened.has_value(); }));
        ASSERT_TRUE(*opened);
    }
    // Moves the screen away while the team model goes on holding the second conversation. Closing
    // that tab is the tempting case: it is the model's current conversation, but not what the
    // owner is looking at.
    app->setNavigation(QStringLiteral("team:all"));
    ASSERT_EQ(app->team().conversationId(), second) << "the Team model still holds the last conversation";
    // A copy, so it stays valid while close() takes the tab out of the list. Two tabs were opened
    // and one is closed, which leaves the 1 expected below.
    const std::optional<TeamTab> tab = app->conversationTabs().active();
    ASSERT_TRUE(tab);
    dock->close(*tab);
    ASSERT_TRUE(quiesce(*app, *core)) << "closing the chip left work running";
    EXPECT_EQ(app->navigation(), std::optional<QString>("team:all"));
    EXPECT_EQ(app->conversationTabs().tabs().size(), 1);
}

// "No longer needed" withdraws the request at the revision its reminder carries; a refusal is shown on the
// row, which can be tried again.
TEST_F(DockRefreshStorm, WithdrawingAFeedbackRequest) {
    struct Case {
        const char *name;
        FakeReply reply;
        std::optional<QString> error;
    } cases[] = {
        {"withdrawn", FakeReply::ok("{}"), std::nullopt},
        {"refused", FakeReply::failure("The request changed. Refresh and try again."),
         QString("The request changed. Refresh and try again.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const WorkFeedbackRequest request{"run-9",         "e",       alpha.id, "c", "Paint the door",
                                          "Which colour?", "feedback"};
        // Built directly, without the dock's panel, so the reminder and its revision 4 are set by
        // hand. It is on the stack and a child of window: it goes at the end of the round, before
        // its parent, and window never deletes it.
        DockWorkFeedback row(app->team(), memberID, asking, request,
                             TeamAttentionItem{"work:run-9", "4", "work", "t", "d", false, "run-9", 4},
                             &window);
        ASSERT_FALSE(row.withdrawButton()->isHidden());
        core->reply("team.work.withdraw", c.reply);
        // The core is shared by both rounds and its count goes on rising, so the test compares
        // with the count before the click, not with a fixed number.
        const int before = core->count("team.work.withdraw");
        // Holding the reply freezes the row in mid-request, which is the one moment when its busy
        // state can be looked at.
        core->hold("team.work.withdraw");
        row.withdraw();
        ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; }));
        EXPECT_TRUE(row.withdrawButton()->isEnabled() && kelm::ui::isBusy(row.withdrawButton()))
            << "one withdrawal at a time, the keyboard staying on it";
        // Holding is switched off before the waiting call is released, so a later call would be
        // answered at once.
        core->hold("team.work.withdraw", false);
        core->releaseNext();
        ASSERT_TRUE(spinUntil([&] { return !row.sending(); }));
        ASSERT_EQ(core->count("team.work.withdraw"), before + 1);
        const QJsonObject params = core->paramsOf("team.work.withdraw").last();
        EXPECT_EQ(params.value("runId").toString(), "run-9");
        // The request itself carries no revision; the 4 can only have come from the reminder given
        // to the row.
        EXPECT_EQ(params.value("expectedRevision").toInteger(), 4);
        EXPECT_EQ(params.value("conversationId").toString(), asking);
        EXPECT_EQ(row.error(), c.error);
        // Both outcomes must end in the same usable button; only error() tells them apart.
        EXPECT_TRUE(row.withdrawButton()->isEnabled());
        EXPECT_FALSE(kelm::ui::isBusy(row.withdrawButton()));
    }
}

// Collapsing the dock hides the chips behind a one-line summary, is remembered for the next start, and
// opens again when another conversation becomes the active tab.
TEST_F(DockRefreshStorm, CollapseIsRememberedAndANewActiveTabOpensIt) {
    app->conversationTabs().open(TeamTab{memberID, asking, "Ada", "Asking", alpha.id, "Alpha"}, true);
    dock->setCollapsed(true);
    EXPECT_TRUE(dock->summaryLabel()->isVisible());
    EXPECT_FALSE(dock->chipScroll()->isVisible());
    // One tab is open, its conversation needs input and Ada has nothing unread, hence 1, 1 and 0.
    // Going through std::string lets googletest print the text readably when it differs.
    EXPECT_EQ(dock->summaryLabel()->text().toStdString(),
              "Conversations · 1 open · 1 needs input · 0 unread");
    EXPECT_EQ(dock->collapseButton()->toolTip(), "Show conversations");

    // A second dock on the same app stands in for the next start: it is never told to collapse, so
    // its state can come only from what the first one saved.
    TeamActivityDock again(*app, app->team(), app->conversationTabs(), &window);
    EXPECT_TRUE(again.collapsed()) << "remembered in the user defaults";

    const QString other = newID();
    app->conversationTabs().open(TeamTab{memberID, other, "Ada", "Other", alpha.id, "Alpha"}, true);
    EXPECT_FALSE(dock->collapsed());
    EXPECT_FALSE(dock->summaryLabel()->isVisible());
    // Opening by itself is saved as well, as an explicit false, so the next start does not come up
    // collapsed again.
    EXPECT_EQ(app->defaults().boolean(TeamActivityDock::collapsedKey), std::optional<bool>(false));
}

// "Hide reminders" hides the conversation's open reminders at the core and closes the panel; a refusal
// stays on the panel with the reason, the panel still up.
TEST_F(DockRefreshStorm, HideRemindersClosesThePanelOrShowsWhyNot) {
    struct Case {
        const char *name;
        FakeReply reply;
        bool closes;
    } cases[] = {
        {"hidden", FakeReply::ok("{}"), true},
        {"refused", FakeReply::failure("The reminders changed. Refresh and try again."), false},
    };
    const QJsonArray reminders{QJsonObject{{"id", "work:run-1"},
                                           {"version", "2"},
                                           {"kind", "work"},
                                           {"title", "Review the run"},
                                           {"detail", "It finished."},
                                           {"acknowledged", false}}};
    // Built without the workFeedback entry that askingConversation() adds, so the reminder is the
    // one thing attached to this conversation.
    QJsonObject conversation = stormConversation(asking, "Asking", true);
    conversation.insert("attentionItems", reminders);
    conversations = QJsonArray{conversation};
    await(app->team().refresh());
    // The core goes on listing the reminder after the first round has hidden it, because
    // conversations does not change. The refused round therefore starts from the same "Hide
    // reminders (1)".
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        core->reply("team.attention.setHidden", c.reply);
        const int before = core->count("team.attention.setHidden");
        const TeamOverviewMember member = app->team().overviewMembers().first();
        // Chosen anew in each round, as the successful one closes the panel.
        dock->choose(member, member.conversations.first());
        ASSERT_TRUE(dock->panel()->isVisible());
        ASSERT_EQ(dock->panel()->hideButton()->text(), "Hide reminders (1)");
        dock->panel()->hideButton()->click();
        ASSERT_TRUE(spinUntil([&] { return !dock->hiding(); }));
        // Exactly one more call shows that the click did reach the core; hiding() being false
        // would also be true if nothing had been sent.
        ASSERT_EQ(core->count("team.attention.setHidden"), before + 1);
        // Selection, visible panel and error go together: all absent after success, all present
        // after a refusal.
        EXPECT_EQ(dock->selected().has_value(), !c.closes);
        EXPECT_EQ(dock->panel()->isVisible(), !c.closes);
        EXPECT_EQ(dock->error().has_value(), !c.closes);
        if (!c.closes) {
            EXPECT_EQ(dock->error()->toStdString(), "The reminders changed. Refresh and try again.");
            EXPECT_TRUE(dock->panel()->hideButton()->isEnabled()) << "it can be tried again";
        }
    }
}

} // namespace
