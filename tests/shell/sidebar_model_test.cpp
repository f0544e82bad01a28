/*
 * Checks how the sidebar's rows are built and how a list of them turns into the next with small,
 * exact signals instead of a reset. The tests go from the inside out: buildSidebarItems() on a
 * snapshot made by hand, then SidebarModel::apply() on bare lists while a SignalLog records what
 * is sent, then a SidebarView over an application state fed by a fake core. In that last layer a
 * step changes what the core answers or what the state holds, calls refreshRowsNow(), and compares
 * the rows with ones built afresh from the same state. Throughout, a row's key is its identity:
 * the same key in both lists means the row stayed, moved or changed.
 */
#include "main_window_fixture.h"
#include "shell/sidebar_items.h"
#include "shell/sidebar_list_view.h"
#include "shell/sidebar_model.h"
#include "shell/sidebar_view.h"
#include "state/work_overview.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace kelm {
namespace {

using test::FakeReply;
using test::SnapshotJson;
using test::WindowHarness;

// Every signal a model sends, in order, in a form a test can compare.
class SignalLog : public QObject {
public:
    // The log is the context object of each connection, so they end with it and a model that
    // outlives it calls into nothing. Create it after filling the model, or the filling is logged
    // too.
    explicit SignalLog(const QAbstractItemModel &model) {
        connect(&model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &, int first, int last) { add("insert", first, last); });
        connect(&model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex &, int first, int last) { add("remove", first, last); });
        // `to` follows Qt's numbering for moves: the row the moved one lands before, counted while
        // it is still in its old place. Moving row 1 of four to just before row 3 logs "move 1-1
        // to 3", though the row ends up at 2.
        connect(&model, &QAbstractItemModel::rowsMoved, this,
                [this](const QModelIndex &, int first, int last, const QModelIndex &, int to) {
                    entries.append(QStringLiteral("move %1-%2 to %3").arg(first).arg(last).arg(to));
                });
        connect(
            &model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to) { add("change", from.row(), to.row()); });
        // Resets and layout changes are logged so that a model taking either shortcut fails the
        // exact comparisons.
        connect(&model, &QAbstractItemModel::modelReset, this, [this] { entries.append("reset"); });
        connect(&model, &QAbstractItemModel::layoutChanged, this, [this] { entries.append("layout"); });
    }
    // Hands over the entries and leaves the log empty, so each check sees only what was sent since
    // the one before.
    QStringList take() { return std::exchange(entries, {}); }

private:
    void add(const char *what, int first, int last) {
        entries.append(QStringLiteral("%1 %2-%3").arg(QLatin1String(what)).arg(first).arg(last));
    }
    QStringList entries;
};

// Without a title the key serves as one, so two items made from the same key are equal and an
// unchanged row sends no change signal.
SidebarItem item(const QString &key, const QString &title = {}) {
    SidebarItem out;
    out.key = key;
    out.tag = key;
    out.title = title.isEmpty() ? key : title;
    return out;
}

QList<SidebarItem> items(const QStringList &keys) {
    QList<SidebarItem> out;
    for (const QString &key : keys)
        out.append(item(key));
    return out;
}

// Reads the rows back as keys, the form the expected lists are written in.
QStringList keysOf(const SidebarModel &model) {
    QStringList keys;
    for (const SidebarItem &row : model.items())
        keys.append(row.key);
    return keys;
}

TEST(SidebarItems, WorkCountsTakeInStepsThatWaitForTheOwner) {
    // Both runs keep a live claim; only their steps tell that the owner is needed.
    const auto liveRun = [](const QString &id, const QString &collectionId) {
        TaskRun run;
        run.id = id;
        run.collectionId = collectionId;
        run.status = QStringLiteral("active");
        run.claimExpiresAt = QStringLiteral("2024-05-01T13:00:00Z");
        return run;
    };
    // This step is active, so its status alone would not show that the owner is needed; the
    // pending approval does. The other step needs the owner because it failed.
    RunStep awaiting;
    awaiting.id = QStringLiteral("s1");
    awaiting.runId = QStringLiteral("r1");
    awaiting.status = QStringLiteral("active");
    awaiting.approval = StepApproval();
    awaiting.approval->status = QStringLiteral("pending");
    RunStep failed;
    failed.id = QStringLiteral("s2");
    failed.runId = QStringLiteral("r2");
    failed.status = QStringLiteral("failed");
    Snapshot snapshot;
    for (const char *id : {"C1", "C2"}) {
        Collection collection;
        collection.id = QString::fromLatin1(id);
        collection.projectId = QStringLiteral("P1");
        collection.name = QString::fromLatin1(id);
        snapshot.collections.append(collection);
    }
    snapshot.runs = {liveRun("r1", "C1"), liveRun("r2", "C2")};
    snapshot.runSteps = {awaiting, failed};
    // The work summary has its own runs and steps and here holds only the first of the two. That
    // makes the two totals differ: 2 for the project, from the snapshot's own steps, and 1 for all
    // projects, from the summary.
    snapshot.work.runs = {liveRun("r1", "C1")};
    snapshot.work.steps = {awaiting};
    SidebarSource source;
    // The source keeps a pointer, so the snapshot must stay alive until the items are built.
    source.snapshot = &snapshot;
    // The clock is passed in and fixed at 12:00, an hour before the claims expire at 13:00. With
    // the real time both claims would long be over, and the runs would no longer be the live ones
    // this test is about.
    const QList<SidebarItem> items =
        buildSidebarItems(source, QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC));
    // Looking up a missing key gives a default item, so a row that was not built fails its
    // comparison instead of crashing the test.
    QHash<QString, SidebarItem> byKey;
    for (const SidebarItem &item : items)
        byKey.insert(item.key, item);
    EXPECT_EQ(byKey.value("work:C1").title, "C1  1");
    EXPECT_EQ(byKey.value("work:C2").title, "C2  1");
    EXPECT_EQ(byKey.value("work:project").attention, 2);
    EXPECT_EQ(byKey.value("work:all").attention, 1) << "the work summary's own steps";
}

// A row's count is read out as what it counts: runs in Work, members in the organization's Team list.
TEST(SidebarItems, CountsAreReadAsWhatTheyCount) {
    const auto withCount = [](const QString &title, int attention, bool overview) {
        SidebarItem out = item(QStringLiteral("row"), title);
        // The same number is read as runs when the item has an overview and as members when it has
        // none.
        out.attention = attention;
        if (overview)
            out.overview = WorkOverview::All;
        return out;
    };
    SidebarItem collection = item(QStringLiteral("work:C1"), QStringLiteral("Backlog  0"));
    // A collection's work count is read even at zero, while a zero `attention` below is left out.
    // The title already ends in the count ("Backlog  0"), so the spoken name starts from `name`;
    // otherwise the number would be heard twice.
    collection.workAttention = 0;
    collection.name = QStringLiteral("Backlog");
    SidebarItem busy = collection;
    busy.workAttention = 1;
    const std::vector<std::pair<SidebarItem, QString>> cases{
        {collection, QStringLiteral("Backlog, 0 runs need attention")},
        {busy, QStringLiteral("Backlog, 1 run needs attention")},
        {withCount(QStringLiteral("All projects"), 2, true),
         QStringLiteral("All projects, 2 runs need attention")},
        {withCount(QStringLiteral("All projects"), 0, true), QStringLiteral("All projects")},
        {withCount(QStringLiteral("Alpha"), 1, false), QStringLiteral("Alpha, 1 member needs attention")},
        {withCount(QStringLiteral("Alpha"), 3, false), QStringLiteral("Alpha, 3 members need attention")},
        {item(QStringLiteral("collections:C1"), QStringLiteral("Backlog")), QStringLiteral("Backlog")},
    };
    for (const auto &[row, name] : cases)
        EXPECT_EQ(row.accessibleName(), name);
}

// Pins the order of signals as well as their number: removals from the bottom up, then moves, then
// insertions. Removing the later row first keeps the earlier row's number valid.
TEST(SidebarModelDiff, TurnsOneListIntoAnotherWithTheFewestSignals) {
    struct Case {
        const char *name;
        QStringList from;
        QStringList to;
        QStringList signalLog;
    };
    // Row numbers are those at the moment each signal goes out. In the last case a b c d loses b
    // at row 1 and becomes a c d; d then moves from 2 to 0, giving d a c; x is inserted at 2,
    // giving d a x c.
    const std::vector<Case> cases{
        {"nothing changes", {"a", "b", "c"}, {"a", "b", "c"}, {}},
        {"one goes", {"a", "b", "c"}, {"a", "c"}, {"remove 1-1"}},
        {"neighbours go together", {"a", "b", "c", "d"}, {"a", "d"}, {"remove 1-2"}},
        {"two apart go separately, the later first",
         {"a", "b", "c", "d"},
         {"a", "c"},
         {"remove 3-3", "remove 1-1"}},
        {"neighbours come together", {"a", "d"}, {"a", "b", "c", "d"}, {"insert 1-2"}},
        {"one comes first", {"b"}, {"a", "b"}, {"insert 0-0"}},
        {"last moves first", {"a", "b", "c"}, {"c", "a", "b"}, {"move 2-2 to 0"}},
        {"first moves last", {"a", "b", "c"}, {"b", "c", "a"}, {"move 0-0 to 3"}},
        {"two swap", {"a", "b", "c", "d"}, {"a", "c", "b", "d"}, {"move 1-1 to 3"}},
        {"everything goes", {"a", "b"}, {}, {"remove 0-1"}},
        {"from nothing", {}, {"a", "b"}, {"insert 0-1"}},
        {"a move, a removal and an insertion",
         {"a", "b", "c", "d"},
         {"d", "a", "x", "c"},
         {"remove 1-1", "move 2-2 to 0", "insert 2-2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SidebarModel model;
        model.reset(items(c.from));
        // The tester checks the model's own consistency on every signal, and in Fatal mode aborts
        // at the first breach. It is attached after reset() and before apply(), so it watches the
        // whole change.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        SignalLog log(model);
        model.apply(items(c.to));
        EXPECT_EQ(keysOf(model), c.to);
        EXPECT_EQ(log.take(), c.signalLog);
    }
}

TEST(SidebarModelDiff, ChangedContentIsOneSignalPerRunOfNeighbours) {
    SidebarModel model;
    model.reset(items({"a", "b", "c", "d", "e"}));
    SignalLog log(model);
    QList<SidebarItem> next = items({"a", "b", "c", "d", "e"});
    // Rows 1 and 2 change in different fields but lie side by side, so one signal covers both; row
    // 4 is apart from them and gets its own.
    next[1].title = "B";
    next[2].attention = 2;
    next[4].title = "E";
    model.apply(next);
    EXPECT_EQ(log.take(), (QStringList{"change 1-2", "change 4-4"}));
    EXPECT_EQ(model.item(1).title, QStringLiteral("B"));
    EXPECT_EQ(model.index(2).data(SidebarModel::AttentionRole).toInt(), 2);
    EXPECT_EQ(model.rowOfKey("e"), 4);

    // A row that moves and changes is moved, then changed.
    QList<SidebarItem> moved = items({"e", "a", "b", "c", "d"});
    moved[0].title = "E2";
    // items() gives plain rows, so the values set by the first apply() have to be repeated here.
    // Left out, b and c would count as changed back and add a signal; as it is, only e differs, in
    // its title.
    moved[2].title = "B";
    moved[3].attention = 2;
    model.apply(moved);
    EXPECT_EQ(log.take(), (QStringList{"move 4-4 to 0", "change 0-0"}));
    EXPECT_EQ(model.rowOfKey("e"), 0);

    // A row that keeps its key but changes its shape, and with it its height, is replaced: views lay
    // rows out again when rows come and go, not when their content changes.
    QList<SidebarItem> reshaped = model.items();
    reshaped[2].sectionStart = true;
    model.apply(reshaped);
    EXPECT_EQ(log.take(), (QStringList{"remove 2-2", "insert 2-2"}));
    EXPECT_EQ(model.items(), reshaped);
}

// Random lists against each other: the result is always the new list, the model stays consistent, and
// no more rows move than are out of their longest ordered run.
TEST(SidebarModelDiff, AnyListBecomesAnyOther) {
    // A fixed seed gives the same lists on every run, so a failing round can be repeated.
    QRandomGenerator random(20240501);
    // One model serves all the rounds: each starts from the list the last one left, and the first
    // from an empty model.
    SidebarModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    int moves = 0;
    QObject::connect(&model, &QAbstractItemModel::rowsMoved, &model, [&] { ++moves; });
    for (int round = 0; round < 300; ++round) {
        QStringList keys;
        for (int k = 0; k < 24; ++k) {
            // Each key is in with a chance of two in three, so about 16 of the 24 are in a list,
            // and rows come and go between rounds as well as move.
            if (random.bounded(3) != 0)
                keys.append(QString::number(k));
        }
        std::shuffle(keys.begin(), keys.end(), std::mt19937(random.generate()));
        const QStringList before = keysOf(model);
        QStringList kept;
        for (const QString &key : before) {
            if (keys.contains(key))
                kept.append(key);
        }
        // The longest run of kept rows already in their new order, by brute force on positions.
        QList<int> positions;
        for (const QString &key : kept)
            positions.append(int(keys.indexOf(key)));
        // best[i] is the length of the longest rising run that ends at i; the run need not be of
        // neighbours. Going from a b c to c a b, the positions are 1 2 0 and best becomes 1 2 1,
        // so the longest is 2 and only c has to move. With no kept rows it stays 0.
        QList<int> best(positions.size(), 1);
        int longest = 0;
        for (qsizetype i = 0; i < positions.size(); ++i) {
            for (qsizetype j = 0; j < i; ++j) {
                if (positions[j] < positions[i])
                    best[i] = std::max(best[i], best[j] + 1);
            }
            longest = std::max(longest, best[i]);
        }
        // The counter is shared with the connection above and would otherwise carry over from
        // earlier rounds.
        moves = 0;
        model.apply(items(keys));
        ASSERT_EQ(keysOf(model), keys) << "round " << round;
        // Rows in the longest run stay put and each other kept row takes one move signal, even
        // when neighbours move together: a b c d to c d a b counts as 2.
        EXPECT_EQ(moves, kept.size() - longest) << "round " << round;
    }
}

// ----- The sidebar over the application state --------------------------------------------------------

class SidebarModelOverStateTest : public ::testing::Test {
protected:
    // Declared before the view, so it is destroyed after it: the view is built on the harness's
    // model and must go first.
    WindowHarness harness;
    std::unique_ptr<SidebarView> sidebar;

    void SetUp() override {
        sidebar = std::make_unique<SidebarView>(*harness.model);
        sidebar->resize(235, 600);
        // The view is up before the harness starts, so it meets the first state as a change, not
        // ready-made.
        sidebar->show();
        harness.start();
        sidebar->refreshRowsNow();
    }

    AppModel &model() { return *harness.model; }
    SidebarModel &rows() { return *sidebar->rows(); }

    // Serves `snapshot` from now on and applies it as a refresh would.
    void publish(const SnapshotJson &snapshot) {
        // The answer has to be in place before the refresh asks for it, and the refresh finished
        // before the rows are rebuilt from it.
        harness.setSnapshot(snapshot);
        test::await(model().refresh());
        sidebar->refreshRowsNow();
    }

    // The rows must be exactly what building them afresh gives.
    void expectFresh() {
        // Call this after refreshRowsNow(), with nothing changing the state in between. It proves
        // that the updates lead to the builder's result, not that the builder chose the right
        // rows; the checks on single keys cover that.
        EXPECT_EQ(rows().items(),
                  buildSidebarItems(SidebarSource::of(model()), QDateTime::currentDateTimeUtc()));
    }

    // The harness's alpha snapshot with its collections replaced, so that between two publishes
    // only the collections differ.
    static SnapshotJson withCollections(const QList<QJsonObject> &collections) {
        SnapshotJson snapshot = WindowHarness::alpha();
        snapshot.collections = QJsonArray();
        for (const QJsonObject &collection : collections)
            snapshot.collections.append(collection);
        return snapshot;
    }
};

QJsonObject collection(const char *id, const char *name, int position) {
    return test::collectionJson(id, "P1", name, position);
}

TEST_F(SidebarModelOverStateTest, AScriptedRunKeepsTheModelConsistent) {
    QAbstractItemModelTester tester(&rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    expectFresh();

    // These labels share one scope and pile up, so a failure further down prints the earlier ones
    // too; the latest names the step that failed.
    SCOPED_TRACE("add");
    publish(withCollections({collection("C1", "Features", 0), collection("C2", "Bugs", 1),
                             collection("C3", "Ideas", 2), collection("C4", "Later", 3)}));
    expectFresh();
    ASSERT_TRUE(rows().indexOfKey("work:C4").isValid());

    SCOPED_TRACE("rename");
    publish(withCollections({collection("C1", "Features", 0), collection("C2", "Defects", 1),
                             collection("C3", "Ideas", 2), collection("C4", "Later", 3)}));
    expectFresh();

    SCOPED_TRACE("reorder");
    // Later goes from last to first, and the positions of the other three shift by one to make
    // room.
    publish(withCollections({collection("C4", "Later", 0), collection("C1", "Features", 1),
                             collection("C2", "Defects", 2), collection("C3", "Ideas", 3)}));
    expectFresh();

    SCOPED_TRACE("remove");
    // Features is dropped and the others keep their positions, which leaves a gap at 1: positions
    // order the collections and need not be consecutive.
    publish(withCollections(
        {collection("C4", "Later", 0), collection("C2", "Defects", 2), collection("C3", "Ideas", 3)}));
    expectFresh();
    EXPECT_FALSE(rows().indexOfKey("roadmap:C1").isValid());

    SCOPED_TRACE("hide shortcuts");
    // After the removal the order is C4, C2, C3, so index 1 is C2. Only its Work shortcut is
    // hidden. Nothing is published for this: visibility is local state, and refreshing the rows is
    // enough.
    model().setCollectionVisible(false, model().snapshot().collections[1], QStringLiteral("work"));
    model().setWorkOverviewVisible(false, WorkOverview::All);
    sidebar->refreshRowsNow();
    expectFresh();
    EXPECT_FALSE(rows().indexOfKey("work:C2").isValid());
    EXPECT_FALSE(rows().indexOfKey("work:all").isValid());

    SCOPED_TRACE("team members arrive");
    // The reply is set before the change is announced, since the announcement is what makes the
    // state ask for the list.
    harness.core->reply(
        QStringLiteral("team.list"),
        FakeReply::ok(R"({"members":[{"id":"m1","projectId":"P1","name":"Ada","status":"idle",)"
                      R"("credentialId":"k1","instructions":"","repositoryPath":"/src","model":"",)"
                      R"("createdAt":"2025","updatedAt":"2025","networkAccess":false,"revoked":false,)"
                      R"("capabilities":[],"revision":1}]})"));
    harness.core->emitTeamChange();
    ASSERT_TRUE(test::spinUntil([&] {
        // The members arrive some time after the announcement, so the rows are brought up to date
        // on every try until the new one shows.
        sidebar->refreshRowsNow();
        return rows().indexOfKey("team:m1").isValid();
    }));
    expectFresh();
    // The team section comes in at the very top, so every row already there shifts down.
    EXPECT_EQ(rows().item(0).key, QStringLiteral("header:team"));

    SCOPED_TRACE("switch project");
    SnapshotJson beta;
    beta.projectId = QStringLiteral("P2");
    beta.projects = WindowHarness::alpha().projects;
    beta.collections = {test::collectionJson("D1", "P2", "Design", 0)};
    harness.setSnapshot(beta); // answered when released
    // Held before the switch, so that the project stays in its loading state long enough to check
    // the rows shown meanwhile.
    harness.core->hold(QStringLiteral("system.snapshot"));
    model().switchProject(QStringLiteral("P2"));
    ASSERT_TRUE(test::spinUntil([&] { return model().projectLoading(); }));
    sidebar->refreshRowsNow();
    expectFresh();
    EXPECT_TRUE(rows().indexOfKey("loading").isValid());
    EXPECT_FALSE(rows().indexOfKey("knowledge").isValid());
    // Holding is turned off before the queue is emptied, so a request made while it empties is not
    // held in its turn. The loop runs until nothing is left to release.
    harness.core->hold(QStringLiteral("system.snapshot"), false);
    while (harness.core->releaseNext()) {
    }
    ASSERT_TRUE(test::spinUntil([&] { return !model().projectLoading(); }));
    sidebar->refreshRowsNow();
    expectFresh();
    EXPECT_TRUE(rows().indexOfKey("roadmap:D1").isValid());
    EXPECT_FALSE(rows().indexOfKey("loading").isValid());

    SCOPED_TRACE("organization and back");
    model().showOrganization();
    ASSERT_TRUE(test::spinUntil([&] { return model().organizationMode(); }));
    sidebar->refreshRowsNow();
    expectFresh();
    EXPECT_TRUE(rows().indexOfKey("orgTeam:all").isValid()) << "the organization's rows";
    model().switchProject(QStringLiteral("P2"));
    // Waits only until organization mode is over. The project may still be loading then, and the
    // check holds either way, since it compares with whatever the state is at that moment.
    ASSERT_TRUE(test::spinUntil([&] { return !model().organizationMode(); }));
    sidebar->refreshRowsNow();
    expectFresh();
}

TEST_F(SidebarModelOverStateTest, ARenameChangesItsRowsAndAReorderMovesThem) {
    SignalLog log(rows());
    const QList<SidebarItem> before = rows().items();

    // The harness already started with this snapshot, so a full refresh passes through and every
    // row compares equal.
    publish(WindowHarness::alpha());
    EXPECT_EQ(log.take(), QStringList()) << "a snapshot that changes nothing sends nothing";

    // Bugs shows in all three sections: each of its rows changes, alone.
    publish(withCollections(
        {collection("C1", "Features", 0), collection("C2", "Defects", 1), collection("C3", "Ideas", 2)}));
    // Read after the rename, but equal to the rows in the signals, because a rename moves nothing.
    const int inCollections = rows().rowOfKey("collections:C2");
    const int inRoadmap = rows().rowOfKey("roadmap:C2");
    const int inWork = rows().rowOfKey("work:C2");
    // Both %1 markers are filled by the one arg() call, giving for example "change 4-4". The three
    // signals come from the top of the list down, and the rows between the sections keep them from
    // merging.
    EXPECT_EQ(log.take(), (QStringList{QStringLiteral("change %1-%1").arg(inCollections),
                                       QStringLiteral("change %1-%1").arg(inRoadmap),
                                       QStringLiteral("change %1-%1").arg(inWork)}));
    // A work row carries its count in the title, so the rename must rebuild the title and not just
    // swap the name.
    EXPECT_EQ(rows().item(inWork).title, QStringLiteral("Defects  0"));

    // Ideas moves to the top: one move in each section, nothing else.
    publish(withCollections(
        {collection("C3", "Ideas", 0), collection("C1", "Features", 1), collection("C2", "Defects", 2)}));
    auto moved = [&](const char *section) {
        const int first = rows().rowOfKey(QStringLiteral("%1:C3").arg(QLatin1String(section)));
        // Ideas now stands at `first` and came from two rows below, under Features and Bugs. If a
        // section's collections began at row 5, the signal would be "move 7-7 to 5". A move inside
        // one section shifts no row of another, so row numbers read afterwards fit all three
        // signals.
        return QStringLiteral("move %1-%1 to %2").arg(first + 2).arg(first);
    };
    EXPECT_EQ(log.take(), (QStringList{moved("collections"), moved("roadmap"), moved("work")}));
    EXPECT_EQ(rows().items().size(), before.size());
}

} // namespace
} // namespace kelm
