/*
 * Tests how the Work list's model moves from one set of rows to the next, first alone with plain
 * header rows and then inside a view fed with snapshots. Rows are recognised by their keys, and
 * small changes must arrive as removals, insertions and moves, which lets persistent indexes and
 * the scroll position survive. Qt's model tester is attached in several tests and aborts on the
 * first inconsistent signal, so a test can fail inside setRows or a publish before its own
 * expectations are reached.
 */
#include "work/work_list_model.h"
#include "work_view_fixture.h"

#include <QAbstractItemModelTester>
#include <QListView>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kelm {
namespace {

using namespace kelm::test;
using Kind = WorkListRow::Kind;

// Makes header rows whose key doubles as the title. Repeated keys are passed on as they are;
// telling them apart is left to the model.
QList<WorkListRow> rowsOf(const QStringList &keys) {
    QList<WorkListRow> rows;
    for (const QString &key : keys) {
        WorkListRow row;
        row.kind = Kind::CollectionHeader;
        row.key = key;
        row.title = key;
        rows.append(row);
    }
    return rows;
}

TEST(WorkListModel, TurnsOldRowsIntoNewOnesPieceByPiece) {
    WorkListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy moved(&model, &QAbstractItemModel::layoutChanged);
    // Each list is applied on top of the one before, so the order of the steps decides which kind
    // of change is exercised. The last two empty the model and fill it again.
    const QList<QStringList> steps{
        {"a", "b", "c", "d", "e"},
        {"a", "c", "e"},                // removals
        {"x", "a", "c", "y", "e", "z"}, // insertions
        {"e", "c", "a"},                // reorder and removals
        {"c", "c", "a", "e"},           // a repeated key keeps a suffix
        {},
        {"a"},
    };
    for (const QStringList &keys : steps) {
        SCOPED_TRACE(keys.join(",").toStdString());
        EXPECT_FALSE(model.setRows(rowsOf(keys)));
        QStringList expected;
        // A key that already occurred earlier in the list is expected with a suffix: in c, c, a, e
        // the second c becomes "c#2". No step repeats a key more than once.
        for (qsizetype i = 0; i < keys.size(); ++i)
            expected.append(keys.mid(0, i).contains(keys[i]) ? keys[i] + "#2" : keys[i]);
        EXPECT_EQ(rowKeys(model), expected);
        for (int i = 0; i < model.rowCount(); ++i)
            EXPECT_EQ(model.index(i).data(WorkListModel::KeyRole).toString(), expected[i]);
    }
    // Even emptying the model must go without a reset, since a reset would make a view lose its
    // selection and its place. The other counts prove that all three kinds of change took place.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_GT(removed.count(), 0);
    EXPECT_GT(inserted.count(), 0);
    EXPECT_GT(moved.count(), 0);
}

TEST(WorkListModel, KeepsPersistentIndexesOnTheirRows) {
    WorkListModel model;
    model.setRows(rowsOf({"a", "b", "c", "d"}));
    // c stands at row 2 in both lists although b leaves, "new" arrives, and a and d trade ends
    // around it. That is why its key is checked as well as its row.
    const QPersistentModelIndex c = model.index(2);
    const QPersistentModelIndex b = model.index(1);
    model.setRows(rowsOf({"d", "new", "c", "a"}));
    ASSERT_TRUE(c.isValid());
    EXPECT_EQ(c.data(WorkListModel::KeyRole).toString(), "c");
    EXPECT_EQ(c.row(), 2);
    EXPECT_FALSE(b.isValid()) << "a removed row's index goes away";
}

TEST(WorkListModel, ScatteredChangesResetAndStayConsistent) {
    WorkListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The fixed seed gives the same lists on every run, so a failure can be repeated.
    QRandomGenerator random(7);
    for (int round = 0; round < 30; ++round) {
        QStringList keys;
        for (int i = 0; i < 800; ++i) {
            // Keeps about two numbers in three, some 530 of the 800, with different gaps each
            // round. Neighbouring rounds therefore differ in many scattered places.
            if (random.bounded(3) != 0)
                keys.append(QString::number(i));
        }
        // Rounds 4, 9, 14 and so on are reversed, which adds a complete reordering to the
        // scattered changes. Keys stay unique, so no suffix is expected below.
        if (round % 5 == 4)
            std::reverse(keys.begin(), keys.end());
        model.setRows(rowsOf(keys));
        ASSERT_EQ(rowKeys(model), keys);
    }
}

// A run in each state of a few collections, and queued sessions.
WorkSnapshot sampleWork(int generation) {
    // The generation shifts the times and, when odd, drops a run, so successive snapshots differ
    // in order and in length while the keys stay the same.
    WorkSnapshot work;
    work.collections = {test::workCollection("c1", "p1", "Backlog", 0),
                        test::workCollection("c2", "p1", "Review board", 1),
                        test::workCollection("c3", "p2", "Ideas", 0)};
    const QStringList statuses{"active", "waiting", "blocked", "completed", "cancelled", "paused"};
    for (int i = 0; i < 60; ++i) {
        // Run i takes status i % 6 and collection i % 3 + 1, so c1 gets active and completed runs,
        // c2 waiting and cancelled, c3 blocked and paused. The hour moves with the generation: run
        // 5 is at 11:00 in generation 0 and at 12:00 in generation 1.
        TaskRun run = test::workRun(
            QStringLiteral("r%1").arg(i, 2, 10, QChar('0')), statuses[i % statuses.size()],
            QStringLiteral("c%1").arg(i % 3 + 1),
            QStringLiteral("2025-03-03T%1:00:00Z").arg((i * 7 + generation) % 24, 2, 10, QChar('0')));
        run.title =
            i % 4 == 0 ? QStringLiteral("Design review %1").arg(i) : QStringLiteral("Fix bug %1").arg(i);
        if (i % 5 == 0)
            run.claimExpiresAt = QStringLiteral("2999-01-01T00:00:00Z");
        work.runs.append(run);
        work.steps.append(test::workStep(run.id + "-s", run.id, 1, i % 7 == 0 ? "failed" : "active"));
    }
    work.queued = QList<QueuedWorkItem>{test::queuedWork("q1", "attention"),
                                        test::queuedWork("q2", "stopped", "c3", "p2")};
    // Generation 3 drops r03, for example. Its step stays in the snapshot, so the view also meets
    // a step without a run.
    if (generation % 2)
        work.runs.removeAt(generation % work.runs.size());
    return work;
}

TEST(WorkListModel, StaysConsistentThroughSnapshotsAndKeystrokes) {
    WorkViewHarness harness;
    harness.start();
    const QList<Project> projects{test::workProject("p1", "Website"), test::workProject("p2", "Mobile")};
    harness.publish(sampleWork(0), projects);
    auto view = harness.view();
    QAbstractItemModelTester tester(view->listModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    view->show();
    for (int generation = 1; generation < 8; ++generation) {
        harness.publish(sampleWork(generation), projects);
        // The search is typed, extended, taken back and cleared, so rows both leave and return.
        // The last text, "fix 1", is still set when the next generation is published.
        for (const char *text : {"r", "re", "rev", "review", "review ", "review f", "review", "", "fix 1"}) {
            view->setSearch(text);
            QCoreApplication::processEvents();
        }
        // Set after the searches, so these filters act on the next generation's snapshot and
        // typing. Needs attention goes on after generations 3 and 6.
        view->setShowCompleted(generation % 2);
        view->setNeedsAttention(generation % 3 == 0);
    }
    view->clearFilters();
    EXPECT_EQ(view->content(), WorkView::Content::List);
}

TEST(WorkListModel, TheListKeepsItsPlaceAcrossSnapshots) {
    WorkViewHarness harness;
    harness.start();
    const QList<Project> projects{test::workProject("p1", "Website"), test::workProject("p2", "Mobile")};
    WorkSnapshot work = sampleWork(0);
    // With all the runs active, none can be held back by the completed or cancelled filters, which
    // keeps the list long enough to scroll.
    for (TaskRun &run : work.runs)
        run.status = QStringLiteral("active");
    harness.publish(work, projects);
    auto view = harness.view();
    view->resize(1200, 500);
    view->show();
    // The list has to be laid out before it is scrolled, because a scroll bar limits setValue to
    // its current range.
    QCoreApplication::processEvents();
    QListView *list = view->listView();
    list->verticalScrollBar()->setValue(900);
    QCoreApplication::processEvents();
    const QModelIndex top = list->indexAt(QPoint(1, 1));
    ASSERT_TRUE(top.isValid());
    // The key is remembered instead of the row number, which changes when a row is added above.
    // The offset records how far the top row is cut off.
    const QString key = view->listModel()->row(top.row()).key;
    const int offset = list->visualRect(top).top();

    // A newer run appears at the top of its collection, above the rows in view.
    TaskRun fresh = test::workRun("fresh", "active", "c1", "2025-03-04T00:00:00Z");
    work.runs.prepend(fresh);
    harness.publish(work, projects);
    QCoreApplication::processEvents();
    const int row = view->listModel()->indexOfKey(key);
    ASSERT_GE(row, 0);
    EXPECT_EQ(list->visualRect(view->listModel()->index(row)).top(), offset) << "the same row stays in view";
    // With one more row above, the same place lies further down. A value still at 900 would mean
    // the new run did not land above the view, and the check before this one would prove nothing.
    EXPECT_GT(list->verticalScrollBar()->value(), 900);
}

} // namespace
} // namespace kelm
