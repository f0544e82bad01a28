/*
 * Drives the Work screen over a scripted core. A typical test starts the model, publishes a
 * snapshot of projects, runs and queued sessions, makes a view, and reads back its rows, lanes,
 * labels and stored settings. Rows are named by key: r: is a run, q: a queued session, and g:, p:
 * and c: are the headers of groups, projects and collections. Filters are kept in the harness's
 * defaults, so a later view of the same test starts with what an earlier one left there.
 */
#include "quiet_core.h"
#include "ui/widgets/empty_state.h"
#include "work/compact_work_entry.h"
#include "work/work_board.h"
#include "work/work_view.h"
#include "work_view_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kelm {
namespace {

using namespace kelm::test;
using Kind = WorkListRow::Kind;
using Content = WorkView::Content;

const QString member = QStringLiteral("11111111-2222-3333-4444-555555555555");
const QString conversation = QStringLiteral("66666666-7777-8888-9999-aaaaaaaaaaaa");

// p1 and p3 name the group g1 and p2 names none, so a grouped list must bring p3 ahead of p2.
QList<Project> projects() {
    return {test::workProject("p1", "Website", QString("g1")), test::workProject("p2", "Mobile"),
            test::workProject("p3", "Docs", QString("g1"))};
}

// Runs in every state in three projects, two of them in a group, and queued sessions.
WorkSnapshot work() {
    // Tests reach into runs by index (0 is running, 1 stale, 2 ready), and expected rows and
    // counts rely on this exact set. Adding or moving a run here means going through them all.
    WorkSnapshot work;
    work.collections = {
        test::workCollection("c1", "p1", "Backlog", 0), test::workCollection("c2", "p1", "Review board", 1),
        test::workCollection("c3", "p2", "Ideas", 0), test::workCollection("c4", "p3", "Guides", 0)};
    // Returns a reference into the list so that one more field can be set on the new run. Use it
    // before the next add, since another append may move the elements.
    const auto add = [&work](const QString &id, const QString &status, const QString &collection,
                             const QString &updatedAt) -> TaskRun & {
        work.runs.append(test::workRun(id, status, collection, updatedAt));
        return work.runs.last();
    };
    // Three active runs differ by their lease: one far in the future counts as running, one in the
    // past as stale, and the one given no lease here as ready to resume.
    add("running", "active", "c1", "2025-03-03T11:00:00Z").claimExpiresAt =
        QStringLiteral("2999-01-01T00:00:00Z");
    add("stale", "active", "c1", "2025-03-03T10:00:00Z").claimExpiresAt =
        QStringLiteral("2020-01-01T00:00:00Z");
    // The title is what the searches for "design" find; no other run or queued session here
    // matches that word.
    add("ready", "active", "c2", "2025-03-03T09:00:00Z").title = QStringLiteral("Design");
    add("input", "waiting", "c2", "2025-03-03T08:00:00Z");
    add("external", "waiting", "c3", "2025-03-03T07:00:00Z").waitingFor = QStringLiteral("external");
    add("blocked", "blocked", "c3", "2025-03-03T06:00:00Z");
    add("done", "completed", "c1", "2025-03-03T05:00:00Z");
    add("stopped", "cancelled", "c4", "2025-03-03T04:00:00Z");
    // Its lease is live, so without the pending approval on step a1 it would count as running. The
    // approval is what makes it need attention.
    TaskRun &approval = add("approval", "active", "c4", "2025-03-03T03:00:00Z");
    approval.claimExpiresAt = QStringLiteral("2999-01-01T00:00:00Z");
    work.steps.append(test::workStep("a1", "approval", 1, "active"));
    work.steps.last().approval = test::workApproval("pending");
    work.steps.append(test::workStep("f1", "blocked", 1, "failed"));
    // The second and third name their collection and project. The first keeps the helper's
    // defaults, which place it in p1, as the project scope test relies on.
    work.queued = QList<QueuedWorkItem>{test::queuedWork("q-attention", "attention"),
                                        test::queuedWork("q-stopped", "stopped", "c3", "p2"),
                                        test::queuedWork("q-queued", "queued", "c4", "p3")};
    return work;
}

// Keeps runs and queued sessions and drops every header, "qh" included, since that key has no
// colon after the q. Tests of filtering use it so that they don't depend on the grouping.
QStringList runKeys(const WorkListModel &model) {
    QStringList keys;
    for (const QString &key : rowKeys(model)) {
        if (key.startsWith("r:") || key.startsWith("q:"))
            keys.append(key);
    }
    return keys;
}

// GoogleTest builds a new fixture object for each test, so no model or list of opened links
// carries over. Views are locals of the test body and so are destroyed before the harness, whose
// address their link callback holds.
struct WorkViewTest : ::testing::Test {
    WorkViewHarness harness;
};

// The view is made before the model starts, so the same view has to move from Loading to Empty by
// itself once the work has loaded.
TEST_F(WorkViewTest, LoadsThenOffersAgentConnectionsWhenNothingIsOpen) {
    auto view = harness.view();
    EXPECT_EQ(view->content(), Content::Loading);
    EXPECT_EQ(view->title(), QString::fromUtf8("Work · All projects"));
    harness.start();
    EXPECT_EQ(view->content(), Content::Empty);
    ASSERT_TRUE(view->emptyState());
    EXPECT_EQ(view->emptyState()->title(), "No open work");
    auto *action = view->emptyState()->findChild<QPushButton *>("workEmptyAction");
    ASSERT_TRUE(action);
    EXPECT_EQ(action->text(), QString::fromUtf8("Agent connections…"));
    action->click();
    EXPECT_TRUE(harness.model().showingConnections());
}

// Queued sessions count as content: without a single run the screen must not fall back to its
// empty state. On the board a stopped session belongs to the ready lane, hence the count of 1
// there.
TEST_F(WorkViewTest, QueuedSessionsAloneShowTheListOrTheBoard) {
    harness.start();
    WorkSnapshot queuedOnly;
    queuedOnly.queued = QList<QueuedWorkItem>{test::queuedWork("q1", "stopped")};
    harness.publish(queuedOnly, projects());
    auto view = harness.view();
    EXPECT_EQ(view->content(), Content::List);
    EXPECT_EQ(rowKeys(*view->listModel()), QStringList({"qh", "q:q1", "s:all"}));
    view->setWorkLayout("board");
    EXPECT_EQ(view->content(), Content::Board);
    EXPECT_EQ(view->board()->laneCountText(WorkBoardLane::ready), "1");
}

// Queued sessions come first, then g1 with p1 and p3, then the ungrouped p2. Within a collection
// the runs come newest first, such as running at 11:00, stale at 10:00 and done at 05:00.
TEST_F(WorkViewTest, ListsEveryStateGroupedWithQueuedSessionsFirst) {
    harness.start();
    harness.publish(work(), projects(), QList<ProjectGroup>{test::workProjectGroup("g1", "Clients")});
    auto view = harness.view();
    view->setShowCompleted(true);
    view->setShowCancelled(true);
    ASSERT_EQ(view->content(), Content::List);
    EXPECT_EQ(rowKeys(*view->listModel()),
              QStringList({"qh",        "q:q-attention", "q:q-stopped", "q:q-queued",  "g:g1",
                           "p:p1",      "c:p1/c1",       "r:running",   "r:stale",     "r:done",
                           "c:p1/c2",   "r:ready",       "r:input",     "p:p3",        "c:p3/c4",
                           "r:stopped", "r:approval",    "s:g1",        "g:ungrouped", "p:p2",
                           "c:p2/c3",   "r:external",    "r:blocked",   "s:ungrouped"}));
    const WorkListModel &rows = *view->listModel();
    const WorkListRow &backlog = rows.row(rows.indexOfKey("c:p1/c1"));
    // Counts cover the rows shown, so running, stale and done make 3 here because completed work
    // is included. With the 2 of c2 that gives the 5 of project p1 below.
    EXPECT_EQ(backlog.count, 3);
    EXPECT_EQ(backlog.attention, 1) << "the stale run";
    // Both ready and input, as a run that is ready to resume also needs a session from the owner.
    EXPECT_EQ(rows.row(rows.indexOfKey("c:p1/c2")).attention, 2);
    EXPECT_EQ(rows.row(rows.indexOfKey("c:p3/c4")).attention, 1) << "the pending approval";
    EXPECT_EQ(rows.row(rows.indexOfKey("p:p1")).count, 5);
    EXPECT_EQ(view->statusLabel(), "All work");

    // Folding a group hides its sections and is kept per group on the "work" surface.
    const int group = rows.indexOfKey("g:g1");
    EXPECT_EQ(rows.index(group).data(Qt::AccessibleTextRole).toString(), "Clients, collapse");
    // Emits the delegate's signal in place of a click on the header. The list is rebuilt before
    // the emit returns, in the same model, so the reference to it stays good for the checks that
    // follow.
    emit qobject_cast<CompactWorkEntry *>(view->listView()->itemDelegate())
        ->toggleRequested(rows.index(group));
    EXPECT_EQ(harness.defaults().boolean("projectGroup.work.g1.collapsed"), true);
    // The runs of p1 and p3 are gone. The queued session q-queued stays although its project p3 is
    // in the folded group, because queued rows stand above the groups.
    EXPECT_EQ(runKeys(rows),
              QStringList({"q:q-attention", "q:q-stopped", "q:q-queued", "r:external", "r:blocked"}));
}

TEST_F(WorkViewTest, SearchNarrowsAtOnceAndClearFiltersKeepsTheIncludeSwitches) {
    harness.start();
    harness.publish(work(), projects());
    auto view = harness.view();
    view->setShowCompleted(true);
    // Words match separately, in any case, and may be found in different fields. The run input
    // shares the collection "Review board" but has nothing with "design", so it drops out.
    view->searchField()->setText("DESIGN review");
    EXPECT_EQ(runKeys(*view->listModel()), QStringList({"r:ready"})) << "title and collection name";
    auto *clear = view->findChild<QToolButton *>("workClearSearch");
    ASSERT_TRUE(clear);
    EXPECT_FALSE(clear->isHidden());

    view->searchField()->setText("review");
    EXPECT_EQ(runKeys(*view->listModel()), QStringList({"q:q-attention", "r:ready", "r:input"}))
        << "the queued session by its status text, the runs by their collection";

    view->searchField()->setText("   ");
    // Three queued sessions and eight of the nine runs; the cancelled one is still left out by its
    // switch.
    EXPECT_EQ(runKeys(*view->listModel()).size(), 11) << "blanks match everything";
    EXPECT_FALSE(clear->isHidden()) << "yet count as a search";

    view->searchField()->setText("nothing like this");
    // Search and attention are both on now, so the one button has to reset both. The title is that
    // of the search, which takes precedence.
    view->setNeedsAttention(true);
    ASSERT_EQ(view->content(), Content::Empty);
    EXPECT_EQ(view->emptyState()->title(), "No matching work");
    auto *action = view->emptyState()->findChild<QPushButton *>("workEmptyAction");
    ASSERT_TRUE(action);
    EXPECT_EQ(action->text(), "Clear filters");
    action->click();
    EXPECT_EQ(view->searchField()->text(), "");
    EXPECT_TRUE(clear->isHidden());
    EXPECT_FALSE(view->needsAttention());
    EXPECT_TRUE(view->showCompleted());
    // The reset is stored too; otherwise the next screen would open with the attention filter on
    // again.
    EXPECT_EQ(harness.defaults().boolean("work.needsAttention"), false);
    EXPECT_EQ(view->content(), Content::List);
}

// The key goes to the list, not to the search field, so the shortcut must work for the whole
// screen. Shortcuts and focus need an active window, hence the wait. Qt maps ControlModifier to
// the Command key on macOS.
TEST_F(WorkViewTest, CommandFFocusesTheSearchFromAnywhereInTheScreen) {
    harness.start();
    harness.publish(work(), projects());
    auto view = harness.view();
    view->show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    view->listView()->setFocus();
    ASSERT_FALSE(view->searchField()->hasFocus());
    QTest::keyClick(view->listView(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(view->searchField()->hasFocus());
}

TEST_F(WorkViewTest, NeedsAttentionKeepsWhatNeedsTheOwner) {
    harness.start();
    harness.publish(work(), projects());
    auto view = harness.view();
    view->setShowCompleted(true);
    view->setShowCancelled(true);
    view->setNeedsAttention(true);
    // Completed and cancelled work is included, yet done and stopped drop out, as do running,
    // external and the queued sessions that are only stopped or queued. The run ready stays,
    // although the board puts it in the ready lane and not under attention.
    EXPECT_EQ(runKeys(*view->listModel()),
              QStringList({"q:q-attention", "r:stale", "r:ready", "r:input", "r:blocked", "r:approval"}));
}

// The inner block destroys the first view, so what the later ones show can only come from the
// stored settings.
TEST_F(WorkViewTest, FiltersPersistAcrossScreensAndLaunches) {
    harness.start();
    harness.publish(work(), projects());
    {
        auto view = harness.view();
        view->findChild<QToolButton *>("workLayoutBoard")->click();
        view->findChild<QCheckBox *>("workNeedsAttention")->click();
        auto *status = view->findChild<QPushButton *>("workStatusFilter");
        ASSERT_TRUE(status);
        EXPECT_EQ(status->accessibleName(), "Work status filter");
        // The first action of the menu is the switch for completed work.
        status->menu()->actions().at(0)->trigger();
        EXPECT_EQ(status->text(), "Open + completed");
    }
    EXPECT_EQ(harness.defaults().string("work.layout"), "board");
    EXPECT_EQ(harness.defaults().boolean("work.needsAttention"), true);
    EXPECT_EQ(harness.defaults().boolean("work.includeCompleted"), true);
    // Only a switch that was used is written; an untouched one stays absent and is not stored as
    // false.
    EXPECT_EQ(harness.defaults().boolean("work.includeCancelled"), std::nullopt);

    // A second Defaults on the same file sees only what has reached the disk, so the flush has to
    // come first.
    ASSERT_TRUE(harness.defaults().flush());
    Defaults reopened(harness.defaults().filePath());
    EXPECT_EQ(reopened.string("work.layout"), "board") << "on disk for the next launch";

    // A view scoped to one project takes over the layout and filters set in the view of all
    // projects: they are not kept per scope.
    auto project = harness.view(std::nullopt, test::workProject("p1", "Website"));
    EXPECT_EQ(project->content(), Content::Board);
    EXPECT_TRUE(project->needsAttention());
    EXPECT_EQ(project->statusLabel(), "Open + completed");

    harness.defaults().setValue("work.layout", "grid");
    EXPECT_EQ(harness.view()->content(), Content::List) << "any other stored layout is the list";
}

TEST_F(WorkViewTest, BoardLanesFollowTheIncludeSwitches) {
    harness.start();
    harness.publish(work(), projects());
    auto view = harness.view();
    view->setWorkLayout("board");
    // The width is chosen for both scroll checks: at 260 points a lane, three need about 780 and
    // fit in 1000, while five need at least 1300. The events are processed so that the layout is
    // done before it is measured.
    view->resize(1000, 600);
    view->show();
    QCoreApplication::processEvents();
    WorkBoard *board = view->board();
    EXPECT_EQ(board->lanes(), WorkBoardLane::lanes(false, false));
    EXPECT_EQ(board->laneCountText(WorkBoardLane::ready), "3")
        << "the stopped and the queued session, the ready run";
    EXPECT_EQ(rowKeys(*board->laneModel(WorkBoardLane::ready)),
              QStringList({"q:q-stopped", "q:q-queued", "r:ready"}));
    // Both external and input have the status waiting. Waiting for something external counts as
    // progress, while waiting for the owner's input goes to the attention lane.
    EXPECT_EQ(rowKeys(*board->laneModel(WorkBoardLane::progress)), QStringList({"r:running", "r:external"}));
    EXPECT_EQ(rowKeys(*board->laneModel(WorkBoardLane::attention)),
              QStringList({"q:q-attention", "r:stale", "r:input", "r:blocked", "r:approval"}));
    // A lane that is not shown has no model at all, not an empty one, so check for null before
    // reading its rows.
    EXPECT_FALSE(board->laneModel(WorkBoardLane::done));
    EXPECT_EQ(board->horizontalScrollBar()->maximum(), 0) << "three lanes fit";

    view->setShowCompleted(true);
    view->setShowCancelled(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(board->lanes().size(), 5);
    EXPECT_EQ(rowKeys(*board->laneModel(WorkBoardLane::done)), QStringList({"r:done"}));
    EXPECT_EQ(rowKeys(*board->laneModel(WorkBoardLane::cancelled)), QStringList({"r:stopped"}));
    EXPECT_EQ(board->column(WorkBoardLane::ready)->width(), 260);
    EXPECT_GT(board->horizontalScrollBar()->maximum(), 0) << "five lanes of 260 points scroll sideways";

    // Only ready matches, so the progress lane has nothing left. Its model still holds one row,
    // the placeholder of kind Empty, so the row count can't stand for the number of entries: the
    // count text says 0.
    view->setSearch("Design");
    EXPECT_EQ(board->laneCountText(WorkBoardLane::progress), "0");
    ASSERT_EQ(board->laneModel(WorkBoardLane::progress)->rowCount(), 1);
    EXPECT_EQ(board->laneModel(WorkBoardLane::progress)->row(0).kind, Kind::Empty);
}

TEST_F(WorkViewTest, ScopesNameTheirProjectOrCollection) {
    harness.start();
    harness.publish(work(), projects(), QList<ProjectGroup>{test::workProjectGroup("g1", "Clients")});
    // The record passed in has an outdated name. The title is looked up by the id p1 in the
    // published snapshot, so a renamed project shows its new name.
    auto project = harness.view(std::nullopt, test::workProject("p1", "Old name"));
    EXPECT_EQ(project->title(), QString::fromUtf8("Work · Website")) << "the latest name";
    EXPECT_FALSE(project->findChild<QLabel *>("workSubtitle")->isHidden());
    EXPECT_EQ(project->findChild<QLabel *>("workSubtitle")->text(), "All collections");
    // Of the queued sessions only q-attention is left, as the other two belong to p2 and p3.
    EXPECT_EQ(rowKeys(*project->listModel()),
              QStringList({"qh", "q:q-attention", "c:p1/c1", "r:running", "r:stale", "c:p1/c2", "r:ready",
                           "r:input", "s:all"}))
        << "no group or project headers in project scope";

    auto collection = harness.view(test::workCollection("c2", "p1", "Review board"));
    EXPECT_EQ(collection->title(), QString::fromUtf8("Work · Review board"));
    EXPECT_TRUE(collection->findChild<QLabel *>("workSubtitle")->isHidden());
    // A collection's list has just its runs: no header, no queued session and no closing s: row.
    EXPECT_EQ(rowKeys(*collection->listModel()), QStringList({"r:ready", "r:input"}));

    auto compact = harness.view(std::nullopt, std::nullopt, true);
    const WorkListModel &rows = *compact->listModel();
    EXPECT_TRUE(rows.row(rows.indexOfKey("p:p2")).compact);
}

TEST_F(WorkViewTest, EntriesOpenTheirConversationOrTheirDetails) {
    harness.start();
    WorkSnapshot links = work();
    links.runs[0].sessionUrl = QStringLiteral("https://example.com/session/1");               // running
    links.runs[1].sessionUrl = QStringLiteral("kelm://team/") + member + u'/' + conversation; // stale
    links.runs[2].sessionUrl = QStringLiteral("kelm://entry/") + member; // ready: no session link
    for (auto &run : links.runs)
        if (run.id == "input") // the scheme as written is not the application's
            run.sessionUrl = QStringLiteral("KELM://team/") + member + u'/' + conversation;
    const QString entry = QStringLiteral("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee");
    // A queued session's id becomes part of a link to its entry. A UUID makes a valid one; "bad
    // id" does not.
    links.queued->append(test::queuedWork(entry, "queued"));
    links.queued->append(test::queuedWork("bad id", "queued"));
    harness.publish(links, projects());
    auto view = harness.view();
    const WorkListModel &rows = *view->listModel();
    // The lambda returns a copy of the row, so it stays usable if opening an entry rebuilds the
    // list.
    const auto row = [&rows](const QString &key) { return rows.row(rows.indexOfKey(key)); };

    const auto hint = [&rows](const QString &key) {
        return rows.index(rows.indexOfKey(key)).data(Qt::AccessibleDescriptionRole).toString();
    };
    EXPECT_EQ(hint("r:running"), "Open agent conversation");
    EXPECT_EQ(hint("r:ready"), "Open task details");

    view->openEntry(row("r:running"));
    ASSERT_EQ(harness.openedURLs.size(), 1);
    EXPECT_EQ(harness.openedURLs[0], QUrl("https://example.com/session/1"));

    view->openEntry(row("r:stale"));
    ASSERT_TRUE(spinUntil([&] { return harness.fixture.core->count("team.locate") == 1; }))
        << "a conversation link opens inside the application";
    EXPECT_EQ(harness.openedURLs.size(), 1);

    // QUrl turns a scheme into lower case when it parses one, so "KELM" can only be told from
    // "kelm" in the stored text.
    view->openEntry(row("r:input"));
    ASSERT_EQ(harness.openedURLs.size(), 2) << "\"KELM\" is no application link: the system gets it";
    EXPECT_EQ(harness.fixture.core->count("team.locate"), 1);

    view->openEntry(row("r:ready"));
    ASSERT_TRUE(view->selectedDetail());
    EXPECT_EQ(view->selectedDetail()->runID, "ready");
    EXPECT_EQ(view->selectedDetail()->stepID, std::nullopt);
    ASSERT_TRUE(view->runDetail());
    EXPECT_TRUE(view->runDetail()->isVisible());
    EXPECT_EQ(view->runDetail()->windowTitle(), "Task details");
    // Closing the dialog must clear the selection as well, or the screen would go on reporting a
    // detail that is no longer open.
    view->runDetail()->reject();
    EXPECT_FALSE(view->selectedDetail());

    // The same row opened its web link above; asked for details, it shows the dialog in spite of
    // the link.
    view->openDetails(row("r:running"));
    EXPECT_EQ(view->selectedDetail()->runID, "running");
    view->runDetail()->reject();

    view->openDetails(row("q:" + entry));
    ASSERT_TRUE(spinUntil([&] { return harness.fixture.core->count("system.resolveLink") == 1; }))
        << "a queued session's details open its entry";
    view->openDetails(row("q:bad id"));
    // Proving that nothing was sent takes a wait until model and core are idle. Only then is a
    // count of 1, from the valid entry before, a final one.
    ASSERT_TRUE(quiesce(harness.model(), *harness.fixture.core)) << "the bad id's details left work running";
    EXPECT_EQ(harness.fixture.core->count("system.resolveLink"), 1)
        << "an id that makes no link opens nothing";
    EXPECT_FALSE(view->selectedDetail());
}

TEST_F(WorkViewTest, TheContextMenuOffersTheConversationOnlyWhenThereIsOne) {
    harness.start();
    WorkSnapshot links = work();
    links.runs[0].sessionUrl = QStringLiteral("https://example.com/session/1"); // running
    harness.publish(links, projects());
    auto view = harness.view();
    // The rows have a place to click only once the view is shown and laid out, which visualRect
    // below depends on.
    view->show();
    QCoreApplication::processEvents();
    const WorkListModel &rows = *view->listModel();
    // Asks for the menu at the middle of the row, collects the texts of the open menu and closes
    // it. This relies on the menu opening without blocking, since the reading starts after the
    // emit returns.
    const auto menuAt = [&](const QString &key) {
        const QRect rect = view->listView()->visualRect(rows.index(rows.indexOfKey(key)));
        emit view->listView()->customContextMenuRequested(rect.center());
        QStringList texts;
        for (QMenu *menu : view->findChildren<QMenu *>()) {
            // The search through the children can also find menus that are not open, and their
            // entries must not be mixed in.
            if (!menu->isVisible())
                continue;
            for (const QAction *action : menu->actions())
                texts.append(action->text());
            // Left open, this menu would be read again by the next call, along with the new one.
            menu->close();
        }
        QCoreApplication::processEvents();
        return texts;
    };
    EXPECT_EQ(menuAt("r:running"), QStringList({"Open conversation", "Open task details"}));
    EXPECT_EQ(menuAt("r:ready"), QStringList({"Open task details"}));
}

TEST_F(WorkViewTest, StatesFollowTheClockOnEveryRebuild) {
    harness.start();
    WorkSnapshot soon = work();
    // Long enough for the lease to be live at the first check, short enough to wait out. The
    // format keeps the milliseconds: cut to whole seconds, a lease ending at 12:00:00.400 would
    // read 12:00:00 and could be over before it was published.
    const QDateTime expires = currentTime().addMSecs(300);
    soon.runs[0].claimExpiresAt = expires.toString(Qt::ISODateWithMs);
    harness.publish(soon, projects());
    auto view = harness.view();
    view->setNeedsAttention(true);
    EXPECT_FALSE(runKeys(*view->listModel()).contains("r:running"));
    ASSERT_TRUE(spinUntil([&] { return currentTime() > expires; })) << "the clock never passed the lease";
    // Changes the search and puts it back only to have the list rebuilt twice. No new snapshot is
    // published, so the run can turn stale only through the clock.
    view->setSearch("r");
    view->setSearch("");
    EXPECT_TRUE(runKeys(*view->listModel()).contains("r:running")) << "its lease ran out: stale now";
}

} // namespace
} // namespace kelm
