// The storage window's item model: rows kept in the list they came from, updated row by row as lists and
// filters change, and texts made when a row is drawn that follow the list they belong to.
#include "storage_json.h"

#include "model/worktree_storage.h"
#include "storage/storage_list_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace kelm {
namespace {

using namespace kelm::test;

using Snapshot = std::shared_ptr<const WorktreeStorageSnapshot>;

// Each call decodes a new snapshot, even from equal JSON, so a test can tell by address which list
// a row comes from.
Snapshot snapshotOf(const QJsonArray &worktrees, const QJsonObject &policy = storagePolicyJson()) {
    return std::make_shared<const WorktreeStorageSnapshot>(
        decodeRecord<WorktreeStorageSnapshot>(storageBytes(storageListJson(worktrees, policy))));
}

QJsonArray worktreesOf(const QStringList &ids) {
    QJsonArray worktrees;
    for (const QString &id : ids)
        worktrees.append(storedWorktreeJson(id));
    return worktrees;
}

// Lists the index of each worktree in order, which is what setRows gets when no filter hides
// anything.
QList<qsizetype> everyRow(const Snapshot &snapshot) {
    QList<qsizetype> listed;
    for (qsizetype i = 0; i < snapshot->worktrees.size(); ++i)
        listed.append(i);
    return listed;
}

// Reads the ids through data() and a role, as a view would, so it checks what the model shows and
// not what it was given.
QStringList shownIds(const StorageListModel &model) {
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids.append(model.data(model.index(row), StorageListModel::IdRole).toString());
    return ids;
}

// Counts signals from the moment it is built, so it has to be created after the setRows call that
// prepares the model; otherwise the first fill would be counted too.
struct Signals {
    explicit Signals(StorageListModel &model)
        : inserted(&model, &QAbstractItemModel::rowsInserted)
        , removed(&model, &QAbstractItemModel::rowsRemoved)
        , changed(&model, &QAbstractItemModel::dataChanged)
        , reset(&model, &QAbstractItemModel::modelReset) {}

    // Reads only the top-left index of each dataChanged signal. The expected lists therefore hold
    // one entry per signal, and a signal covering several rows would show up as its first row
    // alone.
    QList<int> changedRows() const {
        QList<int> rows;
        for (const QList<QVariant> &arguments : changed)
            rows.append(arguments.at(0).toModelIndex().row());
        return rows;
    }

    QSignalSpy inserted;
    QSignalSpy removed;
    QSignalSpy changed;
    QSignalSpy reset;
};

TEST(StorageListModel, ANewListChangesOnlyTheRowsThatDifferAndResetsOnlyWhenReordered) {
    // The inserted and removed numbers count signals, not rows. Each next list is compared with
    // c1, c2, c3: replacing c2 by c2b gives one insertion and one removal, while moving c3 to the
    // front, sharing no id or emptying the list gives a single reset and no row signals.
    struct Case {
        const char *name;
        QJsonArray next;
        qsizetype inserted;
        qsizetype removed;
        QList<int> changed;
        bool reset;
    } cases[] = {
        {"same rows", worktreesOf({"c1", "c2", "c3"}), 0, 0, {}, false},
        {"one inserted, one removed", worktreesOf({"c1", "c2b", "c3"}), 1, 1, {}, false},
        {"a title changed",
         QJsonArray{storedWorktreeJson("c1"), withField(storedWorktreeJson("c2"), "title", "Renamed"),
                    storedWorktreeJson("c3")},
         0,
         0,
         {1},
         false},
        {"kept and measured",
         QJsonArray{withField(storedWorktreeJson("c1"), "kept", true), storedWorktreeJson("c2"),
                    withField(storedWorktreeJson("c3"), "checkoutBytes", 5000)},
         0,
         0,
         {0, 2},
         false},
        {"reordered", worktreesOf({"c3", "c1", "c2"}), 0, 0, {}, true},
        {"nothing in common", worktreesOf({"c7", "c8"}), 0, 0, {}, true},
        {"emptied", QJsonArray{}, 0, 0, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StorageListModel model;
        // The tester listens to the model's signals and aborts on the first inconsistency, such as
        // a row count that does not fit an announced insertion. Declared after the model, it is
        // destroyed before it.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        const Snapshot first = snapshotOf(worktreesOf({"c1", "c2", "c3"}));
        model.setRows(first, everyRow(first), {});
        const Signals seen(model);
        const Snapshot next = snapshotOf(c.next);
        model.setRows(next, everyRow(next), {});
        EXPECT_EQ(seen.inserted.size(), c.inserted);
        EXPECT_EQ(seen.removed.size(), c.removed);
        EXPECT_EQ(seen.changedRows(), c.changed);
        EXPECT_EQ(seen.reset.size(), c.reset ? 1 : 0);
        QStringList ids;
        for (const StoredWorktree &worktree : next->worktrees)
            ids.append(worktree.id);
        EXPECT_EQ(shownIds(model), ids);
        // Comparing addresses catches a row still pointing into the first list, which equal
        // contents would hide, as in the "same rows" case where no signal is sent at all.
        for (int row = 0; row < model.rowCount(); ++row)
            EXPECT_EQ(&model.worktree(row), &next->worktrees.at(row)) << "rows come from the newest list";
    }
}

TEST(StorageListModel, AFilterOrSelectionChangeOverTheSameListMovesRowsInPlace) {
    StorageListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const Snapshot snapshot = snapshotOf(worktreesOf({"c1", "c2", "c3", "c4"}));
    // The numbers are indexes into the snapshot's worktrees, so this shows c1 and c3.
    model.setRows(snapshot, {0, 2}, {});
    {
        const Signals seen(model);
        model.setRows(snapshot, {0, 1, 2, 3}, {});
        // c2 goes in between c1 and c3, and c4 after c3. The two places are not adjacent, hence
        // two insertions.
        EXPECT_EQ(seen.inserted.size(), 2);
        EXPECT_EQ(seen.removed.size(), 0);
        EXPECT_EQ(seen.reset.size(), 0);
        EXPECT_EQ(shownIds(model), QStringList({"c1", "c2", "c3", "c4"}));
    }
    {
        // A view redrawing the changed row at once sees it selected.
        const Signals seen(model);
        // Filled inside the signal handler, since reading the role after setRows returns could not
        // show whether the selection was already in place when the signal went out.
        QList<bool> selectedWhenChanged;
        const QMetaObject::Connection reading =
            QObject::connect(&model, &QAbstractItemModel::dataChanged, [&](const QModelIndex &index) {
                selectedWhenChanged.append(index.data(StorageListModel::SelectedRole).toBool());
            });
        // c1 leaves and c3 becomes selected in the same call. Once c1 is gone, c3 sits at row 1,
        // the row the change is expected to name.
        model.setRows(snapshot, {1, 2, 3}, {QStringLiteral("c3")});
        // The handler refers to a local of this block while the model lives on, so the connection
        // has to end before the block does.
        QObject::disconnect(reading);
        EXPECT_EQ(seen.removed.size(), 1);
        EXPECT_EQ(seen.changedRows(), QList<int>({1}));
        EXPECT_EQ(selectedWhenChanged, QList<bool>({true}));
        EXPECT_EQ(shownIds(model), QStringList({"c2", "c3", "c4"}));
    }
}

TEST(StorageListModel, TheProjectLineFollowsTheNewestListAndOldListsAreLetGo) {
    StorageListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    Snapshot first = snapshotOf(worktreesOf({"c1", "c2"}));
    // Watches the first list without keeping it alive.
    const std::weak_ptr<const WorktreeStorageSnapshot> firstAlive = first;
    model.setRows(first, everyRow(first), {});
    // Drops the test's own reference. From here the model is what keeps the first list alive, and
    // the subtitle read next still needs it.
    first.reset();
    EXPECT_EQ(model.data(model.index(0), StorageListModel::SubtitleRole).toString(),
              QString::fromUtf8("Website · Ada"));

    // The project is renamed in the next list: the row shown changes although the row itself did not.
    QJsonObject list = storageListJson(worktreesOf({"c1", "c2"}));
    // Replaces the whole projects array, so p2 is gone as well; both worktrees belong to p1 and
    // are not affected by that.
    list.insert("projects", QJsonArray{QJsonObject{{"id", "p1"}, {"name", "Web"}}});
    const Snapshot renamed = std::make_shared<const WorktreeStorageSnapshot>(
        decodeRecord<WorktreeStorageSnapshot>(storageBytes(list)));
    const Signals seen(model);
    model.setRows(renamed, everyRow(renamed), {});
    // The worktree records are equal in both lists, so comparing the records alone would miss
    // this. Both rows belong to p1, whose name is part of their subtitle, and both have to be
    // redrawn.
    EXPECT_EQ(seen.changedRows(), QList<int>({0, 1}));
    EXPECT_EQ(model.data(model.index(0), StorageListModel::SubtitleRole).toString(),
              QString::fromUtf8("Web · Ada"));
    EXPECT_TRUE(firstAlive.expired()) << "the model keeps only the list it shows";

    // A null snapshot is accepted together with an empty row list and leaves the model with no
    // rows.
    model.setRows(nullptr, {}, {});
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
} // namespace kelm
