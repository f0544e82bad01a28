// The tree update of an outline pane: when it rebuilds, how little it changes, and what it keeps
// (expansion, selection, an open edit); focus requests and the item model's own consistency.
#include "native_outline_fixture.h"

#include "outline/outline_tree.h"
#include "platform/defaults.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>

using namespace kelm;
using namespace kelm::test;

namespace {

// Counts every structural and data signal of a model.
struct ModelSignals {
    // Each spy starts counting when it is built, so create this after the pane has settled, or
    // call clear() before the step to be measured.
    explicit ModelSignals(QAbstractItemModel *model)
        : inserted(model, &QAbstractItemModel::rowsInserted)
        , removed(model, &QAbstractItemModel::rowsRemoved)
        , moved(model, &QAbstractItemModel::rowsMoved)
        , changed(model, &QAbstractItemModel::dataChanged)
        , reset(model, &QAbstractItemModel::modelReset)
        , layout(model, &QAbstractItemModel::layoutChanged) {}
    // Signals are counted, not rows: one rowsInserted for three rows adds 1. A dataChanged is left
    // out, since it redraws rows without moving them.
    int structural() const {
        return inserted.count() + removed.count() + moved.count() + reset.count() + layout.count();
    }
    int total() const { return structural() + changed.count(); }
    void clear() {
        for (QSignalSpy *spy : {&inserted, &removed, &moved, &changed, &reset, &layout})
            spy->clear();
    }
    // Members are built in this order, so keep it the same as the constructor's list.
    QSignalSpy inserted, removed, moved, changed, reset, layout;
};

// P0, P1, … at the top level, each with the children Pna and Pnb.
QList<Entry> parentsOfTwo(int count) {
    // Three entries are made for each parent, each parent directly before its children: P0, P0a,
    // P0b, P1 and so on. A count of 40 gives 120 rows.
    QList<Entry> entries;
    for (int i = 0; i < count; ++i) {
        const QString parent = QStringLiteral("P%1").arg(i);
        entries.append(outlineEntry(parent, std::nullopt, i));
        entries.append(outlineEntry(parent + "a", parent, 0));
        entries.append(outlineEntry(parent + "b", parent, 1));
    }
    return entries;
}

TaskRun run(const QString &entryID, const QString &status) {
    TaskRun run;
    // The id follows from the entry, so two runs made for the same entry share an id.
    run.id = QStringLiteral("run-") + entryID;
    run.entryId = entryID;
    run.collectionId = QStringLiteral("c1");
    run.status = status;
    run.revision = 1;
    return run;
}

// The tree as the pane's model holds it, walked through the item-model interface only.
QString modelShape(const QAbstractItemModel *model, const QModelIndex &parent = {}) {
    // Collapsed rows are included, unlike in rows(), so this checks the model and not the view.
    // Two parents of two read as "P0(P0a P0b) P1(P1a P1b)".
    QStringList parts;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        QString text = index.data(OutlineTreeModel::EntryIDRole).toString();
        if (index.data(OutlineTreeModel::ContextRole).toBool())
            text += QLatin1Char('~');
        if (model->rowCount(index) > 0)
            text += QLatin1Char('(') + modelShape(model, index) + QLatin1Char(')');
        parts.append(text);
    }
    return parts.join(QLatin1Char(' '));
}

// The same for the tree a pane should show.
QString expectedShape(const OutlineTree &tree, const QStringList &ids) {
    QStringList parts;
    for (const QString &id : ids) {
        QString text = id;
        // The item is used without a null check, since the ids come from the tree itself, either
        // as its roots or as children it listed.
        if (tree.item(id)->context)
            text += QLatin1Char('~');
        const QStringList children = tree.childIDs(id);
        if (!children.isEmpty())
            text += QLatin1Char('(') + expectedShape(tree, children) + QLatin1Char(')');
        parts.append(text);
    }
    return parts.join(QLatin1Char(' '));
}

// Builds the tree from nothing and writes it in the form modelShape() uses. Comparing the two
// shows whether a pane that changed its rows step by step ended where a fresh build would.
QString expectedShape(const QList<Entry> &entries, const QString &placement, bool showAll = false) {
    QList<Entry> live;
    for (const Entry &entry : entries) {
        // Entries of other collections and deleted ones are dropped here, because the list passed
        // in may still hold them.
        if (entry.collectionId == QLatin1String("c1") && !entry.deletedAt)
            live.append(entry);
    }
    const OutlineTree tree = buildOutlineTree(live, placement, showAll);
    return expectedShape(tree, tree.rootIDs());
}

} // namespace

TEST_F(NativeOutlineTest, RebuildsOnlyWhenWhatTheRowsShowChanges) {
    load({outlineEntry("A", std::nullopt, 0), outlineEntry("B", "A", 0), outlineEntry("C", std::nullopt, 1)});
    NativeOutline &pane = open();
    EXPECT_EQ(rows(pane), "A\n  B\nC");
    ModelSignals spies(pane.treeModel());
    // Opening the pane has already built the tree, so later checks compare against this number and
    // not against zero.
    const int builds = pane.treeBuilds();

    // A sheet flag, the work summary's runs and an entry's notes are published but show in no row here.
    model->setShowingTrash(true);
    Snapshot snapshot = model->snapshot();
    // The run goes into the work summary's list and not into snapshot.runs. The next step adds a
    // run for the same entry there, and only that one may cause a rebuild.
    snapshot.work.runs.append(run("A", "blocked"));
    snapshot.work.summary = true;
    model->setSnapshot(snapshot);
    flush();
    EXPECT_EQ(pane.treeBuilds(), builds);
    EXPECT_EQ(spies.total(), 0);

    // A run's status does: every row is redrawn, none moves.
    snapshot.runs.append(run("A", "active"));
    model->setSnapshot(snapshot);
    flush();
    // Exactly one build, even though every row is affected.
    EXPECT_EQ(pane.treeBuilds(), builds + 1);
    EXPECT_EQ(spies.structural(), 0);
    EXPECT_GT(spies.changed.count(), 0);

    // A rename redraws that row alone.
    spies.clear();
    // Entry 1 is B, by the order given to load(). The revision rises with the title, as it would
    // for an edit written by the core.
    snapshot.entries[1].title = QStringLiteral("Bee");
    ++snapshot.entries[1].revision;
    model->setSnapshot(snapshot);
    flush();
    EXPECT_EQ(spies.structural(), 0);
    // An ASSERT, because the next line reads the first signal and must not run on an empty list.
    ASSERT_EQ(spies.changed.count(), 1);
    // The first argument of dataChanged is the top left index, which names the redrawn row.
    EXPECT_EQ(spies.changed.first().first().value<QModelIndex>(), indexOf(pane, "B"));
    EXPECT_EQ(indexOf(pane, "B").data().toString(), "Bee");
}

TEST_F(NativeOutlineTest, AnInsertAddsItsRowWithoutBuildingTheTreeAgain) {
    QList<Entry> entries = parentsOfTwo(5);
    // R is a Roadmap entry under the Backlog entry P4, so P4 stands in the Roadmap pane as a
    // context row.
    entries.append(outlineEntry("R", "P4", 2, "roadmap"));
    load(entries);
    core->held.insert("entry.create"); // the inserts stay queued, shown by the projection
    NativeOutline &backlog = open();
    NativeOutline &roadmap = open("roadmap");
    // P2 is closed beforehand so that one of the cases inserts a row the view is not showing at
    // that moment.
    backlog.view()->collapse(indexOf(backlog, "P2"));
    flush();
    // Looked up when the case runs, so each insert starts from the entry as the earlier cases left
    // it. The id must be in the outline, since the result is used unchecked.
    const auto entry = [&](const QString &id) { return *shown(id); };
    const struct {
        const char *name;
        // Kept as a function so that the loop can read the build counts before the insert happens.
        // In the calls below a last argument of true makes a first child, and false a sibling
        // after the given entry.
        std::function<QString()> insert;
        bool oneRow; // brought in without a new tree
    } cases[] = {
        {"a sibling between two",
         [&] { return model->insertOutlineEntry("c1", "backlog", entry("P1a"), false); }, true},
        {"the first child of a leaf",
         [&] { return model->insertOutlineEntry("c1", "backlog", entry("P3b"), true); }, true},
        {"under a collapsed row",
         [&] { return model->insertOutlineEntry("c1", "backlog", entry("P2a"), false); }, true},
        {"at the top level", [&] { return model->insertOutlineEntry("c1", "backlog", entry("P4"), false); },
         true},
        {"in the roadmap, under a context row",
         [&] { return model->insertOutlineEntry("c1", "roadmap", entry("R"), false); }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both panes are counted, since they share the model and an insert into one placement must
        // not make the other build its tree again either.
        const int backlogBuilds = backlog.treeBuilds();
        const int roadmapBuilds = roadmap.treeBuilds();
        const QString id = c.insert();
        flush();
        // The new row may be in either pane, depending on the case. Without this check a lost
        // insert would pass, as both shapes could still agree with an outline that lacks it.
        EXPECT_TRUE(backlog.treeModel()->node(id) || roadmap.treeModel()->node(id));
        EXPECT_EQ(modelShape(backlog.treeModel()), expectedShape(model->outlineEntries(), "backlog"));
        EXPECT_EQ(modelShape(roadmap.treeModel()),
                  expectedShape(model->outlineEntries("roadmap"), "roadmap"));
        EXPECT_EQ(backlog.treeBuilds() - backlogBuilds + roadmap.treeBuilds() - roadmapBuilds,
                  c.oneRow ? 0 : 1);
    }
    EXPECT_TRUE(backlog.view()->isExpanded(indexOf(backlog, "P2"))) << "opened for the new row's edit";

    // Inserts anywhere, shown or scheduled: the rows always stand as a tree built anew would have them.
    QRandomGenerator random(20261213);
    // The generator has a fixed seed, so the 40 rounds take the same steps on each run and a
    // failing round can be repeated.
    for (int round = 0; round < 40; ++round) {
        const QList<Entry> &outline = model->outlineEntries();
        // This has to be a copy. The trash step below can change the outline, and may even remove
        // this very entry, before the insert uses it.
        const Entry relative = outline[random.bounded(int(outline.size()))];
        // Rounds 5, 15, 25 and 35 switch the setting, an even number of times, so it ends as it
        // began.
        if (round % 10 == 5)
            model->setShowScheduledOutline(!model->showScheduledOutline());
        // Now and then a branch goes to the trash in the same update as the insert.
        if (round % 7 == 3)
            model->enqueueOutline(
                OutlineChange::Trash{QString(outline[random.bounded(int(outline.size()))].id)});
        model->insertOutlineEntry("c1", relative.placement, relative, random.bounded(2) == 1);
        flush();
        // An ASSERT stops at the first round that differs, since the rounds after it would build
        // on rows that are already wrong.
        ASSERT_EQ(modelShape(backlog.treeModel()),
                  expectedShape(model->outlineEntries(), "backlog", model->showScheduledOutline()))
            << round;
        // Scheduled entries are an extra of the Backlog pane: the Roadmap is compared without them
        // even while the setting is on.
        ASSERT_EQ(modelShape(roadmap.treeModel()), expectedShape(model->outlineEntries("roadmap"), "roadmap"))
            << round;
    }
    // The held creates must be let go before settle(), which waits for the queued changes to be
    // written.
    core->held.clear();
    ASSERT_TRUE(settle());
}

// Renames, queued and then written by the core, among inserts: each redraws its own row alone, and every
// row shows the title the outline holds, whichever entries were inserted before it.
TEST_F(NativeOutlineTest, RenamesAmongInsertsRedrawTheirRowsAlone) {
    load(parentsOfTwo(4));
    NativeOutline &pane = open();
    ModelSignals spies(pane.treeModel());
    // The rows' own titles: a row being edited shows its draft.
    const auto titlesShown = [&] {
        // Wrong rows are collected as "id=shown title", so a failure names them. An empty result
        // means every row is right.
        QStringList wrong;
        for (const Entry &entry : model->outlineEntries()) {
            const QString shown = indexOf(pane, entry.id).data(Qt::ToolTipRole).toString();
            if (shown != entry.title)
                wrong.append(entry.id + QLatin1Char('=') + shown);
        }
        return wrong.join(QLatin1Char(' ')).toStdString();
    };
    QRandomGenerator random(1213);
    // With the renames held, the titles checked in the loop come from the queued changes and not
    // from the core's answers.
    core->held.insert("entry.rename");
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const QList<Entry> outline = model->outlineEntries();
        const Entry target = outline[random.bounded(int(outline.size()))];
        // Rounds 1, 4, 7 and 10 insert, and the other eight rename. The insert rounds skip the
        // checks below, which allow no structural signal.
        if (round % 3 == 1) {
            model->insertOutlineEntry("c1", "backlog", target, false);
            flush();
            continue;
        }
        spies.clear();
        const int builds = pane.treeBuilds();
        // The change carries the title it starts from as well as the new one. A second rename of
        // the same entry therefore starts from the title shown now, not from the one first loaded.
        model->enqueueOutline(
            OutlineChange::Rename{target.id, target.title, QStringLiteral("Round %1").arg(round)});
        flush();
        EXPECT_EQ(pane.treeBuilds(), builds);
        EXPECT_EQ(spies.structural(), 0);
        // One signal for one rename. A pane that found its row by an outdated position after an
        // insert would redraw the wrong index and fail on the next line.
        ASSERT_EQ(spies.changed.count(), 1);
        EXPECT_EQ(spies.changed.first().first().value<QModelIndex>(), indexOf(pane, target.id));
        EXPECT_EQ(titlesShown(), "");
    }
    // Written one by one: what the core returns for each replaces the queued title where it stands.
    core->held.clear();
    ASSERT_TRUE(settle());
    flush();
    EXPECT_EQ(titlesShown(), "");
    EXPECT_EQ(modelShape(pane.treeModel()), expectedShape(model->outlineEntries(), "backlog"));
}

// Neither the rows nor the task-marking rule hold the outline they read, so a rename the core writes is
// taken into the outline where it stands rather than into a copy of it.
TEST_F(NativeOutlineTest, AWrittenRenameIsTakenWithoutCopyingTheOutline) {
    load(parentsOfTwo(4));
    NativeOutline &pane = open();
    const Entry target = model->outlineEntries().at(1);
    // Holding the call splits the rename in two: it is queued and shown first, and written only
    // after the copy count has been read.
    core->held.insert("entry.rename");
    model->enqueueOutline(OutlineChange::Rename{target.id, target.title, QStringLiteral("Written")});
    flush();
    // Asking here makes the rule read the outline before the count is taken. If it kept the list
    // afterwards, the write would find the list shared.
    EXPECT_TRUE(model->canMarkAsTask(target));
    // Qt lists share their data until one holder writes, and a write to a shared list copies it
    // whole. The count stays the same only if nothing else still holds the outline.
    const int copied = OutlineChange::copiedHere();
    core->held.clear();
    ASSERT_TRUE(settle());
    flush();
    // Checked before the rows are read, so that the comparisons below cannot add to the count.
    EXPECT_EQ(OutlineChange::copiedHere(), copied);
    EXPECT_EQ(indexOf(pane, target.id).data(Qt::ToolTipRole).toString(), QStringLiteral("Written"));
    EXPECT_EQ(modelShape(pane.treeModel()), expectedShape(model->outlineEntries(), "backlog"));
}

// Rows without children tell the view they have none, which spares laying them out; one that gets its
// first child no longer does, and opens to show it.
TEST_F(NativeOutlineTest, ALeafThatGetsAChildOpensToShowIt) {
    load(parentsOfTwo(2));
    NativeOutline &pane = open();
    const QModelIndex leaf = indexOf(pane, "P0a");
    // Qt's tree view takes this flag as a promise that the row will have no children. It has to go
    // away as soon as one is added, or the new row would not be shown.
    EXPECT_TRUE(leaf.flags().testFlag(Qt::ItemNeverHasChildren));
    EXPECT_FALSE(indexOf(pane, "P0").flags().testFlag(Qt::ItemNeverHasChildren));

    // The create stays queued, so the child must appear from the queued change alone.
    core->held.insert("entry.create");
    const QString child =
        model->insertOutlineEntry("c1", "backlog", *entryWithID(model->outlineEntries(), "P0a"), true);
    flush();
    // The index is fetched again, as the one taken before the insert should not be relied on after
    // it.
    const QModelIndex parent = indexOf(pane, "P0a");
    EXPECT_FALSE(parent.flags().testFlag(Qt::ItemNeverHasChildren));
    EXPECT_TRUE(pane.view()->isExpanded(parent));
    const QModelIndex added = indexOf(pane, child);
    ASSERT_TRUE(added.isValid());
    EXPECT_EQ(added.parent(), parent);
    // A row the view has not laid out has an empty rectangle, so this shows that the child is
    // really visible and not just in the model.
    EXPECT_FALSE(pane.view()->visualRect(added).isEmpty());
    EXPECT_EQ(pane.view()->indexBelow(parent), added);
    core->held.clear();
    ASSERT_TRUE(settle());
}

TEST_F(NativeOutlineTest, AMoveIsOneMoveAndKeepsExpansionSelectionAndScroll) {
    // The 120 rows are far more than the pane's height holds, which gives the scroll bar room to
    // move.
    const QList<Entry> entries = parentsOfTwo(40);
    load(entries);
    NativeOutline &pane = open();
    pane.view()->collapse(indexOf(pane, "P3"));
    model->setSelectedEntryID(QStringLiteral("P20b"));
    flush();
    // The scroll bar cuts the value to its range, so the position actually reached is read back
    // for the later comparison.
    pane.view()->verticalScrollBar()->setValue(1000);
    const int scroll = pane.view()->verticalScrollBar()->value();
    ModelSignals spies(pane.treeModel());
    // Kept as a bare address, to show later that the update reused the node and did not replace it
    // with an equal one.
    const OutlineNode *selected = pane.treeModel()->node("P20b");

    // P30a moves under P2, before P2b; P10 is renamed.
    Snapshot snapshot = model->snapshot();
    // Both edits are made on a copy and published together, so the pane has to handle the move and
    // the rename in a single update.
    for (Entry &entry : snapshot.entries) {
        if (entry.id == "P30a") {
            entry.parentId = QStringLiteral("P2");
            // P2a is at 0 and P2b at 1, so 0.5 puts the row between them.
            entry.position = 0.5;
            ++entry.revision;
        } else if (entry.id == "P10") {
            entry.title = QStringLiteral("Renamed");
            ++entry.revision;
        }
    }
    model->setSnapshot(snapshot);
    flush();

    // A removal and an insertion would give the same shape, but Qt drops its hold on removed rows,
    // and expansion and selection could go with them.
    EXPECT_EQ(spies.moved.count(), 1);
    EXPECT_EQ(spies.inserted.count() + spies.removed.count() + spies.reset.count(), 0);
    EXPECT_EQ(spies.changed.count(), 2); // the moved row's revision and the renamed row
    EXPECT_EQ(modelShape(pane.treeModel()), expectedShape(model->outlineEntries(), "backlog"));
    EXPECT_FALSE(pane.view()->isExpanded(indexOf(pane, "P3")));
    EXPECT_TRUE(pane.view()->isExpanded(indexOf(pane, "P2")));
    EXPECT_EQ(pane.treeModel()->node("P20b"), selected) << "the node object stays with its entry";
    EXPECT_EQ(selectedIDs(pane), QStringList{"P20b"});
    // Some rows above the visible part changed place, yet what the owner sees must not jump.
    EXPECT_EQ(pane.view()->verticalScrollBar()->value(), scroll);
}

TEST_F(NativeOutlineTest, ModelStaysConsistentThroughAScriptedSession) {
    QList<Entry> entries;
    // The children of T1, T3 and T5 go to the Roadmap, so their parents appear there as context
    // rows, while T0, T2 and T4 keep their branches in the Backlog.
    for (int i = 0; i < 6; ++i) {
        entries.append(outlineEntry(QStringLiteral("T%1").arg(i), std::nullopt, i));
        entries.append(outlineEntry(QStringLiteral("T%1k").arg(i), QStringLiteral("T%1").arg(i), 0,
                                    i % 2 ? "roadmap" : "backlog"));
    }
    load(entries);
    NativeOutline &backlog = open();
    NativeOutline &roadmap = open("roadmap");
    // Qt's tester follows the model's signals and checks indexes, parents and row counts as they
    // change. In Fatal mode it stops the program at the first contradiction, even one that a later
    // step would hide.
    QAbstractItemModelTester backlogTester(backlog.treeModel(),
                                           QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester roadmapTester(roadmap.treeModel(),
                                           QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The same check runs after each step and covers both panes, since a change made in one
    // placement can add or remove context rows in the other.
    const auto check = [&](const char *step) {
        flush();
        EXPECT_EQ(modelShape(backlog.treeModel()),
                  expectedShape(model->outlineEntries(), "backlog", model->showScheduledOutline()))
            << step;
        EXPECT_EQ(modelShape(roadmap.treeModel()), expectedShape(model->outlineEntries("roadmap"), "roadmap"))
            << step;
    };
    const auto entry = [&](const QString &id) { return *shown(id); };
    check("first showing");

    model->insertOutlineEntry("c1", "backlog", entry("T1"), false);
    check("insert a sibling");
    model->insertOutlineEntry("c1", "backlog", entry("T2"), true);
    check("insert a child");
    model->nestOutlineEntry(entry("T3"), false);
    check("indent");
    model->nestOutlineEntry(entry("T1k"), true);
    check("outdent a roadmap child out of its context parent");
    model->moveBy(entry("T5"), -1);
    check("move up");
    model->enqueueOutline(OutlineChange::Trash{"T0"});
    check("trash a parent with its child");
    // A null beforeId asks for the end of T5's children. The entries are given as T4 and then T2,
    // against their order in the outline.
    model->batchOutline(
        {entry("T4"), entry("T2")}, "move",
        QJsonObject{{"parentId", "T5"}, {"beforeId", QJsonValue::Null}, {"placement", "roadmap"}});
    check("a selection moves into the roadmap");
    model->setShowScheduledOutline(true);
    check("scheduled entries shown as context");
    model->setShowScheduledOutline(false);
    check("and hidden again");
    // Up to here the panes have shown queued changes. Once these are written and the outline is
    // fetched again, the core's own state must give matching rows.
    ASSERT_TRUE(settle());
    await(model->refresh());
    check("after the writer and a refresh");

    // Random reshuffles of parents, positions, placements, titles, additions and removals.
    QRandomGenerator random(20240501);
    for (int round = 0; round < 30; ++round) {
        // Up to six changes go into one snapshot, so the panes meet combinations such as a parent
        // that moves while its child is removed. Revisions are not raised, so a pane can't rely on
        // them to notice a new parent or position.
        Snapshot snapshot = model->snapshot();
        QList<Entry> &list = snapshot.entries;
        for (int change = 0; change < 6 && !list.isEmpty(); ++change) {
            // This reference points into the list, so it must not be used after an append or a
            // removal. The cases that do either are the last use of it in their turn.
            Entry &target = list[random.bounded(int(list.size()))];
            switch (random.bounded(6)) {
            case 0: {
                const Entry &parent = list[random.bounded(int(list.size()))];
                // A parent from the target's own branch is skipped, because taking it would close
                // a loop.
                if (!OutlineChange::branchIDs(target.id, list).contains(parent.id))
                    target.parentId = parent.id;
                break;
            }
            case 1:
                target.parentId.reset();
                break;
            case 2:
                // Gives 0 to 4.5 in steps of a half. With so few values ties are common, so the
                // order of entries at equal positions is exercised as well.
                target.position = random.bounded(10) / 2.0;
                break;
            case 3:
                target.placement = target.placement == "backlog" ? "roadmap" : "backlog";
                break;
            case 4:
                // Round and change number make the id unique: round 3, change 2 gives N3_2. The
                // entry goes under the target or to the top level.
                list.append(outlineEntry(QStringLiteral("N%1_%2").arg(round).arg(change),
                                         random.bounded(2) ? std::optional<QString>(target.id) : std::nullopt,
                                         random.bounded(8)));
                break;
            default:
                // The id is copied into the lambda because removeIf() shifts the entries that the
                // reference points into. Children of the removed entry stay, with a parent id that
                // no longer names anything.
                list.removeIf([id = target.id](const Entry &e) { return e.id == id; });
                break;
            }
        }
        model->setSnapshot(snapshot);
        // The converted text is a temporary that lives until check() returns, so passing its
        // pointer is fine here.
        check(QStringLiteral("random round %1").arg(round).toUtf8().constData());
    }
}

TEST_F(NativeOutlineTest, ExpansionIsRememberedPerPane) {
    load({outlineEntry("P", std::nullopt, 0), outlineEntry("K", "P", 0), outlineEntry("G", "K", 0),
          outlineEntry("Q", std::nullopt, 1), outlineEntry("Q1", "Q", 0)});
    const QString key = NativeOutline::expansionKey("c1", "backlog");
    EXPECT_EQ(key, "outline.c1.backlog");
    {
        // The block keeps this reference from being used after panes.clear() below destroys the
        // pane.
        NativeOutline &pane = open();
        EXPECT_EQ(rows(pane), "P\n  K\nQ\n  Q1") << "top-level rows start expanded";
        EXPECT_FALSE(defaults->contains(key)) << "nothing is written before the owner expands or collapses";
        pane.view()->expand(indexOf(pane, "K"));
        pane.view()->collapse(indexOf(pane, "Q"));
        // What is stored is the full list of expanded ids, not the owner's changes. It starts as P
        // and Q, gains K and loses Q, and it is written in sorted order.
        EXPECT_EQ(defaults->array(key), (QJsonArray{"K", "P"}));
        panes.clear();
    }
    NativeOutline &again = open();
    // The new pane takes the stored list over the default, so Q stays closed although it is a
    // top-level row.
    EXPECT_EQ(rows(again), "P\n  K\n    G\nQ");

    // Collapsing P keeps K's state, and expanding P shows K expanded again.
    again.view()->collapse(indexOf(again, "P"));
    // K was hidden along with P but not collapsed, so its own state has to outlast the time it
    // can't be seen.
    EXPECT_EQ(rows(again), "P\nQ");
    again.view()->expand(indexOf(again, "P"));
    EXPECT_EQ(rows(again), "P\n  K\n    G\nQ");

    // A value of the wrong type counts as nothing remembered.
    defaults->setValue(NativeOutline::expansionKey("c1", "roadmap"), QJsonValue(42));
    NativeOutline &roadmap = open("roadmap");
    // No entry has the Roadmap placement, so the pane is empty. The point is that the number 42
    // does not keep it from opening.
    EXPECT_EQ(rows(roadmap), "");
}

TEST_F(NativeOutlineTest, CollapsingMovesTheSelectionUp) {
    load({outlineEntry("P", std::nullopt, 0), outlineEntry("K", "P", 0), outlineEntry("G", "K", 0)});
    NativeOutline &pane = open();
    model->setSelectedEntryID(QStringLiteral("G"));
    flush();
    // K is not a top-level row and so starts collapsed. Showing G means opening each row above it.
    EXPECT_EQ(rows(pane), "P\n  K\n    G") << "selecting from elsewhere reveals the row";
    EXPECT_EQ(selectedIDs(pane), QStringList{"G"});

    pane.view()->collapse(indexOf(pane, "P"));
    // Read before the flush(), so the collapse itself moves the selection to P, the closed row
    // that now hides G.
    EXPECT_EQ(model->selectedEntryID(), "P");
    flush();
    EXPECT_EQ(selectedIDs(pane), QStringList{"P"});
    // P has left the list, while K, opened only to reveal G, is remembered as expanded.
    EXPECT_EQ(defaults->array(NativeOutline::expansionKey("c1", "backlog")), (QJsonArray{"K"}));
}

TEST_F(NativeOutlineTest, ASelectionOfSeveralRowsSurvivesARebuild) {
    load({outlineEntry("A", std::nullopt, 0), outlineEntry("B", std::nullopt, 1),
          outlineEntry("C", std::nullopt, 2), outlineEntry("D", std::nullopt, 3)});
    NativeOutline &pane = open();
    QItemSelection rows3;
    for (const char *id : {"B", "C", "D"})
        rows3.select(indexOf(pane, id), indexOf(pane, id));
    pane.view()->selectionModel()->select(rows3,
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The model keeps a single selected id, and for several rows that is the first of them. The
    // pane alone knows the whole selection.
    EXPECT_EQ(model->selectedEntryID(), "B");

    Snapshot snapshot = model->snapshot();
    // The renamed row A is outside the selection. A pane that took its selection back from the
    // model's one id after the rebuild would be left with B alone.
    snapshot.entries[0].title = QStringLiteral("Renamed");
    ++snapshot.entries[0].revision;
    model->setSnapshot(snapshot);
    flush();
    EXPECT_EQ(selectedIDs(pane), (QStringList{"B", "C", "D"}));

    // Another selection made elsewhere replaces it.
    model->setSelectedEntryID(QStringLiteral("A"));
    flush();
    // A change of the model's id does replace the whole selection, unlike a rebuild that leaves
    // the id as it was.
    EXPECT_EQ(selectedIDs(pane), QStringList{"A"});
}

TEST_F(NativeOutlineTest, AnEditSurvivesARebuildWithItsSelection) {
    load({outlineEntry("A", std::nullopt, 0), outlineEntry("B", std::nullopt, 1),
          outlineEntry("C", std::nullopt, 2)});
    NativeOutline &pane = open();
    pane.beginEditing("B", false);
    // A QPointer turns null when its object is deleted, so the comparison after the update can't
    // match a field that is gone.
    QPointer<EntryTitleField> field = pane.editingField();
    ASSERT_TRUE(field);
    field->setText(QStringLiteral("Bravo"));
    // Starting at 1 for three characters, this covers "rav" in "Bravo". A part of the text is
    // chosen because a reopened editor would more likely select all or nothing.
    field->setSelection(1, 3);

    // The core renames A and moves C under B meanwhile.
    Snapshot snapshot = model->snapshot();
    snapshot.entries[0].title = QStringLiteral("Alpha");
    snapshot.entries[2].parentId = QStringLiteral("B");
    // B's revision rises too, although its title stays the same, so the open edit must also live
    // through a newer version of its own entry.
    for (Entry &entry : snapshot.entries)
        ++entry.revision;
    model->setSnapshot(snapshot);
    flush();

    EXPECT_EQ(rows(pane), "A\nB\n  C");
    ASSERT_EQ(pane.editingField(), field) << "the open editor itself stays";
    EXPECT_EQ(field->text(), "Bravo");
    EXPECT_EQ(field->selectionStart(), 1);
    EXPECT_EQ(field->selectedText(), "rav");
    EXPECT_EQ(model->inlineTitleDrafts().value("B").title, "Bravo");
    // The draft remembers the title the edit began from, next to the text typed so far.
    EXPECT_EQ(model->inlineTitleDrafts().value("B").originalTitle, "B");

    // The entry itself moving (Tab) keeps it in editing with the same range.
    QTest::keyClick(field, Qt::Key_Tab);
    flush();
    // Tab nested B under A, and C came along as B's child.
    EXPECT_EQ(rows(pane), "A\n  B\n    C");
    ASSERT_TRUE(pane.editingField());
    // The field is asked for anew and not compared with the earlier one, so the move may open
    // another editor as long as entry, text and selection match.
    EXPECT_EQ(pane.editingField()->entryID(), "B");
    EXPECT_EQ(pane.editingField()->text(), "Bravo");
    EXPECT_EQ(pane.editingField()->selectedText(), "rav");
    ASSERT_TRUE(settle());
    // Exactly one rename reaches the core, with the typed title. The title must be neither lost in
    // the move nor sent twice.
    ASSERT_EQ(core->callsOf("entry.rename").size(), 1);
    EXPECT_EQ(core->callsOf("entry.rename").first().params.value("title").toString(), "Bravo");
}

TEST_F(NativeOutlineTest, FocusRequestsActOnceInTheirOwnPane) {
    load({outlineEntry("A", std::nullopt, 0), outlineEntry("R", std::nullopt, 1, "roadmap")});
    NativeOutline &backlog = open();
    NativeOutline &roadmap = open("roadmap");

    const QString id = model->insertOutlineEntry("c1", "roadmap", std::nullopt, false);
    flush();
    // The pane marks the request as done by its id, which is what keeps other panes and later
    // updates from acting on it again.
    EXPECT_EQ(model->consumedOutlineFocus(), model->outlineFocus()->requestID);
    EXPECT_FALSE(backlog.editingField());
    ASSERT_TRUE(roadmap.editingField());
    EXPECT_EQ(roadmap.editingField()->entryID(), id);
    // The placeholder title is selected whole, so the first key typed replaces it.
    EXPECT_EQ(roadmap.editingField()->selectedText(), "Untitled entry");

    // Carried out once: after the edit ends, later updates leave it ended.
    QTest::keyClick(roadmap.editingField(), Qt::Key_Escape);
    flush();
    EXPECT_FALSE(roadmap.editingField());
    // The update is run directly, to show that it does not bring the finished request back and
    // reopen the editor.
    roadmap.updateTree();
    EXPECT_FALSE(roadmap.editingField());

    // A pane that is not on screen lets a request wait until it is.
    backlog.hide();
    const QString waiting = model->insertOutlineEntry("c1", "backlog", std::nullopt, false);
    flush();
    // If the hidden pane consumed the request now, the new entry would never open for editing once
    // the pane is shown.
    EXPECT_NE(model->consumedOutlineFocus(), model->outlineFocus()->requestID);
    backlog.show();
    flush();
    EXPECT_EQ(model->consumedOutlineFocus(), model->outlineFocus()->requestID);
    ASSERT_TRUE(backlog.editingField());
    EXPECT_EQ(backlog.editingField()->entryID(), waiting);
}

TEST_F(NativeOutlineTest, ABrokenParentChainNeitherHangsNorHidesRows) {
    // X and Y name each other as parents; the owner selects X from elsewhere, which reveals it.
    load({outlineEntry("X", "Y", 0), outlineEntry("Y", "X", 1), outlineEntry("T", std::nullopt, 2)});
    NativeOutline &pane = open();
    // Showing Y means walking up its parents, and here that walk goes from Y to X and back to Y,
    // so it needs an end of its own.
    model->setSelectedEntryID(QStringLiteral("Y"));
    flush();
    // The loop is cut at X, which becomes a top-level row with Y below it. It comes after T
    // although its position 0 is lower than T's 2.
    EXPECT_EQ(rows(pane), "T\nX\n  Y");
    EXPECT_EQ(selectedIDs(pane), QStringList{"Y"});
    // Editing also needs the row in sight, so it is tried on the same loop.
    pane.beginEditing("Y", true);
    ASSERT_TRUE(pane.editingField());
}

TEST_F(NativeOutlineTest, RowsFollowThePaletteAndDrawTheirOwnSelection) {
    load({outlineEntry("A", std::nullopt, 0), outlineEntry("B", std::nullopt, 1)});
    NativeOutline &pane = open();
    model->setSelectedEntryID(QStringLiteral("B"));
    flush();

    // Light to dark: the view takes the window's colours again, and the style never paints a highlight.
    QPalette dark = pane.palette();
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::Text, QColor(240, 240, 240));
    // Qt tells the widget of a new palette before this call returns, so the view's colours can be
    // read without a flush().
    pane.setPalette(dark);
    // The view's Base is taken from the pane's Window colour, so the rows lie on the same ground
    // as the window around them.
    EXPECT_EQ(pane.view()->palette().color(QPalette::Base), QColor(30, 30, 30));
    EXPECT_EQ(pane.view()->palette().color(QPalette::Text), QColor(240, 240, 240));
    // A fully transparent highlight leaves the style nothing to show, so the selection is drawn by
    // the rows' own painting.
    EXPECT_EQ(pane.view()->palette().color(QPalette::Highlight).alpha(), 0);

    // The selected row carries the accent band at its leading edge; the other row does not.
    const QImage image = pane.view()->viewport()->grab().toImage();
    const auto leading = [&](const QString &id) {
        const QRect row = pane.view()->visualRect(indexOf(pane, id));
        // Six pixels in and halfway down the row is inside the accent band when there is one. On
        // an unselected row it is plain background, as the check on A confirms.
        return image.pixelColor(6, row.center().y());
    };
    EXPECT_NE(leading("B"), leading("A"));
    EXPECT_EQ(leading("A"), QColor(30, 30, 30));
    // What the selected row's buttons are composed with is the inside of the band as drawn.
    const std::optional<QRgb> ground = pane.view()->selectedRowGround();
    ASSERT_TRUE(ground);
    // The alpha is kept in the conversion, so the reported colour has to match the drawn one in
    // opacity as well.
    EXPECT_EQ(QColor::fromRgba(*ground), leading("B"));
}

TEST_F(NativeOutlineTest, AnEditMovedUnderACollapsedRowStaysInSight) {
    load({outlineEntry("P", std::nullopt, 0), outlineEntry("K", "P", 0), outlineEntry("B", std::nullopt, 1)});
    NativeOutline &pane = open();
    pane.view()->collapse(indexOf(pane, "P"));
    pane.beginEditing("B", false);
    // The keys land after the existing "B", which makes "Bee". With false the edit starts without
    // the old title being replaced by typing.
    QTest::keyClicks(pane.editingField(), "ee");

    // Another client moves B under the collapsed P.
    Snapshot snapshot = model->snapshot();
    // Entry 2 is B, by the order given to load(). Position 1 puts it after K, which is at 0.
    snapshot.entries[2].parentId = QStringLiteral("P");
    snapshot.entries[2].position = 1;
    ++snapshot.entries[2].revision;
    model->setSnapshot(snapshot);
    flush();

    // P was collapsed by the owner and is open now. Otherwise the row being edited would have
    // vanished along with its editor.
    EXPECT_EQ(rows(pane), "P\n  K\n  B");
    ASSERT_TRUE(pane.editingField());
    EXPECT_EQ(pane.editingField()->entryID(), "B");
    EXPECT_EQ(pane.editingField()->text(), "Bee");
    // The move must not end the edit, which would queue a rename to the half-typed title.
    EXPECT_TRUE(queued<OutlineChange::Rename>().isEmpty()) << "still being edited";
}
