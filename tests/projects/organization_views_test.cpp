// The organization views over a scripted core: the dashboard kept in place as the overview reloads, its
// popup, the toolbar's status and Chief of Staff cards, the deliveries sheet and the sidebar's rows.
#include "../team/team_json.h"
#include "app_model_fixture.h"
#include "app_model_probe.h"
#include "quiet_core.h"

#include "model/team_overview_member.h"
#include "platform/background_pool.h"
#include "projects/chief_access_view.h"
#include "projects/organization_team_list.h"
#include "projects/organization_team_model.h"
#include "projects/organization_team_view.h"
#include "projects/team_deliveries_sheet.h"
#include "projects/team_input_details.h"
#include "projects/team_status_indicator.h"
#include "screen_settled.h"
#include "shell/sidebar_items.h"
#include "team/model/team_model.h"
#include "ui/text/inline_error.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;

namespace {

// Makes a member whose display name comes from its id, so "m0" reads "Name m0" in the row texts
// checked below. The two counts are plain numbers, not derived from conversations: a test that
// needs a menu or input details has to fill `conversations` itself.
TeamOverviewMember overviewMember(QString id, QString project, qint64 unread = 0, qint64 input = 0) {
    TeamOverviewMember m;
    m.id = id;
    m.projectId = project;
    m.name = "Name " + id;
    m.status = "working";
    m.unreadCount = unread;
    m.needsInputCount = input;
    return m;
}

// Makes a conversation that needs input for two reasons, which the menu joins as "Question,
// Approval". `workFeedback` is set just when requests are passed, so without them it keeps its
// default value rather than holding an empty list.
TeamOverviewConversation waiting(QString id, QList<WorkFeedbackRequest> feedback = {}) {
    TeamOverviewConversation c;
    c.id = id;
    c.title = "Conversation " + id;
    c.updatedAt = "2025-01-01T00:00:00Z";
    c.needsInput = true;
    c.inputReasons = {"Question", "Approval"};
    if (!feedback.isEmpty())
        c.workFeedback = feedback;
    return c;
}

// Serialises without whitespace, giving the byte form that the scripted replies carry.
QByteArray compact(const QJsonObject &object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Holds what the scripted core answers with. The handlers read these fields when a request
// arrives, so a test changes a field and refreshes the team to play a later state of the same
// organization.
class OrganizationViewsTest : public ::testing::Test, public AppModelFixture {
protected:
    ProjectJson project{QStringLiteral("Website")};
    // Built from `project`, so it has to stay declared after it: members are initialised in
    // declaration order.
    SnapshotJson snapshot = project.snapshot();
    QList<TeamOverviewMember> overview;
    // When set, these raw bytes replace the overview but still travel as a successful reply. The
    // failure under test is therefore one of reading the content, not a call that the core
    // refused.
    std::optional<QByteArray> overviewFailure;
    // Answers "team.list" and is separate from `overview`; a test that sets one does not change
    // the other.
    QJsonArray members;

    // Registers the handlers before the model is made, so that its first requests already find
    // their answers, then loads the snapshot and after it the team. Fill `overview` before calling
    // this if the first load should contain it; later edits need another team refresh.
    AppModel &started() {
        core->on("system.snapshot", [this](const QJsonObject &) { return FakeReply::ok(snapshot.bytes()); });
        core->on("team.list",
                 [this](const QJsonObject &) { return FakeReply::ok(compact(teamMembersJson(members))); });
        core->on("team.overview", [this](const QJsonObject &) {
            if (overviewFailure)
                return FakeReply::ok(*overviewFailure);
            return FakeReply::ok(compact(toJson(TeamOverview{overview})));
        });
        AppModel &app = make();
        await(app.refresh());
        await(app.team().refresh());
        return app;
    }
};

// A delegated message that failed, as "team.deliveries" lists it.
const QByteArray failedDelivery =
    R"({"requestId":"r1","sourceMemberId":"s","targetMemberId":"t","targetConversationId":"c","text":"Fix it",)"
    R"("status":"failed","detail":"No Team member is named Grace.","sessionUrl":"kelm://team/t/c"})";

} // namespace

// Opens the input details over a scrolled list, reloads an overview with two changed members, and
// checks through the model's signals that rows were updated in place. A reset or a remove and
// insert would lose the scroll position and could take the popup with it.
TEST_F(OrganizationViewsTest, DashboardChangesOnlyTheRowThatChangedAndKeepsItsPopup) {
    // Forty rows in a view 400 pixels high leave enough to scroll for the value 120 to hold. Just
    // m0 needs input, which gives it the badge activated below.
    for (int i = 0; i < 40; ++i)
        overview.append(overviewMember(QString("m%1").arg(i), project.id, 0, i == 0 ? 1 : 0));
    overview[0].conversations = {waiting("c1")};
    AppModel &app = started();
    OrganizationTeamView view(app, app.team(), std::nullopt);
    view.resize(900, 400);
    view.show();
    // Watches the model through the reload and aborts the run if its signals and its contents ever
    // disagree.
    QAbstractItemModelTester tester(view.rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const int first = view.rows()->indexOfKey("member:m0");
    ASSERT_GE(first, 0);
    view.list()->verticalScrollBar()->setValue(120);
    view.activate(first, OrganizationTeamDelegate::Part::InputBadge);
    ASSERT_TRUE(view.inputDetails());

    // The spies start after the first fill, so their counts cover the reload alone.
    QSignalSpy changed(view.rows(), &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(view.rows(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(view.rows(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(view.rows(), &QAbstractItemModel::modelReset);
    // Two members differ from the first load: m7's unread count goes from 0 to 2, and m0 gains a
    // second conversation while its own count stays at 1.
    overview[7].unreadCount = 2;
    overview[0].conversations = {waiting("c1"), waiting("c2")};
    await(app.team().refresh());
    // The checks below do not wait, so the view has to take in the reloaded overview here.
    view.refreshNow();

    EXPECT_EQ(inserted.count() + removed.count() + reset.count(), 0);
    ASSERT_EQ(changed.count(), 2); // m0's conversations and m7's count, nothing else
    // The two signals may come in either order, hence the sort. The expected list is not sorted
    // and relies on m0's row standing above m7's.
    QList<int> rows{changed[0][0].toModelIndex().row(), changed[1][0].toModelIndex().row()};
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, QList<int>({first, view.rows()->indexOfKey("member:m7")}));
    EXPECT_EQ(view.list()->verticalScrollBar()->value(), 120);
    ASSERT_TRUE(view.inputDetails());
    // The popup was opened with one waiting conversation. Finding two shows that the open popup
    // took the new member data instead of keeping its first copy.
    EXPECT_EQ(TeamInputDetails::waiting(view.inputDetails()->member()).size(), 2);
    view.inputDetails()->close();
}

// A member row's "Needs input" button and conversations menu are controls of the row: named for the member
// to assistive technologies, pressed through them, and reached by Tab (and the arrows) from the row with
// only the control that has the keyboard read as focused.
TEST_F(OrganizationViewsTest, MemberRowButtonsAreNamedPressedAndReachedByKeyboard) {
    // m0 has one unread and one input request, which produce both "Needs input" and "1 unread" in
    // its accessible name; m1 has neither and serves as the row without buttons.
    overview = {overviewMember("m0", project.id, 1, 1), overviewMember("m1", project.id)};
    TeamOverviewConversation hello = waiting("c1");
    hello.title = "Hello there";
    overview[0].conversations = {hello};
    AppModel &app = started();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *before = new QPushButton("Before", &window);
    layout->addWidget(before);
    auto *view = new OrganizationTeamView(app, app.team(), std::nullopt, &window);
    layout->addWidget(view);
    // Comes after the view in the focus chain because it is created later, so it is where Tab must
    // land on leaving the list.
    auto *after = new QPushButton("After", &window);
    layout->addWidget(after);
    window.resize(900, 500);
    window.show();
    window.activateWindow();
    // Without an active window `QApplication::focusWidget()` is null, and the focus checks that
    // follow would fail for that reason alone.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    OrganizationTeamList *list = view->list();
    const int ada = view->rows()->indexOfKey("member:m0");
    const int bob = view->rows()->indexOfKey("member:m1");
    ASSERT_GE(ada, 0);
    ASSERT_GE(bob, 0);
    // The row reads as focused when two things hold: the list has the keyboard and the row is
    // current.
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentIndex(view->rows()->index(ada));

    QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(list);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->role(), QAccessible::List);
    QAccessibleInterface *row = tree->child(ada);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text(QAccessible::Name), "Name m0, Working, Needs input, 1 unread");
    // Child 0 is the input button and child 1 the menu, the same order in which Tab reaches them.
    ASSERT_EQ(row->childCount(), 2);
    QAccessibleInterface *input = row->child(0);
    QAccessibleInterface *menu = row->child(1);
    EXPECT_EQ(input->text(QAccessible::Name), "Show input needed from Name m0");
    EXPECT_EQ(input->role(), QAccessible::Button);
    EXPECT_EQ(menu->text(QAccessible::Name), "Conversations needing attention for Name m0");
    EXPECT_EQ(menu->role(), QAccessible::ButtonMenu);
    for (QAccessibleInterface *button : {input, menu}) {
        EXPECT_EQ(button->parent(), row);
        EXPECT_TRUE(button->state().focusable);
        EXPECT_TRUE(
            button->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        EXPECT_TRUE(row->rect().contains(button->rect())) << "a button lies inside its row";
    }
    EXPECT_EQ(tree->child(bob)->childCount(), 0) << "a member waiting for nothing shows no buttons";
    EXPECT_TRUE(row->state().focused);
    EXPECT_EQ(tree->focusChild(), row);

    // Tab walks the row's buttons, one focused object at a time, then leaves the list.
    QTest::keyClick(list, Qt::Key_Tab);
    // The buttons are parts of a row and not widgets, so Qt's focus stays on the list while
    // `keyboardPart()` tells which part has the keyboard.
    EXPECT_EQ(QApplication::focusWidget(), list);
    EXPECT_EQ(list->keyboardPart(), OrganizationTeamList::Part::InputBadge);
    EXPECT_TRUE(input->state().focused);
    EXPECT_FALSE(row->state().focused);
    EXPECT_EQ(tree->focusChild(), input);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(view->inputDetails()) << "Return on the button opened the input details";
    EXPECT_EQ(view->inputDetails()->member().id, "m0");
    view->inputDetails()->close();
    // Closing finishes in the event loop. Waiting until the view has let go of the popup keeps the
    // focus checks from running while it is still there.
    ASSERT_TRUE(spinUntil([&] { return !view->inputDetails(); }));
    // The offscreen platform hands the window no activation back, as a window manager does.
    window.activateWindow();
    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == list; }));
    EXPECT_EQ(list->keyboardPart(), OrganizationTeamList::Part::InputBadge) << "the keyboard came back to it";

    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_EQ(list->keyboardPart(), OrganizationTeamList::Part::Menu);
    EXPECT_TRUE(menu->state().focused);
    EXPECT_FALSE(input->state().focused);
    QTest::keyClick(list, Qt::Key_Space);
    // The menu opens once events run, so the test waits for it to become the active popup before
    // reading its actions.
    ASSERT_TRUE(
        spinUntil([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; }));
    auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    // One conversation gives one action: its title, a middle dot, then its reasons joined by
    // commas.
    ASSERT_EQ(popup->actions().size(), 1);
    EXPECT_EQ(popup->actions().first()->text(), "Hello there \u00b7 Question, Approval");
    popup->close();
    ASSERT_TRUE(
        spinUntil([&] { return !QApplication::activePopupWidget() && QApplication::focusWidget() == list; }));
    EXPECT_EQ(list->keyboardPart(), OrganizationTeamList::Part::Menu);

    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after) << "Tab leaves the list after the row's last button";
    QTest::keyClick(after, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), list);
    EXPECT_EQ(list->keyboardPart(), OrganizationTeamList::Part::Menu) << "Shift+Tab comes back to the last";
    // The arrows move within the row: Left goes from the menu to the input button and then to the
    // row itself, and Right goes back to the input button. Ending on a button matters, since the
    // next step shows that changing rows resets the part to the row.
    QTest::keyClick(list, Qt::Key_Left);
    EXPECT_EQ(list->keyboardPart(), OrganizationTeamList::Part::InputBadge);
    QTest::keyClick(list, Qt::Key_Left);
    EXPECT_EQ(list->keyboardPart(), OrganizationTeamList::Part::Main);
    QTest::keyClick(list, Qt::Key_Right);
    EXPECT_EQ(list->keyboardPart(), OrganizationTeamList::Part::InputBadge);
    list->setCurrentIndex(view->rows()->index(bob));
    EXPECT_EQ(list->keyboardPart(), OrganizationTeamList::Part::Main) << "another row starts at the row";

    // A screen reader presses the button as a click does.
    input->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The current row is now m1, yet the details open for m0: the accessible button acts on the
    // row it belongs to, not on the current one.
    ASSERT_TRUE(view->inputDetails());
    EXPECT_EQ(view->inputDetails()->member().id, "m0");
    view->inputDetails()->close();
}

// The conversations menu as the row opens it: a conversation that waits for nothing reads its title alone,
// with no dot after it; one that waits reads why after the dot.
TEST_F(OrganizationViewsTest, ConversationsMenuItemsJoinOnlyWhatIsThere) {
    overview = {overviewMember("m0", project.id, 0, 1)};
    // Built by hand because `waiting()` would mark it as needing input and give it reasons. It
    // stands first in the list, and the menu is expected to keep that order.
    TeamOverviewConversation quiet;
    quiet.id = "c0";
    quiet.title = "Quiet chat";
    quiet.updatedAt = "2025-01-01T00:00:00Z";
    TeamOverviewConversation hello = waiting("c1");
    hello.title = "Hello there";
    overview[0].conversations = {quiet, hello};
    AppModel &app = started();
    OrganizationTeamView view(app, app.team(), std::nullopt);
    view.resize(900, 400);
    view.show();
    const int row = view.rows()->indexOfKey("member:m0");
    ASSERT_GE(row, 0);
    // Activates the row's part directly, so this test needs neither keyboard focus nor an active
    // window.
    view.activate(row, OrganizationTeamDelegate::Part::Menu);
    ASSERT_TRUE(
        spinUntil([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; }));
    auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QStringList items;
    for (const QAction *action : popup->actions())
        items.append(action->text());
    EXPECT_EQ(items, QStringList({"Quiet chat", "Hello there \u00b7 Question, Approval"}))
        << "Organization, Name m0's conversations menu";
    popup->close();
}

// Loads a good overview first so that there are rows to keep, then reloads with a bad one. The
// member rows must survive, marked as having no known status, while the error and the retry button
// appear.
TEST_F(OrganizationViewsTest, BadOverviewKeepsTheRowsReadingStatusUnavailable) {
    overview = {overviewMember("a", project.id), overviewMember("b", project.id)};
    AppModel &app = started();
    OrganizationTeamView view(app, app.team(), std::nullopt);
    // This is valid JSON in a successful reply, but the member carries nothing except an id, so it
    // is the reading of the overview that fails.
    overviewFailure = R"({"members":[{"id":"x"}]})";
    await(app.team().refresh());
    view.refreshNow();
    EXPECT_TRUE(view.error()->text().has_value());
    EXPECT_FALSE(view.retryButton()->isHidden());
    // Counts the member rows that were checked. The loop passes over rows of other kinds, and with
    // no member rows left it would check nothing and still succeed.
    int rows = 0;
    for (const OrganizationTeamRow &row : view.rows()->rows()) {
        if (row.kind != OrganizationTeamRow::Kind::Member)
            continue;
        ++rows;
        EXPECT_TRUE(row.statusUnavailable);
        EXPECT_TRUE(view.rows()
                        ->data(view.rows()->index(view.rows()->indexOfKey(row.key)), Qt::AccessibleTextRole)
                        .toString()
                        .contains("Status unavailable"));
    }
    EXPECT_EQ(rows, 2);
}

// Follows one filter through three places: the toolbar button that is clicked, the model that
// stores it, and a view created afterwards whose picker and rows must already reflect it.
TEST_F(OrganizationViewsTest, FilterPickerAndToolbarCountShareTheFilter) {
    overview = {overviewMember("a", project.id, 0, 1), overviewMember("b", project.id)};
    AppModel &app = started();
    TeamStatusIndicator status(app, app.team());
    status.show();
    // At its preferred width the indicator must show its full form; it is narrowed to its minimum
    // further down to make it go compact.
    status.resize(status.sizeHint());
    ASSERT_TRUE(settleLayout(status)) << "the status indicator's layout kept changing";
    QToolButton *input = status.countButton(TeamOverviewFilter::Input);
    // One of the two members needs input, so the button's text ends in 1 and is highlighted, while
    // the button for running members is not.
    EXPECT_TRUE(input->text().endsWith("1"));
    EXPECT_TRUE(input->property("highlighted").toBool());
    EXPECT_FALSE(status.countButton(TeamOverviewFilter::Running)->property("highlighted").toBool());
    EXPECT_FALSE(status.compact());
    status.resize(status.minimumSizeHint());
    // The switch to compact follows from layout events rather than from the resize call itself, so
    // it has to be waited for.
    EXPECT_TRUE(spinUntil([&] { return status.compact(); })) << "the narrowed indicator never went compact";
    ASSERT_TRUE(settleLayout(status)) << "the status indicator's layout kept changing";
    EXPECT_EQ(status.countButton(TeamOverviewFilter::Input)->toolTip(),
              "1 agent \u00b7 Needs input \u00b7 all projects");

    status.countButton(TeamOverviewFilter::Input)->click();
    ASSERT_TRUE(spinUntil([&] { return app.organizationMode(); }));
    EXPECT_EQ(app.organizationFilter(), TeamOverviewFilter::Input);
    EXPECT_EQ(app.navigation(), QString("orgTeam:all"));
    // Created after the click on purpose: it has to take the filter from the model, as nothing
    // passes it one.
    OrganizationTeamView view(app, app.team(), std::nullopt);
    EXPECT_EQ(view.filterPicker()->currentText(), "Needs input");
    EXPECT_GE(view.rows()->indexOfKey("member:a"), 0);
    // `indexOfKey` gives a negative number for a key without a row, so this says that b, which
    // waits for nothing, was filtered out.
    EXPECT_LT(view.rows()->indexOfKey("member:b"), 0);

    // After an unreadable overview, the label saying that status is unavailable takes the place of
    // the counts, whose shared parent is hidden.
    overviewFailure = "not json";
    await(app.team().refresh());
    EXPECT_FALSE(status.unavailableLabel()->isHidden());
    EXPECT_TRUE(status.countButton(TeamOverviewFilter::Input)->parentWidget()->isHidden());
}

// Checks which conversations count as waiting, which buttons they produce, where the keyboard
// starts, and that opening a work request sets the work sheet and ends the popup.
TEST_F(OrganizationViewsTest, InputDetailsListWaitingConversationsAndOpenWork) {
    const WorkFeedbackRequest approval{"r1", "e", "p", "c", "Ship it", "Approve?", "approval"};
    const WorkFeedbackRequest again{"r1", "e", "p", "c", "Ship it again", "Sure?", "Approval"};
    TeamOverviewMember ada = overviewMember("a", project.id, 0, 2);
    // Keeps the reasons that `waiting()` gave it but has `needsInput` off. It must be left out,
    // which shows that the flag decides and not the reasons.
    TeamOverviewConversation quiet = waiting("c0");
    quiet.needsInput = false;
    ada.conversations = {quiet, waiting("c1", {approval, again})};
    AppModel &app = started();
    // Allocated without an owner here. It goes away once one of its buttons has been used, which
    // the guard further down verifies, so it must not live on the stack.
    auto *details = new TeamInputDetails(app, ada);
    details->show();
    EXPECT_EQ(TeamInputDetails::waiting(ada).size(), 1);
    QStringList buttons;
    for (QPushButton *button : details->findChildren<QPushButton *>())
        buttons.append(button->text());
    // Two requests of one run both show; the kind label reads only the exact "approval".
    EXPECT_EQ(buttons, QStringList({"Open Work \u00b7 Owner approval", "Open Work \u00b7 Work feedback",
                                    "Open conversation"}));
    // It opens with the keyboard on its first control, inside it.
    EXPECT_TRUE(spinUntil([&] { return details->isAncestorOf(QApplication::focusWidget()); }))
        << "the Needs input details never took the keyboard";
    ASSERT_TRUE(settleLayout(*details)) << "the details' focus or layout kept changing";
    ASSERT_TRUE(QApplication::focusWidget()) << "the Needs input details opened with nothing focused";
    EXPECT_TRUE(details->isAncestorOf(QApplication::focusWidget()));
    // Finds the first control that Tab could reach by walking the focus chain from the popup and
    // skipping widgets that refuse Tab or are not shown. The chain is circular, so arriving back
    // at the popup ends the search.
    QWidget *first = details->nextInFocusChain();
    while (first != details && !(first->focusPolicy() & Qt::TabFocus && first->isVisibleTo(details)))
        first = first->nextInFocusChain();
    EXPECT_EQ(QApplication::focusWidget(), first)
        << "the Needs input details opened with the keyboard on "
        << QApplication::focusWidget()->metaObject()->className() << " "
        << QApplication::focusWidget()->accessibleName().toStdString();
    // A QPointer becomes null when its object is destroyed, so the test can wait for the popup's
    // end without touching a dangling pointer.
    QPointer<TeamInputDetails> guard(details);
    details->findChildren<QPushButton *>().first()->click();
    // The click sets the work sheet at once, while the popup disappears later in the event loop.
    // The sheet names run r1 and no step.
    ASSERT_TRUE(app.sheets().workDetail().has_value());
    EXPECT_EQ(app.sheets().workDetail()->runID, "r1");
    EXPECT_FALSE(app.sheets().workDetail()->stepID);
    EXPECT_TRUE(spinUntil([&] { return !guard; }));
    app.sheets().setWorkDetail(std::nullopt);
}

// Takes the card through its states in turn: no chief, a chief, a revoked chief, and a chief whose
// opening is refused.
TEST_F(OrganizationViewsTest, ChiefAccessOffersSetUpThenOpensAndGuardsTheMicrophone) {
    AppModel &app = started();
    ChiefAccessView access(app, app.team(), true);
    EXPECT_EQ(access.mainButton()->text(), "Chief of Staff");
    EXPECT_EQ(access.mainButton()->toolTip(), "Set up Chief of Staff");
    EXPECT_TRUE(access.microphoneButton()->isHidden());
    access.mainButton()->click();
    ASSERT_TRUE(app.sheets().memberSheet().has_value());
    // The sheet is asked for a chief but given no member, which means setting up a new one rather
    // than editing one that exists.
    EXPECT_TRUE(app.sheets().memberSheet()->chief);
    EXPECT_FALSE(app.sheets().memberSheet()->member);
    app.sheets().setMemberSheet(std::nullopt);

    QJsonObject chief = teamMemberJson("chief", project.id, "R&D Chief");
    chief.insert("role", "chief_of_staff");
    // With two chiefs in the list the card must show the first, so the text below has to be that
    // of "R&D Chief".
    QJsonObject second = teamMemberJson("chief2", project.id, "Second");
    second.insert("role", "chief_of_staff");
    members = {teamMemberJson("m1", project.id), chief, second};
    await(app.team().refresh());
    // Qt takes a single ampersand in a button's text as a shortcut mark, so the name's "&" has to
    // be doubled to be shown.
    EXPECT_EQ(access.mainButton()->text(), "R&&D Chief");
    EXPECT_EQ(access.mainButton()->toolTip(), "Open Chief of Staff chat");
    EXPECT_FALSE(access.microphoneButton()->isHidden());
    // Compared with the snapshot's own setting instead of a fixed value, since agent access
    // decides whether the microphone can be used.
    EXPECT_EQ(access.microphoneButton()->isEnabled(), app.snapshot().agentAccess);

    chief.insert("revoked", true);
    // `members` holds a copy of the JSON object, so changing `chief` has no effect on the reply
    // until the list is built again.
    members = {chief};
    await(app.team().refresh());
    // A revoked chief can still be opened from the main button; just the microphone is turned off.
    EXPECT_FALSE(access.microphoneButton()->isEnabled());
    EXPECT_TRUE(access.mainButton()->isEnabled());

    // Queued outline changes refuse the move and leave the navigation as it was.
    const std::optional<QString> before = app.navigation();
    AppModelProbe::queueOutlineChange(app, newID());
    access.mainButton()->click();
    // Opening carries on after the click returns, and the refusal can be read once `opening()` is
    // false again.
    ASSERT_TRUE(spinUntil([&] { return !access.opening(); }));
    EXPECT_EQ(app.errorMessage(), QString("Save or discard pending outline changes before switching views."));
    EXPECT_EQ(app.navigation(), before);
    // A count of zero shows that the move was refused before the core was asked for the chat.
    EXPECT_EQ(core->count("team.state"), 0);
    EXPECT_TRUE(access.isEnabled());
}

TEST_F(OrganizationViewsTest, DeliveriesSheetKeepsTheLastGoodList) {
    // The handler captures this by reference, so assigning to it changes what the next load
    // receives. An object without a "deliveries" key reads as an empty list and not as an error.
    QByteArray reply = "{}";
    core->on("team.deliveries", [&reply](const QJsonObject &) { return FakeReply::ok(reply); });
    core->reply("team.delivery.retry",
                FakeReply::failure("Only a failed, stopped or unconfirmed message can be sent again."));
    AppModel &app = started();
    TeamMember member;
    member.id = "t";
    TeamDeliveriesSheet sheet(app, app.team(), member);
    // The sheet starts loading when it is constructed. This waits for that request and its answer,
    // and the next line lets the work posted by the answer run, since an answered call does not
    // yet mean an updated sheet.
    ASSERT_TRUE(spinUntil([&] { return core->count("team.deliveries") == 1 && allAnswered(*core); }))
        << "the deliveries never loaded";
    ASSERT_TRUE(spinPastPosted()) << "what the deliveries' load handed on never ran";
    EXPECT_FALSE(sheet.emptyLabel()->isHidden());
    EXPECT_FALSE(sheet.error());

    reply = "{\"deliveries\":[" + failedDelivery + "]}";
    await(sheet.refresh());
    ASSERT_EQ(sheet.deliveries().size(), 1);
    EXPECT_TRUE(sheet.emptyLabel()->isHidden());
    EXPECT_TRUE(sheet.findChild<QPushButton *>("retry"));

    // Drops the "detail" field to make an entry that cannot be read. The replaced text must match
    // `failedDelivery` exactly, or nothing is removed and the load succeeds.
    QByteArray incomplete = failedDelivery;
    incomplete.replace(R"("detail":"No Team member is named Grace.",)", "");
    reply = "{\"deliveries\":[" + incomplete + "]}";
    await(sheet.refresh());
    // The bad reply reports an error, and the one delivery from the load before it stays listed.
    EXPECT_TRUE(sheet.error().has_value());
    EXPECT_EQ(sheet.deliveries().size(), 1);

    // Cancelling sends nothing; a refused retry shows the refusal and keeps the list.
    sheet.askRetry(sheet.deliveries().first());
    ASSERT_TRUE(sheet.retryAlert());
    sheet.retryAlert()->reject();
    EXPECT_EQ(core->count("team.delivery.retry"), 0);
    sheet.askRetry(sheet.deliveries().first());
    // Confirms the open question without a click and waits for the core's answer, the refusal
    // scripted at the top, whose text the sheet must show unchanged.
    await(sheet.confirmRetry());
    EXPECT_EQ(sheet.error(), QString("Only a failed, stopped or unconfirmed message can be sent again."));
    EXPECT_EQ(sheet.deliveries().size(), 1);
}

// The sheet loads on opening and again on Refresh, and a load's reply decodes off the main thread: an
// opening load that ends after a later refresh must not put back the older list it read.
TEST_F(OrganizationViewsTest, DeliveriesSheetShowsItsLatestLoadWhenAnEarlierOneEndsLast) {
    QByteArray reply = "{}";
    core->on("team.deliveries", [&reply](const QJsonObject &) { return FakeReply::ok(reply); });
    AppModel &app = started();
    // Set before the sheet exists, because its constructor starts the load that has to be caught.
    core->hold("team.deliveries");
    TeamMember member;
    member.id = "t";
    TeamDeliveriesSheet sheet(app, app.team(), member);
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; })) << "the opening load never asked the core";

    // Lets new requests through while the one already caught stays held, so the refresh overtakes
    // the opening load.
    core->hold("team.deliveries", false);
    reply = "{\"deliveries\":[" + failedDelivery + "]}";
    await(sheet.refresh());
    ASSERT_EQ(sheet.deliveries().size(), 1);

    // Now the older load ends last, carrying the empty list; the sheet must still show the one
    // delivery from the refresh.
    ASSERT_TRUE(core->releaseNext());
    // An answered request is not enough, as its reply is still decoded on the background pool.
    // Checking the list before the pool is idle could pass before the late result had a chance to
    // arrive.
    ASSERT_TRUE(spinUntilQuiet([&] {
        return allAnswered(*core) && backgroundPool().activeThreadCount() == 0;
    })) << "the opening load never ended";
    EXPECT_EQ(sheet.deliveries().size(), 1)
        << "the opening load, ending last, put back the empty list it read";
    EXPECT_TRUE(sheet.emptyLabel()->isHidden());
    EXPECT_FALSE(sheet.error());
}

TEST_F(OrganizationViewsTest, SidebarRowsOfTheOrganization) {
    QJsonObject chief = teamMemberJson("chief", project.id, "Chief");
    chief.insert("role", "chief_of_staff");
    // Member c belongs to a project that the snapshot does not have, so the sidebar is expected to
    // show no row for it.
    overview = {overviewMember("a", project.id, 0, 2), overviewMember("b", project.id, 1, 0),
                overviewMember("c", "gone", 5, 0)};
    AppModel &app = started();
    // Starts from the app's state and then sets the organization fields by hand. Later refreshes
    // of the team reach this source when they are assigned to it again, as is done for `members`
    // below.
    SidebarSource source = SidebarSource::of(app);
    source.organizationMode = true;
    source.overview = app.team().overviewMembers();
    // Reduces the rows to comparable names: a row's tag, or its key if it has none.
    auto tags = [](const QList<SidebarItem> &items) {
        QStringList result;
        for (const SidebarItem &item : items)
            result.append(item.tag.value_or(item.key));
        return result;
    };
    const QString p = "orgTeam:" + project.id;
    QList<SidebarItem> items = buildSidebarItems(source, QDateTime::currentDateTimeUtc());
    EXPECT_EQ(tags(items),
              QStringList({"header:insights", "orgUsage:all", "header:orgTeam", "orgTeam:all", p,
                           "header:orgWork", "orgWork:all", "orgWork:" + project.id, "knowledge"}));
    // Row 4 is the project's team row. Its 2 is a's input count; b's one unread message adds
    // nothing to it.
    EXPECT_EQ(items[4].attention, 2);

    members = {chief};
    await(app.team().refresh());
    source.members = app.team().members();
    items = buildSidebarItems(source, QDateTime::currentDateTimeUtc());
    // With a chief in the member list, the chief's own row takes position 3, where "orgTeam:all"
    // stood before.
    EXPECT_EQ(items[3].tag, QString("team:chief"));
    EXPECT_EQ(items[3].title, "Chief");
}
