// The widget-free rules of the trash, the removal of a collection and the entry history.
#include "model/activity_history.h"
#include "model/collection_removal.h"
#include "model/trash_roots.h"

#include <gtest/gtest.h>

using namespace kelm;

namespace {

// Being trashed and having a batch are set separately, so a case can build a trashed entry without
// a batch. All trashed entries share one time, so it cannot influence which roots are chosen.
Entry entry(const QString &id, std::optional<QString> parent, bool trashed, std::optional<QString> batch) {
    Entry result;
    result.id = id;
    result.collectionId = QStringLiteral("C1");
    result.parentId = std::move(parent);
    result.title = id;
    if (trashed)
        result.deletedAt = QStringLiteral("2024-05-01T10:00:00Z");
    result.trashBatch = std::move(batch);
    return result;
}

// The order is kept, so the expected lists also fix the order of the roots.
QStringList ids(const QList<Entry> &entries) {
    QStringList result;
    for (const Entry &item : entries)
        result.append(item.id);
    return result;
}

// A trashed entry is a root unless its direct parent is in the list, trashed and of the same
// batch. Having no batch counts as a batch of its own here. In a cycle within one batch every
// entry has such a parent, so no root would remain; the cycle's earliest entry in the list then
// stands for it.
TEST(TrashRootsTest, EachBatchShowsOnceByItsTopmostEntry) {
    // In the branch case C comes first in the list but only hangs below X, so Y, the earlier of
    // the two entries in the cycle, is the root. In the chain case T leads to U and U to V, while
    // V and W point at each other: T and U are covered by their parents, and V precedes W. A live
    // entry in between breaks the link, so C below M is listed although P shares its batch.
    const struct {
        const char *name;
        QList<Entry> entries;
        QStringList roots;
    } cases[] = {
        {"empty", {}, {}},
        {"live entries are not listed", {entry("A", {}, false, {}), entry("B", "A", false, {})}, {}},
        {"parent and child of one batch: the parent",
         {entry("P", {}, true, "b1"), entry("C", "P", true, "b1"), entry("G", "C", true, "b1")},
         {"P"}},
        {"child first, parent later: two rows",
         {entry("C", "P", true, "b1"), entry("P", {}, true, "b2")},
         {"C", "P"}},
        {"a live parent leaves the child a root",
         {entry("P", {}, false, {}), entry("C", "P", true, "b1")},
         {"C"}},
        {"two without a batch count as one", {entry("P", {}, true, {}), entry("C", "P", true, {})}, {"P"}},
        {"a batch against none differs", {entry("P", {}, true, {}), entry("C", "P", true, "b1")}, {"P", "C"}},
        {"a parent outside the snapshot", {entry("C", "gone", true, "b1")}, {"C"}},
        {"only the direct parent counts",
         {entry("P", {}, true, "b1"), entry("M", "P", false, {}), entry("C", "M", true, "b1")},
         {"P", "C"}},
        {"snapshot order is kept", {entry("Z", {}, true, "z"), entry("A", {}, true, "a")}, {"Z", "A"}},
        {"a trashed cycle of one batch lists its first entry once and does not hang",
         {entry("X", "Y", true, "b"), entry("Y", "X", true, "b")},
         {"X"}},
        {"an entry that is its own parent", {entry("S", "S", true, "b")}, {"S"}},
        {"a cycle with a branch below it, listed by the cycle's earliest entry",
         {entry("C", "X", true, "b"), entry("Y", "X", true, "b"), entry("X", "Y", true, "b")},
         {"Y"}},
        {"a chain leading into a cycle lists the cycle once",
         {entry("T", "U", true, "b"), entry("U", "V", true, "b"), entry("V", "W", true, "b"),
          entry("W", "V", true, "b")},
         {"V"}},
        {"a cycle across two batches: each entry is its own root",
         {entry("X", "Y", true, "b1"), entry("Y", "X", true, "b2")},
         {"X", "Y"}},
        {"a second record of an id in a cycle is not listed again",
         {entry("X", "Y", true, "b"), entry("Y", "X", true, "b"), entry("X", "Y", true, "b")},
         {"X"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ids(trashRoots(c.entries)), c.roots) << c.name;
}

// No entry id is set, as the removal cases differ only in the run's collection and status.
TaskRun run(const QString &collection, const QString &status) {
    TaskRun result;
    result.id = collection + status;
    result.collectionId = collection;
    result.status = status;
    return result;
}

// The targets are collection ids, and an intake may name several of them.
Occurrence occurrence(const QString &status, QList<QString> targets) {
    Occurrence result;
    result.status = status;
    result.targets = std::move(targets);
    return result;
}

// The fixed revision 4 is the expectedRevision that the request parameters must carry further
// down.
Collection collection(const QString &id) {
    Collection result;
    result.id = id;
    result.name = id;
    result.revision = 4;
    return result;
}

// C1 is the collection being removed in each case. A move needs a destination that is in the list
// and is not C1 itself. Unfinished runs of C1 block the trash but not a move, whereas an active
// intake that has C1 among its targets blocks both. A request being saved blocks removal even when
// the choice is otherwise valid.
TEST(CollectionRemovalTest, CanRemoveMatrix) {
    const QList<Collection> two{collection("C1"), collection("C2")};
    const QList<Collection> alone{collection("C1")};
    const struct {
        const char *name;
        QList<Collection> collections;
        QList<TaskRun> runs;
        QList<Occurrence> occurrences;
        bool saving;
        QString disposition;
        QString target;
        bool canRemove;
    } cases[] = {
        {"move to another collection", two, {}, {}, false, "move", "C2", true},
        {"move with no destination chosen", two, {}, {}, false, "move", "", false},
        {"move to itself", two, {}, {}, false, "move", "C1", false},
        {"move to a collection that is gone", alone, {}, {}, false, "move", "C2", false},
        {"trash with nothing running", alone, {}, {}, false, "trash", "", true},
        {"unfinished work blocks the trash", two, {run("C1", "active")}, {}, false, "trash", "", false},
        {"unfinished work does not block a move", two, {run("C1", "waiting")}, {}, false, "move", "C2", true},
        {"finished runs block nothing",
         two,
         {run("C1", "completed"), run("C1", "cancelled")},
         {},
         false,
         "trash",
         "",
         true},
        {"another collection's run blocks nothing", two, {run("C2", "active")}, {}, false, "trash", "", true},
        {"an active intake blocks a move",
         two,
         {},
         {occurrence("active", {"C3", "C1"})},
         false,
         "move",
         "C2",
         false},
        {"an active intake blocks the trash",
         two,
         {},
         {occurrence("active", {"C1"})},
         false,
         "trash",
         "",
         false},
        {"a finished intake blocks nothing",
         two,
         {},
         {occurrence("ready", {"C1"})},
         false,
         "trash",
         "",
         true},
        {"an intake of other collections blocks nothing",
         two,
         {},
         {occurrence("active", {"C2"})},
         false,
         "trash",
         "",
         true},
        {"nothing while a request runs", two, {}, {}, true, "move", "C2", false},
        {"any other disposition counts as trash",
         two,
         {run("C1", "blocked")},
         {},
         false,
         "archive",
         "",
         false},
    };
    for (const auto &c : cases) {
        // The entries are left empty because none of these cases turns on them. The saving state
        // and the choices are passed to canRemove instead of being stored, so one removal can be
        // asked again as they change.
        const CollectionRemoval removal =
            CollectionRemoval::of("C1", c.collections, {}, c.runs, c.occurrences);
        EXPECT_EQ(removal.canRemove(c.saving, c.disposition, c.target), c.canRemove) << c.name;
    }
}

TEST(CollectionRemovalTest, CountsLiveEntriesAndOffersTheOtherCollectionsInOrder) {
    // A and its child B are the two live entries of C1. T is trashed and E belongs to C2, so
    // counting either would give 3.
    QList<Entry> entries{entry("A", {}, false, {}), entry("B", "A", false, {}), entry("T", {}, true, "b")};
    Entry elsewhere = entry("E", {}, false, {});
    elsewhere.collectionId = QStringLiteral("C2");
    entries.append(elsewhere);
    const CollectionRemoval removal =
        CollectionRemoval::of("C1", {collection("C3"), collection("C1"), collection("C2")}, entries, {}, {});
    // Nested entries count one by one, not per branch.
    EXPECT_EQ(removal.liveEntryCount, 2);
    // Both elements are indexed next, so the size has to hold. C3 comes before C2 as in the list
    // passed in, which shows that the destinations are not sorted by id.
    ASSERT_EQ(removal.destinations.size(), 2);
    EXPECT_EQ(removal.destinations[0].id, "C3");
    EXPECT_EQ(removal.destinations[1].id, "C2");
}

TEST(CollectionRemovalTest, TheDestinationGoesOnlyWithAMove) {
    // The second call passes C2 as well, so a destination left over from an earlier choice must
    // not reach a trash request. QJsonObject compares by content, so the order of the keys does
    // not matter.
    const Collection removed = collection("C1");
    EXPECT_EQ(
        collectionRemoveParams(removed, "move", "C2"),
        (QJsonObject{
            {"id", "C1"}, {"expectedRevision", 4}, {"disposition", "move"}, {"targetCollectionId", "C2"}}));
    EXPECT_EQ(collectionRemoveParams(removed, "trash", "C2"),
              (QJsonObject{{"id", "C1"}, {"expectedRevision", 4}, {"disposition", "trash"}}));
}

// The kind is the same for each record, leaving the entity as what the history selects by and the
// id and time as possible but unwanted sort keys.
Activity record(qint64 id, const QString &entity, const QString &createdAt = "2024-05-01T10:00:00Z") {
    Activity result;
    result.id = id;
    result.entityId = entity;
    result.kind = QStringLiteral("entry.updated");
    result.createdAt = createdAt;
    return result;
}

TEST(ActivityHistoryTest, RowsOfTheGivenEntitiesInSnapshotOrder) {
    // The ids arrive as 3, 9, 1, 5 and dropping B's 9 leaves 3, 1, 5. Sorting by id would give 1,
    // 3, 5, and by time 5, 3, 1 or the reverse, so the expected order can come only from the list
    // itself.
    const QList<Activity> activity{record(3, "A", "2024-05-03T00:00:00Z"), record(9, "B"),
                                   record(1, "A", "2024-05-09T00:00:00Z"), record(5, "C")};
    QList<qint64> shown;
    for (const Activity &row : activityHistory(activity, {"A", "C"}))
        shown.append(row.id);
    EXPECT_EQ(shown, (QList<qint64>{3, 1, 5})) << "not sorted by time or id";
    EXPECT_TRUE(activityHistory(activity, {"nobody"}).isEmpty());
    EXPECT_TRUE(activityHistory({}, {"A"}).isEmpty());
}

// Each dot becomes a middle dot with a space on both sides, not just the first one, as the kind
// with three parts shows. A kind without a dot is returned unchanged, and an empty one stays
// empty.
TEST(ActivityHistoryTest, KindLabels) {
    EXPECT_EQ(activityKindLabel("created"), "created");
    EXPECT_EQ(activityKindLabel("entry.updated"), QStringLiteral("entry \u00B7 updated"));
    EXPECT_EQ(activityKindLabel("entry.batch.move"), QStringLiteral("entry \u00B7 batch \u00B7 move"));
    EXPECT_EQ(activityKindLabel(""), "");
}

} // namespace
