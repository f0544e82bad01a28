/*
 * Drives a SidebarView over an AppModel whose core is a fake, and checks its rows, menus, drags,
 * keys, footer and accessibility tree. Most tests share a fixture that starts the model and builds
 * the rows; a test that then changes collections or their visibility calls refreshRowsNow() before
 * looking for the rows that came or went. Input arrives as Qt events on the list or as triggered
 * menu actions, and results are read from the model, the rows' data roles and the calls the core
 * recorded. Those calls leave through the event loop, so the tests spin until the expected count
 * is reached, or run out the posted work where no call may come.
 */
#include "accessible_events.h"
#include "core/development_context.h"
#include "main_window_fixture.h"
#include "platform/pasteboard_types.h"
#include "shell/sidebar_list_view.h"
#include "shell/sidebar_model.h"
#include "shell/sidebar_view.h"
#include "ui/sheets/busy_area.h"
#include "ui/widgets/switch_button.h"

#include <QAccessible>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kelm {
namespace {

using test::FakeReply;
using test::WindowHarness;

// The snapshot files this id under C1 and the entry drags carry it, which is why a drop on C1 is
// refused as the entry's own collection while a drop on C2 becomes a transfer.
const QString kEntryInC1 = QStringLiteral("5f0c1a52-2b7e-4f4e-9a77-0e3c4a1b0001");

QByteArray busySnapshot() {
    // Five runs give an attention count of 3 for the project: 2 under C1 and 1 under C2, the
    // active run without a claim. The remaining two prove that a run is not counted merely for
    // being there.
    test::SnapshotJson snapshot = WindowHarness::alpha();
    snapshot.entries = {test::entryJson(kEntryInC1, "C1", "Login", 0)};
    return WindowHarness::withRuns(snapshot,
                                   {WindowHarness::runJson("waiting"), WindowHarness::runJson("blocked"),
                                    WindowHarness::runJson("completed"),
                                    WindowHarness::runJson("waiting", "C1", QStringLiteral("external")),
                                    WindowHarness::runJson("active", "C2", std::nullopt, std::nullopt)});
}

// Separators come out as "-", so a single list comparison covers the items, their order and their
// grouping.
QStringList titlesOf(const QMenu *menu) {
    QStringList titles;
    for (QAction *action : menu->actions())
        titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return titles;
}

// The whole text must match, ellipsis included. With no match the result is null, and callers use
// it directly, so the title has to be one the menu is known to hold.
QAction *actionNamed(const QMenu *menu, const QString &title) {
    for (QAction *action : menu->actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

// The harness is declared before the sidebar and so destroyed after it: the view refers to the
// harness's model and must go first.
class SidebarViewTest : public ::testing::Test {
protected:
    WindowHarness harness{busySnapshot()};
    std::unique_ptr<SidebarView> sidebar;

    // The view is shown before the model starts, so it lives through the start as a listener
    // instead of being built on finished data. Rebuilding the rows at the end lets a test read
    // them straight away.
    void SetUp() override {
        sidebar = std::make_unique<SidebarView>(*harness.model);
        sidebar->resize(235, 900);
        sidebar->show();
        harness.start();
        sidebar->refreshRowsNow();
    }
    // A failed assertion leaves its test early, perhaps with a menu still open. An open popup
    // takes mouse and keyboard input, so it would swallow what the next test sends.
    void TearDown() override {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    }

    AppModel &model() { return *harness.model; }
    SidebarListView *list() { return sidebar->list(); }
    // The index is invalid when no row has the tag. Data read through it is empty, so title()
    // gives an empty string and attention() gives 0 for a missing row; check isValid() where that
    // difference matters.
    QModelIndex row(const QString &tag) { return list()->indexForTag(tag); }
    QString title(const QString &tag) { return row(tag).data().toString(); }
    int attention(const QString &tag) { return row(tag).data(SidebarModel::AttentionRole).toInt(); }
    bool isSelected(const QString &tag) { return list()->selectionModel()->isSelected(row(tag)); }
    // Headers and the "Add team member…" row have no tag and are skipped here; tests reach them by
    // key instead.
    QStringList tags() {
        QStringList out;
        for (const SidebarItem &item : sidebar->rows()->items()) {
            if (item.tag)
                out.append(*item.tag);
        }
        return out;
    }
    // The row's rectangle is in viewport coordinates, so the event has to go to the viewport and
    // the row has to be in view. The assertion leaves this helper alone: the calling test runs on
    // after it fails.
    void click(const QModelIndex &index) {
        ASSERT_TRUE(index.isValid());
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualRect(index).center());
    }
    // The row is passed by index, so the point need not lie over it. The result is null for a row
    // that has no menu.
    QMenu *rowMenu(const QString &tag) {
        return list()->openRowMenu(row(tag), list()->viewport()->mapToGlobal(QPoint(20, 20)));
    }

    // Drags `mime` over the row's upper or lower half; whether the row takes it there, and, when
    // `release`, whether the drop succeeded.
    struct DragResult {
        bool accepted = false;
        bool dropped = false;
    };
    // Sends the events in the order Qt does: enter, move, then leave or drop. The events keep a
    // pointer to `mime`, which must stay alive until this returns.
    DragResult dragOver(const QString &tag, const QMimeData &mime, bool lowerHalf, bool release) {
        const QModelIndex index = row(tag);
        const QRect rect = list()->visualRect(index); // collection rows have no gap above them
        // Three pixels inside the chosen edge, well clear of the middle where the meaning of the
        // place changes.
        const QPoint pos(rect.center().x(), lowerHalf ? rect.bottom() - 3 : rect.top() + 3);
        QDragEnterEvent enter(pos, Qt::MoveAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(list()->viewport(), &enter);
        DragResult result;
        // Qt sends no moves to a widget that refused the enter, so the drag ends here with both
        // results false.
        if (!enter.isAccepted())
            return result;
        QDragMoveEvent move(pos, Qt::MoveAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(list()->viewport(), &move);
        result.accepted = move.isAccepted();
        // Without a drop the drag must still end: the leave clears the list's marks, which would
        // otherwise carry over into the next drag of the same test.
        if (!release) {
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(list()->viewport(), &leave);
            return result;
        }
        // Sent even where the move was refused, so `dropped` is the list's own answer to the drop
        // and not a repeat of `accepted`.
        QDropEvent drop(pos, Qt::MoveAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(list()->viewport(), &drop);
        result.dropped = drop.isAccepted();
        return result;
    }
};

TEST_F(SidebarViewTest, ListsTheSectionsInOrder) {
    // The same three collections appear in three sections, and the section's prefix is what keeps
    // their tags apart.
    EXPECT_EQ(tags(), (QStringList{"collections:C1", "collections:C2", "collections:C3", "roadmap:C1",
                                   "roadmap:C2", "roadmap:C3", "work:all", "work:project", "work:C1",
                                   "work:C2", "work:C3", "releases", "maintenance", "knowledge"}));
    EXPECT_EQ(title("collections:C1"), QStringLiteral("Features"));
    EXPECT_EQ(title("work:C1"), QStringLiteral("Features  2"));
    EXPECT_EQ(title("work:C2"), QStringLiteral("Bugs  1")) << "active without a claim";
    EXPECT_EQ(title("work:C3"), QStringLiteral("Ideas  0"));
    // The sum of the collection rows above: 2 + 1 + 0.
    EXPECT_EQ(attention("work:project"), 3);
    EXPECT_EQ(attention("work:all"), 0) << "no run of the work summary needs attention";
    // Nobody has chosen anything yet: starting lands on the project's first collection, and the
    // list shows it.
    EXPECT_TRUE(isSelected("collections:C1"));
    EXPECT_EQ(title("releases"), QStringLiteral("Releases"));
    EXPECT_EQ(title("maintenance"), QStringLiteral("Loops"));
    EXPECT_EQ(title("knowledge"), QStringLiteral("Company Docs"));
    EXPECT_EQ(row("roadmap:C1").data(Qt::ToolTipRole).toString(),
              QStringLiteral("Drag to reorder. Drop an item onto a collection to move it."));
    // The tip speaks of dragging, and this row stands for no collection that could be reordered or
    // take an item.
    EXPECT_FALSE(row("work:project").data(Qt::ToolTipRole).isValid());

    QStringList headers;
    for (const SidebarItem &item : sidebar->rows()->items()) {
        if (item.kind == SidebarItem::Kind::Header)
            headers.append(item.title);
    }
    EXPECT_EQ(headers, (QStringList{"Team", "Collections", "Roadmap", "Work"}))
        << "Team's title with no members too";
    // A widget for each row would show up here as a child of the viewport.
    EXPECT_TRUE(list()->viewport()->findChildren<QWidget *>().isEmpty()) << "rows are painted, not widgets";
}

TEST_F(SidebarViewTest, ClickingARowNavigatesAndSelectsIt) {
    click(row("roadmap:C2"));
    EXPECT_EQ(model().navigation(), QStringLiteral("roadmap:C2"));
    EXPECT_TRUE(isSelected("roadmap:C2"));
    EXPECT_FALSE(isSelected("collections:C1"));

    click(row("knowledge"));
    EXPECT_EQ(model().navigation(), QStringLiteral("knowledge"));
    // The key continues from the clicked row, so the click must have moved the current index as
    // well as the navigation.
    QTest::keyClick(list(), Qt::Key_Up);
    EXPECT_EQ(model().navigation(), QStringLiteral("maintenance"));

    // A header is never chosen; the navigation elsewhere moves the selection with it.
    const QModelIndex header = sidebar->rows()->indexOfKey(QStringLiteral("header:work"));
    EXPECT_FALSE(header.flags() & Qt::ItemIsSelectable);
    // The header lies inside the list and receives the click like another row; the missing
    // selectable flag is what keeps the navigation in place.
    click(header);
    EXPECT_EQ(model().navigation(), QStringLiteral("maintenance"));
    model().setNavigation(QStringLiteral("work:C3"));
    EXPECT_TRUE(isSelected("work:C3"));
    EXPECT_EQ(list()->selectionModel()->selectedIndexes().size(), 1);
    // Leaving work:C3 lit would show a page as open that no longer is, so a value without a row
    // has to empty the selection.
    model().setNavigation(QStringLiteral("orgTeam:all"));
    EXPECT_FALSE(list()->selectionModel()->hasSelection()) << "no row has that value";
}

TEST_F(SidebarViewTest, HiddenShortcutsLeaveTheirSectionOnly) {
    const Collection bugs = model().snapshot().collections[1];
    // Visibility is kept per section: C2 leaves Roadmap here, while its rows under Collections and
    // Work must stay.
    model().setCollectionVisible(false, bugs, QStringLiteral("roadmap"));
    model().setWorkOverviewVisible(false, WorkOverview::All);
    sidebar->refreshRowsNow();
    EXPECT_TRUE(row("collections:C2").isValid());
    EXPECT_FALSE(row("roadmap:C2").isValid());
    EXPECT_TRUE(row("work:C2").isValid());
    EXPECT_FALSE(row("work:all").isValid());
    EXPECT_TRUE(row("work:project").isValid());

    // The header menu still offers every switch.
    const QModelIndex header = sidebar->rows()->indexOfKey(QStringLiteral("header:roadmap"));
    EXPECT_EQ(header.data(Qt::AccessibleDescriptionRole).toString(),
              QStringLiteral("Choose shortcuts shown in Roadmap"));
    // An empty rectangle means the header has no button, which is how Collections is told apart
    // further down.
    const QRect button = list()->shortcutButtonRect(header);
    ASSERT_FALSE(button.isEmpty());
    // The click returns while the menu is still open, so the menu can be inspected as the active
    // popup afterwards.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, button.center());
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu) << "a press on the button opens the menu";
    EXPECT_EQ(titlesOf(menu), (QStringList{"Features", "Bugs", "Ideas", "-", "Show all"}));
    EXPECT_FALSE(actionNamed(menu, "Bugs")->isChecked());
    EXPECT_EQ(model().navigation(), QStringLiteral("collections:C1")) << "the header was not chosen";
    // Triggering an action from code does not close its menu as a click would, hence the explicit
    // close().
    actionNamed(menu, "Show all")->trigger();
    menu->close();
    sidebar->refreshRowsNow();
    EXPECT_TRUE(row("roadmap:C2").isValid()) << "Show all";
    EXPECT_TRUE(list()
                    ->shortcutButtonRect(sidebar->rows()->indexOfKey(QStringLiteral("header:collections")))
                    .isEmpty())
        << "Collections has no shortcut menu";

    // Opened directly instead of through a click, as the button's press was covered above; the
    // menu's content is what counts here.
    QMenu *work = list()->openShortcutMenu(sidebar->rows()->indexOfKey(QStringLiteral("header:work")));
    ASSERT_TRUE(work);
    EXPECT_EQ(titlesOf(work), (QStringList{"All projects", "This project", "-", "Features", "Bugs", "Ideas",
                                           "-", "Show all"}));
    EXPECT_FALSE(actionNamed(work, "All projects")->isChecked());
    // The item is a switch: it was unchecked because the row is hidden, so triggering it brings
    // the row back.
    actionNamed(work, "All projects")->trigger();
    EXPECT_TRUE(model().workOverviewVisible(WorkOverview::All));
}

TEST_F(SidebarViewTest, ContextMenuMovesAndRemoves) {
    // C2 is the middle one of three, so both moves are possible. The guarded pointer turns null if
    // the menu is deleted, which the later assertions rely on.
    QPointer<QMenu> menu = rowMenu("collections:C2");
    ASSERT_TRUE(menu);
    EXPECT_EQ(titlesOf(menu), (QStringList{"Move up", "Move down", "-", "Remove collection\u2026"}));
    actionNamed(menu, "Move up")->trigger();
    ASSERT_TRUE(
        test::spinUntil([&] { return harness.core->count(QStringLiteral("collection.reorder")) == 1; }));
    QJsonObject params = harness.core->paramsOf(QStringLiteral("collection.reorder")).last();
    EXPECT_EQ(params.value("id").toString(), QStringLiteral("C2"));
    // A reorder names the collection that will follow the moved one. Up from second place means
    // standing before C1.
    EXPECT_EQ(params.value("beforeId").toString(), QStringLiteral("C1"));

    ASSERT_TRUE(menu);
    // From second place of three, one step down passes C3. Nothing follows there, so there is no
    // id to name.
    actionNamed(menu, "Move down")->trigger(); // second to last moves to the end
    ASSERT_TRUE(
        test::spinUntil([&] { return harness.core->count(QStringLiteral("collection.reorder")) == 2; }));
    // The key must be present with a JSON null: a missing key reads as undefined, for which
    // isNull() is false.
    EXPECT_TRUE(
        harness.core->paramsOf(QStringLiteral("collection.reorder")).last().value("beforeId").isNull());

    // The menu has to outlive the calls its own items set off, since the same one is used for all
    // three actions.
    ASSERT_TRUE(menu);
    // The outcome is read from the model, which now names C2 as the collection up for removal.
    actionNamed(menu, "Remove collection\u2026")->trigger();
    ASSERT_TRUE(model().collectionForRemoval());
    EXPECT_EQ(model().collectionForRemoval()->id, QStringLiteral("C2"));
    menu->close();

    QMenu *work = rowMenu("work:C3");
    ASSERT_TRUE(work);
    // Work rows get the hiding item that the Collections rows above lack, since a shortcut can be
    // hidden in Work but not in Collections.
    EXPECT_EQ(titlesOf(work),
              (QStringList{"Move up", "Move down", "-", "Hide from Work", "-", "Remove collection\u2026"}));
    EXPECT_FALSE(actionNamed(work, "Move down")->isEnabled()) << "the last cannot move down";
    actionNamed(work, "Hide from Work")->trigger();
    work->close();
    sidebar->refreshRowsNow();
    EXPECT_FALSE(row("work:C3").isValid());

    QMenu *overview = rowMenu("work:project");
    ASSERT_TRUE(overview);
    // An overview row is no collection, so moving and removing are not offered.
    EXPECT_EQ(titlesOf(overview), (QStringList{"Hide from Work"}));
    overview->close();
    QMenu *releases = rowMenu("releases");
    ASSERT_TRUE(releases);
    EXPECT_EQ(titlesOf(releases), (QStringList{"Hide Releases"}));
    actionNamed(releases, "Hide Releases")->trigger();
    releases->close();
    EXPECT_FALSE(model().releasesVisible());
    EXPECT_FALSE(rowMenu("maintenance")) << "Loops has no menu";
}

TEST_F(SidebarViewTest, AMenuWhoseRowWentAwayDoesNothing) {
    QPointer<QMenu> menu = rowMenu("work:C2");
    ASSERT_TRUE(menu);
    QPointer<QMenu> overview = rowMenu("work:all");
    ASSERT_TRUE(overview);
    // The first menu may be closed or already deleted, and either is fine; what must not happen is
    // two of them showing.
    EXPECT_TRUE(!menu || !menu->isVisible()) << "one menu at a time";
    menu = rowMenu("work:C2");
    ASSERT_TRUE(menu);

    // C2 goes while its menu is open.
    test::SnapshotJson without = WindowHarness::alpha();
    without.collections = {test::collectionJson("C1", "P1", "Features", 0),
                           test::collectionJson("C3", "P1", "Ideas", 2)};
    // This changes what the core will answer. The model learns of it through the refresh, and the
    // list through the rebuilt rows.
    harness.setSnapshot(without);
    test::await(model().refresh());
    sidebar->refreshRowsNow();
    ASSERT_FALSE(row("work:C2").isValid());
    // The menu must survive the loss of its row, otherwise the loop below would have nothing to
    // trigger and the test would prove nothing.
    ASSERT_TRUE(menu);
    for (QAction *action : menu->actions())
        action->trigger();
    // A stale item could have posted its work for later. Running that out first is what gives the
    // zero count below its meaning.
    ASSERT_TRUE(test::spinPastPosted()) << "what the menu's items handed on never ran";
    EXPECT_EQ(harness.core->count(QStringLiteral("collection.reorder")), 0);
    EXPECT_FALSE(model().collectionForRemoval());
    // Hiding is among the triggered items, so a stale one would have stored C2 as hidden in Work
    // even though its row is gone.
    EXPECT_TRUE(model().sidebarVisibility().isVisible(QStringLiteral("C2"), QStringLiteral("P1"),
                                                      QStringLiteral("work")));
}

TEST_F(SidebarViewTest, DropsReorderOrTransfer) {
    QMimeData dragged;
    dragged.setData(collectionPasteboardType, "C3");
    // Below C1 means before whatever follows it: C3 dropped there gives the order C1, C3, C2, and
    // the call names C2.
    EXPECT_EQ(dragOver("work:C1", dragged, true, true).dropped, true); // lower half of the first: before C2
    ASSERT_TRUE(
        test::spinUntil([&] { return harness.core->count(QStringLiteral("collection.reorder")) == 1; }));
    EXPECT_EQ(
        harness.core->paramsOf(QStringLiteral("collection.reorder")).last().value("beforeId").toString(),
        QStringLiteral("C2"));

    // This must send nothing. A call from here would be counted with the next drop's and push the
    // total past the 2 expected at the end.
    dragOver("collections:C3", dragged, true, true); // onto itself
    dragOver("roadmap:C2", dragged, false, true);    // upper half: before C2
    ASSERT_TRUE(
        test::spinUntil([&] { return harness.core->count(QStringLiteral("collection.reorder")) == 2; }));
    EXPECT_EQ(
        harness.core->paramsOf(QStringLiteral("collection.reorder")).last().value("beforeId").toString(),
        QStringLiteral("C2"));
    // The move must already be refused, so that the pointer shows no drop is possible before the
    // button is released.
    EXPECT_FALSE(dragOver("collections:C3", dragged, false, false).accepted) << "a collection onto itself";

    QMimeData inPlace;
    inPlace.setData(collectionPasteboardType, "C2");
    // C2 already follows C1, so the place asked for is the one it has. The drop succeeds without a
    // call, which the unchanged count confirms.
    EXPECT_TRUE(dragOver("work:C1", inPlace, true, true).dropped)
        << "already there: nothing to do, nothing failed";
    ASSERT_TRUE(test::spinPastPosted()) << "what the drop handed on never ran";
    EXPECT_EQ(harness.core->count(QStringLiteral("collection.reorder")), 2);

    // The answer has to be in place before the drop sends its call.
    harness.core->reply(QStringLiteral("entry.batch"), FakeReply::ok("{}"));
    QMimeData entry;
    entry.setData(entryPasteboardType, kEntryInC1.toUtf8());
    // Entries are taken by rows under Collections other than the one they are in; a Roadmap row
    // for the same C2 refuses them.
    EXPECT_FALSE(dragOver("roadmap:C2", entry, false, false).accepted);
    EXPECT_FALSE(dragOver("collections:C1", entry, false, false).accepted) << "its own collection";
    EXPECT_FALSE(dragOver("work:project", entry, false, false).accepted);
    const DragResult onBugs = dragOver("collections:C2", entry, false, true);
    EXPECT_TRUE(onBugs.accepted);
    EXPECT_TRUE(onBugs.dropped);
    ASSERT_TRUE(test::spinUntil([&] { return harness.core->count(QStringLiteral("entry.batch")) == 1; }));
    // One call carries the action, the target and the list of entries, here the single dragged
    // one.
    const QJsonObject batch = harness.core->paramsOf(QStringLiteral("entry.batch")).first();
    EXPECT_EQ(batch.value("action").toString(), QStringLiteral("transfer"));
    EXPECT_EQ(batch.value("targetCollectionId").toString(), QStringLiteral("C2"));
    EXPECT_EQ(batch.value("entries").toArray().first().toObject().value("id").toString(), kEntryInC1);

    QMimeData foreign;
    // The text equals a real collection's id, so it is the data's type and not its content that
    // must decide.
    foreign.setText(QStringLiteral("C1"));
    EXPECT_FALSE(dragOver("collections:C2", foreign, false, true).dropped) << "plain text is no collection";
}

TEST_F(SidebarViewTest, AnEntryLightsTheWholeRowACollectionMarksAPlace) {
    // Unlike dragOver(), this reads the marks between the move and the leave, because the leave
    // clears them. They are copied out before that.
    const auto hover = [this](const QString &tag, const QMimeData &mime) {
        const QRect rect = list()->visualRect(row(tag));
        const QPoint pos(rect.center().x(), rect.bottom() - 3);
        QDragEnterEvent enter(pos, Qt::MoveAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(list()->viewport(), &enter);
        QDragMoveEvent move(pos, Qt::MoveAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(list()->viewport(), &move);
        const SidebarListView::Marks marks = list()->marksFor(row(tag));
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(list()->viewport(), &leave);
        return marks;
    };
    QMimeData entry;
    entry.setData(entryPasteboardType, kEntryInC1.toUtf8());
    const SidebarListView::Marks lit = hover("collections:C2", entry);
    EXPECT_TRUE(lit.dropEntry);
    QMimeData collection;
    collection.setData(collectionPasteboardType, "C3");
    // The pointer is in the lower half of C1, so the mark is for a place below that row.
    const SidebarListView::Marks place = hover("collections:C1", collection);
    EXPECT_FALSE(place.dropEntry);
    EXPECT_TRUE(place.dropAfter);
    EXPECT_FALSE(list()->marksFor(row("collections:C1")).dropAfter) << "leaving clears the mark";
}

TEST_F(SidebarViewTest, KeysMoveOverRowsAndOpenMenus) {
    // `to` is the row the keyboard ends on; a header's shortcut button or "Add team member…" is a stop the
    // keys rest on without choosing, so the navigation stays where it was.
    struct Case {
        const char *from;
        Qt::Key key;
        const char *to;
    };
    const std::vector<Case> cases{
        {"collections:C1", Qt::Key_Down, "collections:C2"},
        {"collections:C3", Qt::Key_Down, "header:roadmap"}, // the Roadmap header's shortcut button
        {"roadmap:C1", Qt::Key_Up, "header:roadmap"},
        {"roadmap:C3", Qt::Key_Down, "header:work"},
        {"collections:C1", Qt::Key_Up, "addTeamMember"}, // the Collections header has no button
        {"knowledge", Qt::Key_Down, "knowledge"},
        {"roadmap:C2", Qt::Key_End, "knowledge"},
        {"collections:C2", Qt::Key_PageDown, "knowledge"}, // everything fits on one page
    };
    list()->setFocus();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + QKeySequence(c.key).toString().toStdString());
        const QString from = QString::fromLatin1(c.from);
        const QString to = QString::fromLatin1(c.to);
        // An earlier case may have ended on a stop that is not a choice, with navigation and
        // current row apart. Setting both puts the next case on one known row.
        model().setNavigation(from);
        list()->selectionModel()->setCurrentIndex(row(from), QItemSelectionModel::NoUpdate);
        QTest::keyClick(list(), c.key);
        // Stops that choose nothing have a key but no tag, so looking them up by tag fails. For
        // Down from roadmap:C3 the keyboard ends on header:work while navigation and selection
        // stay on roadmap:C3.
        const bool chosen = row(to).isValid();
        EXPECT_EQ(model().navigation(), chosen ? to : from);
        EXPECT_TRUE(isSelected(chosen ? to : from)) << "the selection stays with the navigation";
        EXPECT_EQ(list()->selectionModel()->selectedIndexes().size(), 1);
        EXPECT_EQ(list()->currentIndex().data(SidebarModel::KeyRole).toString(), to);
    }

    // Enter opens the current row when it is not the one shown.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        model().setNavigation(QStringLiteral("knowledge"));
        // NoUpdate moves the keyboard's place without touching the selection, so the list must not
        // take it for a choice until Enter is pressed.
        list()->selectionModel()->setCurrentIndex(row("roadmap:C2"), QItemSelectionModel::NoUpdate);
        EXPECT_EQ(model().navigation(), QStringLiteral("knowledge"));
        QTest::keyClick(list(), key);
        EXPECT_EQ(model().navigation(), QStringLiteral("roadmap:C2"));
    }

    // The menu key and Shift+F10 open the current row's menu, whose items work as with the mouse.
    model().setNavigation(QStringLiteral("collections:C2"));
    // No row is made current by hand here: setting the navigation must have moved the current row
    // to C2 for the key to open its menu.
    QTest::keyClick(list(), Qt::Key_Menu);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    EXPECT_EQ(titlesOf(menu), (QStringList{"Move up", "Move down", "-", "Remove collection\u2026"}));
    actionNamed(menu, "Move up")->trigger();
    menu->close();
    ASSERT_TRUE(
        test::spinUntil([&] { return harness.core->count(QStringLiteral("collection.reorder")) == 1; }));
    EXPECT_EQ(harness.core->paramsOf(QStringLiteral("collection.reorder")).last().value("id").toString(),
              QStringLiteral("C2"));

    // The shown row is the one being hidden, which forces the model to pick another page.
    model().setNavigation(QStringLiteral("work:C3"));
    QTest::keyClick(list(), Qt::Key_F10, Qt::ShiftModifier);
    menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    actionNamed(menu, "Hide from Work")->trigger();
    menu->close();
    EXPECT_FALSE(model().sidebarVisibility().isVisible(QStringLiteral("C3"), QStringLiteral("P1"),
                                                       QStringLiteral("work")));
    EXPECT_NE(model().navigation(), QStringLiteral("work:C3")) << "hidden while shown: the page moves";
}

TEST(SidebarViewPaging, PageKeysMoveAboutOnePageAndNeverOntoAHeader) {
    WindowHarness harness(busySnapshot());
    SidebarView sidebar(*harness.model);
    // Short enough that the rows overflow, unlike the fixture's 900 pixels where one page key
    // reaches the end.
    sidebar.resize(235, 400);
    sidebar.show();
    harness.start();
    sidebar.refreshRowsNow();
    SidebarListView *list = sidebar.list();
    list->setFocus();
    const int page = list->viewport()->height();
    ASSERT_GT(list->verticalScrollBar()->maximum(), 0) << "the list must not fit";

    harness.model->setNavigation(QStringLiteral("collections:C1"));
    QModelIndex previous = list->currentIndex();
    // The limit keeps a key that makes no progress from looping forever; the check after the loop
    // then reports that the end was not reached.
    for (int step = 0; step < 20 && harness.model->navigation() != QStringLiteral("knowledge"); ++step) {
        QTest::keyClick(list, Qt::Key_PageDown);
        const QModelIndex current = list->currentIndex();
        ASSERT_TRUE(current.isValid());
        EXPECT_TRUE(current.flags() & Qt::ItemIsSelectable);
        EXPECT_EQ(harness.model->navigation(), current.data(SidebarModel::TagRole).toString());
        // Both rectangles are taken after the key's scrolling, so the scroll offset cancels out
        // and the difference is the true distance between the rows.
        const int moved = list->visualRect(current).top() - list->visualRect(previous).top();
        if (current != previous) {
            EXPECT_GT(moved, 0);
            EXPECT_LE(moved, page) << "a page at most";
        }
        EXPECT_TRUE(list->viewport()->rect().contains(list->visualRect(current).center())) << "scrolled to";
        previous = current;
    }
    EXPECT_EQ(harness.model->navigation(), QStringLiteral("knowledge"));
    QTest::keyClick(list, Qt::Key_PageUp);
    EXPECT_TRUE(list->currentIndex().flags() & Qt::ItemIsSelectable);
    EXPECT_NE(harness.model->navigation(), QStringLiteral("knowledge"));
}

TEST_F(SidebarViewTest, SelectionFocusAndScrollSurviveUpdates) {
    sidebar->resize(235, 400);
    // The new size has to reach the list before the scroll bar's maximum can be used.
    QCoreApplication::processEvents();
    model().setNavigation(QStringLiteral("work:C2"));
    // Set after the navigation, as showing the chosen row may scroll by itself. Halfway leaves
    // room for an unwanted jump in either direction.
    list()->verticalScrollBar()->setValue(list()->verticalScrollBar()->maximum() / 2);
    const int scroll = list()->verticalScrollBar()->value();
    ASSERT_GT(scroll, 0);
    // The current row is deliberately not the selected one, so the update has to preserve the two
    // separately.
    list()->selectionModel()->setCurrentIndex(row("roadmap:C3"), QItemSelectionModel::NoUpdate);
    // Stays valid if the update keeps the row and moves it, and turns invalid if the rows are
    // thrown away and built anew.
    const QPersistentModelIndex current = list()->currentIndex();

    test::SnapshotJson renamed = WindowHarness::alpha();
    // C2 gets a new title and C4 is new. A row for C4 under Collections pushes the sections below
    // down, so the current row's number changes while the row must remain the same.
    renamed.collections = {
        test::collectionJson("C1", "P1", "Features", 0), test::collectionJson("C2", "P1", "Defects", 1),
        test::collectionJson("C3", "P1", "Ideas", 2), test::collectionJson("C4", "P1", "New", 3)};
    harness.setSnapshot(renamed);
    test::await(model().refresh());
    sidebar->refreshRowsNow();
    ASSERT_TRUE(row("work:C4").isValid());
    // The new snapshot brings no runs along, so the count falls from 1 to 0 together with the new
    // title.
    EXPECT_EQ(title("work:C2"), QStringLiteral("Defects  0"));
    EXPECT_TRUE(isSelected("work:C2"));
    EXPECT_EQ(list()->currentIndex(), row("roadmap:C3"));
    EXPECT_TRUE(current.isValid());
    EXPECT_EQ(list()->verticalScrollBar()->value(), scroll);
}

TEST_F(SidebarViewTest, ColoursFollowThePaletteAtOnce) {
    const QRect rect = list()->visualRect(row("collections:C1"));
    const QPoint probe(rect.right() - 16, rect.center().y()); // inside the selection, right of the title
    auto colourAt = [&] {
        const QImage image = list()->viewport()->grab().toImage();
        // The image is in device pixels and the probe in logical ones: at a ratio of 2, the point
        // (100, 10) is read at (200, 20).
        return image.pixelColor(probe * image.devicePixelRatio());
    };
    // The palette belongs to the whole application and would leak into later tests, so it is put
    // back at the end.
    const QPalette original = QApplication::palette();
    // Two colours in turn show that the second change is followed too, and not a colour kept from
    // the first painting.
    for (const QColor &highlight : {QColor(200, 40, 40), QColor(30, 90, 200)}) {
        QPalette palette = original;
        palette.setColor(QPalette::Highlight, highlight);
        QApplication::setPalette(palette);
        QCoreApplication::processEvents();
        EXPECT_EQ(colourAt(), highlight);
    }
    QApplication::setPalette(original);
}

TEST_F(SidebarViewTest, RowsSpeakTheirRoleNameAndState) {
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(sidebar->list());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->role(), QAccessible::List);
    // Headers count as children too, so a child's index equals its row number and the lookup below
    // can use the row directly.
    ASSERT_EQ(list->childCount(), sidebar->rows()->rowCount());
    auto child = [&](const QString &key) { return list->child(sidebar->rows()->rowOfKey(key)); };

    struct Case {
        const char *key;
        QAccessible::Role role;
        const char *name;
        bool selectable;
    };
    const std::vector<Case> cases{
        {"header:collections", QAccessible::Heading, "Collections", false},
        {"header:work", QAccessible::Heading, "Work", false},
        {"collections:C1", QAccessible::ListItem, "Features", true},
        {"work:project", QAccessible::ListItem, "This project, 3 runs need attention", true},
        {"work:all", QAccessible::ListItem, "All projects", true}, // no count shown, none spoken
        // The title's bare count is said as what it counts, 0 included.
        {"work:C1", QAccessible::ListItem, "Features, 2 runs need attention", true},
        {"work:C2", QAccessible::ListItem, "Bugs, 1 run needs attention", true},
        {"work:C3", QAccessible::ListItem, "Ideas, 0 runs need attention", true},
        {"knowledge", QAccessible::ListItem, "Company Docs", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        QAccessibleInterface *item = child(QString::fromLatin1(c.key));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->role(), c.role);
        EXPECT_EQ(item->text(QAccessible::Name), QString::fromLatin1(c.name));
        EXPECT_EQ(bool(item->state().selectable), c.selectable);
        // The way back from item to row has to agree with the way there; assistive tools use both.
        EXPECT_EQ(list->indexOfChild(item), sidebar->rows()->rowOfKey(QString::fromLatin1(c.key)));
        EXPECT_EQ(item->parent(), list);
    }
    EXPECT_TRUE(child("collections:C1")->state().selected);
    QAccessibleInterface *roadmap = child("roadmap:C2");
    EXPECT_FALSE(roadmap->state().selected);

    // Choosing through the interface works as a click; the interface stays with its row.
    roadmap->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(model().navigation(), QStringLiteral("roadmap:C2"));
    EXPECT_TRUE(roadmap->state().selected);
    EXPECT_FALSE(child("collections:C1")->state().selected);
    // The same object must come back for the same row, since a client may hold on to it, as
    // `roadmap` is held here.
    EXPECT_EQ(child("roadmap:C2"), roadmap);

    // A header's one control is its shortcut button, which holds the menu.
    QAccessibleInterface *header = child("header:roadmap");
    // Having no action interface and having one without actions both tell a client that the header
    // itself cannot be pressed.
    EXPECT_TRUE(header->actionInterface() == nullptr || header->actionInterface()->actionNames().isEmpty());
    ASSERT_EQ(header->childCount(), 1);
    QAccessibleInterface *gear = header->child(0);
    EXPECT_EQ(gear->role(), QAccessible::ButtonMenu);
    EXPECT_EQ(gear->text(QAccessible::Name), QStringLiteral("Roadmap shortcut visibility"));
    EXPECT_TRUE(gear->state().focusable);
    ASSERT_TRUE(gear->actionInterface());
    EXPECT_TRUE(
        gear->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));

    // A row that goes leaves an invalid interface behind, not a dangling one.
    model().setCollectionVisible(false, model().snapshot().collections[1], QStringLiteral("roadmap"));
    sidebar->refreshRowsNow();
    // The pointer is still used after its row went, which works because the object is kept and
    // merely reports itself invalid.
    EXPECT_FALSE(roadmap->isValid());
    EXPECT_EQ(list->indexOfChild(roadmap), -1);
}

TEST_F(SidebarViewTest, ProjectSwitcherNamesTheProjectAndSwitches) {
    EXPECT_EQ(sidebar->projectSwitcher()->text(), QStringLiteral("Alpha"));
    QMenu menu;
    sidebar->fillProjectMenu(menu);
    QStringList titles;
    for (QAction *action : menu.actions()) {
        if (!action->isSeparator())
            titles.append(action->text());
    }
    EXPECT_EQ(titles,
              (QStringList{"Alpha", "Beta", "Organization", "New project\u2026", "Manage projects\u2026"}));

    // Holding the snapshot keeps the switch in its loading state long enough to look at it; an
    // immediate answer could replace those rows first.
    harness.core->hold(QStringLiteral("system.snapshot"));
    menu.actions()[1]->trigger(); // Beta, not cached
    EXPECT_EQ(model().selectedProjectID(), QStringLiteral("P2"));
    sidebar->refreshRowsNow();
    EXPECT_EQ(sidebar->projectSwitcher()->text(), QStringLiteral("Beta"));
    const QModelIndex loading = sidebar->rows()->indexOfKey(QStringLiteral("loading"));
    ASSERT_TRUE(loading.isValid());
    EXPECT_EQ(loading.data().toString(), QStringLiteral("Loading collections\u2026"));
    EXPECT_FALSE(row("knowledge").isValid()) << "no Company Docs while loading";
    EXPECT_TRUE(row("maintenance").isValid());
    EXPECT_FALSE(row("collections:C1").isValid());
    EXPECT_FALSE(sidebar->collectionBar()->isVisible());
    // Holding is lifted before the queue is emptied, so a snapshot requested while the held ones
    // are answered is not caught in turn.
    harness.core->hold(QStringLiteral("system.snapshot"), false);
    while (harness.core->releaseNext()) {
    }
}

TEST(ProjectSwitcherMenuTest, ChecksWhereTheOwnerIsAndShowsNamesAsWritten) {
    test::SnapshotJson snapshot = WindowHarness::alpha();
    // One ampersand in the middle of a name and one at its end; unescaped, Qt would take the first
    // for a shortcut mark.
    snapshot.projects = {test::projectJson("P1", "Q&A page"), test::projectJson("P2", "R&D&")};
    WindowHarness harness{snapshot};
    SidebarView sidebar(*harness.model);
    harness.start();
    sidebar.refreshRowsNow();
    EXPECT_EQ(sidebar.projectSwitcher()->text(), "Q&&A page") << "shown as Q&A page, no Alt+A";
    struct Case {
        const char *where;
        std::function<void()> go;
        QStringList checked;
    };
    // The cases share one harness and run in order: the project is checked first, then the
    // organization is opened on top of it.
    const Case cases[] = {
        {"first project", [] {}, {"Q&A page"}},
        {"organization", [&] { harness.model->showOrganization(); }, {"Organization"}},
    };
    for (const Case &c : cases) {
        c.go();
        // The check marks are set as the menu is filled, so a fresh menu is needed after each
        // move. In the organization the project must lose its mark.
        QMenu menu;
        sidebar.fillProjectMenu(menu);
        QStringList checked;
        for (QAction *action : menu.actions()) {
            if (action->isChecked())
                checked.append(QString(action->text()).replace("&&", "&"));
            EXPECT_TRUE(QKeySequence::mnemonic(action->text()).isEmpty()) << action->text().toStdString();
        }
        EXPECT_EQ(checked, c.checked) << c.where;
    }
}

TEST_F(SidebarViewTest, FooterFollowsAccessAndConnection) {
    SwitchButton *access = sidebar->agentAccessSwitch();
    EXPECT_TRUE(access->isChecked());
    // The hold must come before the click, so that the change stays unanswered while the switch is
    // examined.
    harness.core->hold(QStringLiteral("access.set"));
    access->click();
    // The switch holds the state chosen, and the keyboard, while the core stores it: one change is heard.
    EXPECT_FALSE(access->isChecked()) << "the switch went back while the core stored the change";
    EXPECT_TRUE(ui::isBusy(access));
    ASSERT_TRUE(test::spinUntil([&] { return harness.core->count(QStringLiteral("access.set")) == 1; }));
    EXPECT_FALSE(harness.core->paramsOf(QStringLiteral("access.set")).first().value("enabled").toBool());

    // A development workspace shows its line even when all is well, so the expectation depends on
    // where the test runs.
    const bool development = DevelopmentContext::current().label.has_value();
    EXPECT_EQ(sidebar->statusLine()->isVisible(), development);
    // Created before the core stops, as an announcement made earlier than the log would be missed.
    test::AccessibleEventLog heard;
    harness.core->emitExit(QStringLiteral("The local core stopped."));
    ASSERT_TRUE(test::spinUntil([&] { return !model().connected(); }));
    EXPECT_TRUE(sidebar->statusLine()->isVisible());
    EXPECT_EQ(sidebar->statusText()->text(), QStringLiteral("Core unavailable"));
    // Said as it appears, once, though the footer is drawn again with every change that follows.
    QStringList said;
    for (const test::AccessibleEventLog::Seen &seen : heard.alerts())
        said.append(seen.reading.section(QLatin1Char('"'), 1, 1));
    EXPECT_EQ(said.count(QStringLiteral("Core unavailable")), 1)
        << said.join(QLatin1Char('\n')).toStdString();
}

// A core on its way is not a core that failed: the footer says it is starting until the first snapshot
// comes (then no line in a normal workspace) or the start fails.
TEST(SidebarViewBeforeStart, FooterReadsStartingUntilTheFirstSnapshotOrAFailure) {
    const bool development = DevelopmentContext::current().label.has_value();
    const struct {
        const char *name;
        std::optional<QString> failure;
        bool lineAfter;
        QString textAfter;
    } cases[] = {
        {"the first snapshot came", std::nullopt, development,
         development ? QStringLiteral("Development workspace") : QStringLiteral("Core starting\u2026")},
        {"the start failed", QStringLiteral("The local core stopped."), true,
         QStringLiteral("Core unavailable")},
    };
    for (const auto &c : cases) {
        WindowHarness harness;
        // The failure has to be arranged before the start, which is what asks for the snapshot.
        if (c.failure)
            harness.core->reply(QStringLiteral("system.snapshot"), FakeReply::failure(*c.failure));
        SidebarView sidebar(*harness.model);
        sidebar.show();
        EXPECT_TRUE(sidebar.statusLine()->isVisible()) << c.name;
        EXPECT_EQ(sidebar.statusText()->text(), QStringLiteral("Core starting\u2026")) << c.name;
        harness.start();
        EXPECT_EQ(sidebar.statusLine()->isVisible(), c.lineAfter) << c.name;
        // In a normal workspace the line is gone after the first snapshot, and the text left in
        // the hidden label is of no interest.
        if (c.lineAfter) {
            EXPECT_EQ(sidebar.statusText()->text(), c.textAfter) << c.name;
        }
    }
}

TEST(SidebarViewBeforeStart, ChooseAProjectAndNoCollectionButton) {
    // The harness is not started, so the model has no project: the bar shows where collections are
    // added, but its button has nothing to add one to.
    WindowHarness harness;
    SidebarView sidebar(*harness.model);
    sidebar.show();
    EXPECT_EQ(sidebar.projectSwitcher()->text(), QStringLiteral("Choose a project"));
    EXPECT_TRUE(sidebar.collectionBar()->isVisible());
    EXPECT_FALSE(sidebar.newCollectionButton()->isEnabled());
}

TEST_F(SidebarViewTest, OrganizationModeShowsItsOwnSidebar) {
    model().showOrganization();
    // The rows are rebuilt after the mode has changed; doing it earlier would list the project's
    // sections once more.
    ASSERT_TRUE(test::spinUntil([&] { return model().organizationMode(); }));
    sidebar->refreshRowsNow();
    EXPECT_EQ(sidebar->projectSwitcher()->text(), QStringLiteral("Organization"))
        << "even with a project selected";
    EXPECT_FALSE(row("collections:C1").isValid());
    EXPECT_FALSE(row("maintenance").isValid());
    // Company Docs is listed in both modes, unlike the collections and Loops checked above it.
    EXPECT_TRUE(row("knowledge").isValid());
    EXPECT_FALSE(sidebar->collectionBar()->isVisible());
    for (const char *tag : {"orgUsage:all", "orgTeam:all", "orgWork:all"})
        EXPECT_TRUE(row(tag).isValid()) << tag;
    EXPECT_FALSE(sidebar->rows()->indexOfKey(QStringLiteral("block:organization")).isValid());
}

} // namespace
} // namespace kelm
