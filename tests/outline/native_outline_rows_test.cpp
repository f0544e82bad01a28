// What the rows of an outline pane offer: action buttons that act on press, the context menus, and
// drops of dragged entries.
#include "native_outline_fixture.h"

#include "outline/views/outline_tree_model.h"
#include "platform/pasteboard_types.h"

#include <QMenu>
#include <QMimeData>
#include <QUuid>

using namespace kelm;
using namespace kelm::test;

namespace {

// Each call gives a new id, so the drop test also uses it for entries that are in no outline.
QString uuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Disabled actions are listed like enabled ones, and a shortcut written into the text after a tab
// is part of the result.
QStringList titles(const QMenu &menu) {
    QStringList result;
    for (const QAction *action : menu.actions())
        result.append(action->isSeparator() ? QStringLiteral("--") : action->text());
    return result;
}

// The unique_ptr takes over the raw pointer. In calls like drag({p}).get() the temporary lives to
// the end of the full expression, which is long enough for the model to read the data.
std::unique_ptr<QMimeData> drag(const QStringList &ids) {
    std::unique_ptr<QMimeData> mime(OutlineTreeModel::entryDragData(ids));
    return mime;
}

} // namespace

TEST_F(NativeOutlineTest, ActionButtonsActOnPressUnlessControlOrCommandIsHeld) {
    // T is a task with C below it, and A stands apart. C therefore shows the case where marking is
    // barred by a task above, and A the case where it is allowed.
    Entry task = outlineEntry("T", std::nullopt, 1);
    task.isTask = true;
    load({outlineEntry("A", std::nullopt, 0), task, outlineEntry("C", "T", 0)});
    NativeOutline &pane = open();
    QWidget *viewport = pane.view()->viewport();

    // A press alone runs the button; the row shows its buttons while hovered.
    const QRect details = buttonRect(pane, "A", "details");
    ASSERT_FALSE(details.isEmpty());
    // Qt reports the Command key as ControlModifier on macOS, so this one modifier stands for both
    // keys in the test's name.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::ControlModifier, details.center());
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::ControlModifier, details.center());
    EXPECT_EQ(model->detailEntryID(), std::nullopt) << "Command-click goes to the outline";
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, details.center());
    // Checked before the release is sent, which is what proves that the press alone ran the
    // button.
    EXPECT_EQ(model->detailEntryID(), "A");
    EXPECT_TRUE(pane.showsActions(indexOf(pane, "A")));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, details.center());

    // "Mark as task" under a task is shown disabled with the boundary tool tip, and does nothing.
    const auto button = [&](const QString &id, const QString &command) -> std::optional<OutlineRowButton> {
        // The layout is worked out afresh on each call, so the same lambda shows the button's
        // state before and after a change of snapshot. No result means the row lacks the button.
        for (const OutlineRowLayout::Button &b : rowLayout(pane, id).buttons) {
            if (b.button.command == command)
                return b.button;
        }
        return std::nullopt;
    };
    ASSERT_TRUE(button("C", "task"));
    EXPECT_FALSE(button("C", "task")->enabled);
    EXPECT_EQ(button("C", "task")->toolTip,
              "Task boundaries require an accepted, unstarted subtree in one pane "
              "with no other tasks.");
    EXPECT_FALSE(button("T", "task")) << "a task has no Mark as task button";
    EXPECT_TRUE(button("A", "task")->enabled);
    EXPECT_TRUE(button("A", "recordNote")->enabled) << "agent access is on";
    Snapshot withoutAccess = model->snapshot();
    withoutAccess.agentAccess = false;
    model->setSnapshot(withoutAccess);
    // There is no flush() after setSnapshot(), so the button has to follow the agent access flag
    // before the queued pane updates have run.
    EXPECT_FALSE(button("A", "recordNote")->enabled) << "agent access is off";
    Snapshot withAccess = model->snapshot();
    withAccess.agentAccess = true;
    model->setSnapshot(withAccess);
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, buttonRect(pane, "C", "task").center());
    // Waiting first gives the empty call list below its meaning; a call still on its way would
    // otherwise go unnoticed.
    ASSERT_TRUE(settle());
    EXPECT_TRUE(core->callsOf("entry.task").isEmpty());

    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, buttonRect(pane, "A", "task").center());
    // The same click on A, which has no task above or below it, does reach the core. This shows
    // that the silence for C came from the disabled button and not from a missed click.
    ASSERT_TRUE(spinUntil([&] { return !core->callsOf("entry.task").isEmpty(); }));
    EXPECT_TRUE(core->callsOf("entry.task").first().params.value("isTask").toBool());

    // "Add to session" queues the entry once for the selected project.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, buttonRect(pane, "A", "queue").center());
    // The rectangle is looked up again for the second click, since the first may have changed the
    // row's buttons. The queue must still hold one item.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, buttonRect(pane, "A", "queue").center());
    ASSERT_EQ(model->sessionQueue().size(), 1);
    EXPECT_EQ(model->sessionQueue().first().id, "A");
    EXPECT_EQ(model->sessionQueueProjectID(), "p1");
}

TEST_F(NativeOutlineTest, ContextMenusForOneEntrySeveralAndContextRows) {
    // Besides the pane's own c1 this leaves two places to move to, enough to need a submenu for
    // one entry and separate items for a selection.
    core->collections = {fakeCollection("c1"), fakeCollection("c2"), fakeCollection("c3")};
    Entry suggestion = outlineEntry("S", std::nullopt, 2);
    suggestion.suggestion = QStringLiteral("pending");
    // R sits under A but belongs to the Roadmap, so the Roadmap pane shows A only as the context
    // row above R, while the Backlog pane shows A as a row of its own.
    load({outlineEntry("A", std::nullopt, 0), outlineEntry("B", std::nullopt, 1), suggestion,
          outlineEntry("R", "A", 0, "roadmap")});
    NativeOutline &pane = open();
    NativeOutline &roadmap = open("roadmap");

    QMenu menu;
    // One QMenu is filled again and again here. The exact lists compared below hold only if each
    // call first drops what the menu had before.
    pane.fillContextMenu(menu, indexOf(pane, "A"));
    EXPECT_EQ(selectedIDs(pane), QStringList{"A"}) << "a right-click selects an unselected row alone";
    EXPECT_EQ(titles(menu),
              (QStringList{"Details\u2026", "Edit title", "Add next entry\tReturn", "Add child\tAlt+Return",
                           "Add child with notes\u2026", "Mark as task", "Add to session", "Move to Roadmap",
                           "Indent", "Outdent", "Move up", "Move down", "Move to collection", "--",
                           "Move to Trash"}));
    // Counted from zero with "Details…" as 0, "Move to collection" is action 12. A new item placed
    // before it shifts this number.
    QMenu *collections = menu.actions().at(12)->menu();
    ASSERT_TRUE(collections);
    // The entry's own collection, c1, is left out of the targets.
    EXPECT_EQ(titles(*collections), (QStringList{"c2", "c3"}));
    // The action's data carries the command to run, with the target's id after the colon.
    EXPECT_EQ(collections->actions().first()->data().toString(), "transfer:c2");

    pane.fillContextMenu(menu, indexOf(pane, "S"));
    EXPECT_TRUE(titles(menu).contains("Accept suggestion and children"));

    // Within a selection of several the selection stays and the menu acts on all of it.
    QItemSelection both;
    // One range from A to B covers both rows because they are neighbours at the top level.
    both.select(indexOf(pane, "A"), indexOf(pane, "B"));
    pane.view()->selectionModel()->select(both,
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    pane.fillContextMenu(menu, indexOf(pane, "B"));
    // The right-click lands on B, a row already selected, so A is not dropped as it would be by a
    // click outside the selection.
    EXPECT_EQ(selectedIDs(pane), (QStringList{"A", "B"}));
    EXPECT_EQ(titles(menu), (QStringList{"Indent selected items", "Outdent selected items", "Move to c2",
                                         "Move to c3", "--", "Move selected items to Trash"}));
    // The separator counts as an action: two indent items, two collections and the separator take
    // 0 to 4, which makes the trash item 5.
    menu.actions().at(5)->trigger();
    ASSERT_TRUE(spinUntil([&] { return !core->callsOf("entry.batch").isEmpty(); }));
    const QJsonObject batch = core->callsOf("entry.batch").first().params;
    EXPECT_EQ(batch.value("action").toString(), "trash");
    // Both entries travel in one call, not in one call for each.
    EXPECT_EQ(batch.value("entries").toArray().size(), 2);

    // A context row has no menu.
    roadmap.fillContextMenu(menu, indexOf(roadmap, "A"));
    // A is in this pane only as context for R. The menu still held the six actions from before, so
    // this also shows that it was emptied.
    EXPECT_TRUE(menu.isEmpty());

    // With a single collection there is nowhere to move to.
    ASSERT_TRUE(settle());
    // The trash batch has been let finish by now, so the refresh reads a settled core. S serves
    // for the check because A and B went to the trash.
    core->collections = {fakeCollection("c1")};
    await(model->refresh());
    flush();
    pane.fillContextMenu(menu, indexOf(pane, "S"));
    EXPECT_FALSE(titles(menu).contains("Move to collection"));
}

TEST_F(NativeOutlineTest, DropsMoveWithinTheCollectionAndRefuseTheirOwnBranch) {
    core->collections = {fakeCollection("c1"), fakeCollection("c2")};
    const QString p = uuid(), k = uuid(), q = uuid(), x = uuid();
    // P holds K, Q stands beside P, and X belongs to the other collection, which no pane here
    // shows.
    load({outlineEntry(p, std::nullopt, 0), outlineEntry(k, p, 0), outlineEntry(q, std::nullopt, 1),
          outlineEntry(x, std::nullopt, 0, "backlog", "c2")});
    NativeOutline &backlog = open();
    NativeOutline &roadmap = open("roadmap");
    OutlineTreeModel *items = backlog.treeModel();
    // Qt's drop convention applies: row -1 means onto the parent itself, while a row of 0 or more
    // means before the child at that row. An invalid parent is the top level.
    const auto canDrop = [](OutlineTreeModel *model, const QMimeData *mime, int row,
                            const QModelIndex &parent) {
        return model->canDropMimeData(mime, Qt::MoveAction, row, 0, parent);
    };

    // A parent into its own child, or onto itself, is refused; so are ids of nothing in the outline.
    EXPECT_FALSE(canDrop(items, drag({p}).get(), -1, indexOf(backlog, k)));
    // The drop is tried as well as the question, so the refusal does not depend on the view asking
    // canDropMimeData() first.
    EXPECT_FALSE(items->dropMimeData(drag({p}).get(), Qt::MoveAction, -1, 0, indexOf(backlog, p)));
    EXPECT_FALSE(canDrop(items, drag({uuid()}).get(), -1, QModelIndex()));
    // One unknown id spoils the whole drag, even though Q alone could be dropped there.
    EXPECT_FALSE(canDrop(items, drag({q, uuid()}).get(), -1, QModelIndex()));
    // The refused drops must not leave a change in the queue that the writer would send later.
    EXPECT_TRUE(model->outlineChanges().isEmpty());

    // Q onto P: it becomes P's last child, shown at once.
    ASSERT_TRUE(canDrop(items, drag({q}).get(), -1, indexOf(backlog, p)));
    ASSERT_TRUE(items->dropMimeData(drag({q}).get(), Qt::MoveAction, -1, 0, indexOf(backlog, p)));
    // Read without a flush(), so the drop itself has to bring the row to its new place.
    EXPECT_EQ(rows(backlog), p + "\n  " + k + "\n  " + q);
    ASSERT_EQ(queued<OutlineChange::MoveSelection>().size(), 1);
    EXPECT_EQ(queued<OutlineChange::MoveSelection>().first().parentID, p);
    // No beforeID means the end of the parent's children, which is why Q comes after K.
    EXPECT_FALSE(queued<OutlineChange::MoveSelection>().first().beforeID);

    // Right before one of the dragged entries is no place to drop them.
    EXPECT_FALSE(items->dropMimeData(drag({q}).get(), Qt::MoveAction, 1, 0, indexOf(backlog, p)));

    // K into the Roadmap pane's top level, before nothing: it moves there with its new placement.
    ASSERT_TRUE(roadmap.treeModel()->dropMimeData(drag({k}).get(), Qt::MoveAction, 0, 0, QModelIndex()));
    // The change was made through the Roadmap's model and is read there once the queued updates
    // have run.
    flush();
    // P does not appear as a context row, because the drop also took K out from under it.
    EXPECT_EQ(rows(roadmap), k);
    EXPECT_EQ(shown(k)->placement, "roadmap");

    // Another collection's entry: refused on a row and in the Roadmap, transferred at the Backlog root.
    EXPECT_FALSE(canDrop(items, drag({x}).get(), -1, indexOf(backlog, p)));
    EXPECT_FALSE(canDrop(roadmap.treeModel(), drag({x}).get(), -1, QModelIndex()));
    ASSERT_TRUE(canDrop(items, drag({x}).get(), 0, QModelIndex()));
    ASSERT_TRUE(items->dropMimeData(drag({x}).get(), Qt::MoveAction, 0, 0, QModelIndex()));
    const auto transferCall = [&]() -> std::optional<QJsonObject> {
        for (const auto &call : core->callsOf("entry.batch")) {
            // The moves made earlier in this test may reach the core as batches too, so the
            // transfer is picked out by its action.
            if (call.params.value("action").toString() == "transfer")
                return call.params;
        }
        return std::nullopt;
    };
    ASSERT_TRUE(spinUntil([&] { return transferCall().has_value(); }));
    // The target is the collection of the pane that took the drop, not the one X came from.
    EXPECT_EQ(transferCall()->value("targetCollectionId").toString(), "c1");
    EXPECT_EQ(transferCall()->value("entries").toArray().first().toObject().value("id").toString(), x);
}

TEST_F(NativeOutlineTest, ARowDragCarriesTheSelectedRowsInRowOrderAndNoContextRow) {
    load({outlineEntry("A", std::nullopt, 0), outlineEntry("B", std::nullopt, 1),
          outlineEntry("R", "A", 0, "roadmap")});
    NativeOutline &backlog = open();
    NativeOutline &roadmap = open("roadmap");
    // The indexes are passed with B first, so the "A\nB" below shows that the model sorts them by
    // row.
    std::unique_ptr<QMimeData> mime(
        backlog.treeModel()->mimeData({indexOf(backlog, "B"), indexOf(backlog, "A")}));
    ASSERT_TRUE(mime);
    EXPECT_EQ(QString::fromUtf8(mime->data(entrySelectionPasteboardType)), "A\nB");
    // The type for a single entry carries just the first row of the selection, for a receiver that
    // reads one id.
    EXPECT_EQ(QString::fromUtf8(mime->data(entryPasteboardType)), "A");

    // In the Roadmap pane A is context: it can be neither selected nor dragged.
    const Qt::ItemFlags context = roadmap.treeModel()->flags(indexOf(roadmap, "A"));
    EXPECT_FALSE(context & Qt::ItemIsDragEnabled);
    EXPECT_FALSE(context & Qt::ItemIsSelectable);
    EXPECT_FALSE(context & Qt::ItemIsEditable);
    // A null result tells Qt's view that there is nothing to drag, so no drag begins.
    EXPECT_EQ(roadmap.treeModel()->mimeData({indexOf(roadmap, "A")}), nullptr);
    // Editing is also tried directly, because beginEditing() could be reached without the item
    // flags being asked.
    roadmap.beginEditing("A", true);
    EXPECT_FALSE(roadmap.editingField());
}
