// The outline projection is computed once for each snapshot and queue, and which collections it changed.
#include "bare_state_fixture.h"

#include "../outline/outline_entries.h"
#include "state/outline_queue.h"

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;

namespace {

// Only collection, id and position vary; each entry has no parent and sits in the backlog.
// Position defaults to 0, so entries made without one tie, and their place in the list is what
// tells them apart.
Entry queuedEntry(const QString &collection, const QString &id, double position = 0) {
    return outlineEntry(id, std::nullopt, position, QStringLiteral("backlog"), collection);
}

Snapshot withEntries(QList<Entry> entries) {
    Snapshot snapshot = SnapshotStore::emptySnapshot();
    snapshot.entries = std::move(entries);
    return snapshot;
}

// The id fills the first two fields and the last is the new title, so rename("A", "Ay") makes
// entry A show as Ay once projected.
OutlineChange rename(const QString &id, const QString &to) {
    return OutlineChange::make(OutlineChange::Rename{id, id, to});
}

class OutlineQueueTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse: defaults needs the folder's path,
    // and the store takes both the core and the defaults, so the store has to stay last.
    std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>();
    QTemporaryDir folder;
    Defaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    SnapshotStore store{core, defaults, BareState::quietTimings()};
};

TEST_F(OutlineQueueTest, ProjectionIsRecomputedOnlyWhenAnInputMoved) {
    const struct {
        const char *name;
        std::function<void(SnapshotStore &, OutlineQueue &)> act;
        // True when the action must cost exactly one new projection, however many reads follow it.
        bool recomputed;
    } cases[] = {
        {"nothing", [](SnapshotStore &, OutlineQueue &) {}, false},
        {"snapshot replaced",
         [](SnapshotStore &s, OutlineQueue &) { s.setSnapshot(withEntries({queuedEntry("c1", "A")})); },
         true},
        {"entries written",
         [](SnapshotStore &s, OutlineQueue &) {
             s.replaceEntries({queuedEntry("c1", "A"), queuedEntry("c1", "C")});
         },
         true},
        {"change appended", [](SnapshotStore &, OutlineQueue &q) { q.append(rename("B", "Bee")); }, true},
        {"head written", [](SnapshotStore &, OutlineQueue &q) { q.removeHead(q.changes().first().id); },
         true},
        {"another id is not the head",
         [](SnapshotStore &, OutlineQueue &q) { q.removeHead(QUuid::createUuid()); }, false},
        {"queue cleared", [](SnapshotStore &, OutlineQueue &q) { q.clear(); }, true},
        {"local write noted", [](SnapshotStore &s, OutlineQueue &) { s.noteLocalWrite(); }, false},
        {"project selected",
         [](SnapshotStore &s, OutlineQueue &) { s.setSelectedProjectID(QStringLiteral("p2")); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The store is shared by all the cases, so its entries are put back before each one; the
        // queue is new each time.
        store.setSnapshot(withEntries({queuedEntry("c1", "A"), queuedEntry("c1", "B")}));
        OutlineQueue queue(store);
        // One change has to be queued already, because the "head written" case takes the id of the
        // first change.
        queue.append(rename("A", "Ay"));
        (void)queue.projected();
        // Taken after a first read, so that the projection made for that read is not counted
        // against the case.
        const int before = queue.projections();

        c.act(store, queue);
        // Both reads are bound by reference so that their addresses can be compared; a copy would
        // defeat the check below.
        const QList<Entry> &first = queue.projected();
        const QList<Entry> &second = queue.projected();
        EXPECT_EQ(&first, &second) << "one list, by reference";
        // With "change appended" the first read recomputes and the second reuses the result, so
        // the count rises by 1, not 2. An action that moves no input leaves it at 0.
        EXPECT_EQ(queue.projections() - before, c.recomputed ? 1 : 0);
        // The expected value is projected afresh from the queue and the snapshot as they now
        // stand, so a cached list that missed an input shows up here.
        EXPECT_EQ(group(first), group(OutlineChange::project(queue.changes(), store.snapshot().entries)));
        QStringList titles;
        for (const Entry &entry : first)
            titles.append(entry.title);
        QStringList expected;
        for (const Entry &entry : OutlineChange::project(queue.changes(), store.snapshot().entries))
            expected.append(entry.title);
        EXPECT_EQ(titles, expected) << "never a stale projection";
    }
}

TEST(ChangedCollectionsTest, NamesOnlyTheCollectionsWhoseEntriesDiffer) {
    // The two collections alternate: indices 0 and 2 are c1, 1 and 3 are c2. The edits below rely
    // on these indices.
    const QList<Entry> base{queuedEntry("c1", "A", 0), queuedEntry("c2", "X", 0), queuedEntry("c1", "B", 1),
                            queuedEntry("c2", "Y", 1)};
    const struct {
        const char *name;
        std::function<void(QList<Entry> &)> change;
        // Expected in the order c1, c2, even when the moved entry makes c2 come first in the
        // changed list. List order counts only within a collection: swapping A and B reports c1,
        // while swapping X and B leaves A, B and X, Y in order and reports nothing.
        QStringList changed;
    } cases[] = {
        {"an equal copy", [](QList<Entry> &) {}, {}},
        {"a title in c1", [](QList<Entry> &e) { e[2].title = QStringLiteral("Bee"); }, {"c1"}},
        {"a position in c2", [](QList<Entry> &e) { e[3].position = 5; }, {"c2"}},
        {"a trash mark in c2", [](QList<Entry> &e) { e[1].deletedAt = QStringLiteral("pending"); }, {"c2"}},
        {"an entry added to c2 in the middle",
         [](QList<Entry> &e) { e.insert(1, queuedEntry("c2", "Z", 2)); },
         {"c2"}},
        {"an entry of c1 removed", [](QList<Entry> &e) { e.removeAt(0); }, {"c1"}},
        {"c1's entries swapped", [](QList<Entry> &e) { std::swap(e[0], e[2]); }, {"c1"}},
        {"c1 and c2 interleaved differently", [](QList<Entry> &e) { std::swap(e[1], e[2]); }, {}},
        {"an entry moved from c1 to c2",
         [](QList<Entry> &e) { e[0].collectionId = QStringLiteral("c2"); },
         {"c1", "c2"}},
        {"a new collection", [](QList<Entry> &e) { e.append(queuedEntry("c3", "N")); }, {"c3"}},
        {"an entry added to c1 at the end and a title in c2 before it",
         [](QList<Entry> &e) {
             e[1].title = QStringLiteral("Ex");
             // c2 differs at index 1, well before c1 grows at the end, yet c1 is still named
             // first.
             e.append(queuedEntry("c1", "C", 2));
         },
         {"c1", "c2"}},
        {"an entry of c2 removed in the middle and c2's last title changed",
         [](QList<Entry> &e) {
             // Removing X leaves A, B, Y, so last() is then Y, the one c2 entry left. c2 differs
             // in both length and content but is named once.
             e.removeAt(1);
             e.last().title = QStringLiteral("Why");
         },
         {"c2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QList<Entry> after = base;
        c.change(after);
        EXPECT_EQ(changedCollections(base, after), c.changed);
        // The comparison is symmetric: an added entry seen backwards is a removed one, and the
        // same collections are named in the same order.
        EXPECT_EQ(changedCollections(after, base), c.changed) << "and back";
    }
}

// Each row alters one field of one entry, so a comparison that skips that field fails under its
// name. A field added to Entry needs a row here. The last row keeps the title's length, so
// comparing sizes alone is not enough.
TEST(ChangedCollectionsTest, EveryFieldOfAnEntryCounts) {
    const struct {
        const char *field;
        std::function<void(Entry &)> change;
    } cases[] = {
        {"milestone", [](Entry &e) { e.milestone = 1; }},
        {"targetDate", [](Entry &e) { e.targetDate = QStringLiteral("2025-06-02"); }},
        {"id", [](Entry &e) { e.id = QStringLiteral("Other"); }},
        {"parentId", [](Entry &e) { e.parentId = QStringLiteral("P"); }},
        {"position", [](Entry &e) { e.position = 0.5; }},
        {"title", [](Entry &e) { e.title = QStringLiteral("Other"); }},
        {"notes", [](Entry &e) { e.notes = QStringLiteral("Noted"); }},
        {"origin", [](Entry &e) { e.origin = QStringLiteral("agent"); }},
        {"creatorId", [](Entry &e) { e.creatorId = QStringLiteral("someone"); }},
        {"suggestion", [](Entry &e) { e.suggestion = QStringLiteral("pending"); }},
        {"placement", [](Entry &e) { e.placement = QStringLiteral("roadmap"); }},
        {"isTask", [](Entry &e) { e.isTask = true; }},
        {"revision", [](Entry &e) { e.revision = 2; }},
        {"createdAt", [](Entry &e) { e.createdAt = QStringLiteral("2025-01-01T00:00:00Z"); }},
        {"updatedAt", [](Entry &e) { e.updatedAt = QStringLiteral("2025-01-01T00:00:00Z"); }},
        {"deletedAt", [](Entry &e) { e.deletedAt = QStringLiteral("2025-01-01T00:00:00Z"); }},
        {"trashBatch", [](Entry &e) { e.trashBatch = QStringLiteral("batch"); }},
        {"externalRef", [](Entry &e) { e.externalRef = QStringLiteral("ref"); }},
        {"a title of equal length", [](Entry &e) { e.title[0] = QLatin1Char('b'); }},
    };
    const QList<Entry> before{queuedEntry("c1", "A"), queuedEntry("c2", "X")};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        QList<Entry> after = before;
        // Non-const indexing detaches the copy, so before keeps its old value. Only the c1 entry
        // is touched, and c2 must stay out of the result.
        c.change(after[0]);
        EXPECT_EQ(changedCollections(before, after), QStringList{"c1"});
    }
}

TEST_F(OutlineQueueTest, ChangedCollectionsAreReportedOnceAgainstTheLastReport) {
    store.setSnapshot(withEntries({queuedEntry("c1", "A"), queuedEntry("c2", "X")}));
    OutlineQueue queue(store);
    EXPECT_EQ(queue.takeChangedCollections(), QStringList{}) << "nothing since construction";

    queue.append(rename("A", "Ay"));
    (void)queue.projected(); // a reader in between does not hide the change
    // The comparison is with the last report, not with the last projection, so the read above does
    // not use the change up. Taking the report moves the baseline, which is why the next call is
    // empty.
    EXPECT_EQ(queue.takeChangedCollections(), QStringList{"c1"});
    EXPECT_EQ(queue.takeChangedCollections(), QStringList{});

    Snapshot next = withEntries({queuedEntry("c1", "A"), queuedEntry("c2", "X")});
    next.entries[1].notes = QStringLiteral("Noted");
    // The new snapshot still has A under its old title, but the queued rename is applied over it,
    // so c1 projects as before and only the note in c2 differs.
    store.setSnapshot(next);
    EXPECT_EQ(queue.takeChangedCollections(), QStringList{"c2"}) << "c1 still shows its pending rename";

    store.setSnapshot(next);
    EXPECT_EQ(queue.takeChangedCollections(), QStringList{}) << "an equal snapshot changes nothing";
}

TEST_F(OutlineQueueTest, RenamesTellWhichEntriesChangedInPlace) {
    store.setSnapshot(withEntries({queuedEntry("c1", "A"), queuedEntry("c1", "B"), queuedEntry("c2", "X")}));
    OutlineQueue queue(store);
    // The comma operator makes the read happen first, so the generation belongs to a projection
    // that is up to date.
    const quint64 start = (queue.projected(), queue.generation());
    // An empty list means nothing changed; nullopt, used further down, means the difference cannot
    // be told as edits in place.
    EXPECT_EQ(queue.changedInPlaceSince(start), QList<qsizetype>{}) << "nothing since";

    queue.append(rename("B", "Bee"));
    queue.append(rename("X", "Ex"));
    (void)queue.projected();
    const quint64 renamed = queue.generation();
    queue.append(rename("A", "Ay"));
    // There is no read after the last rename, so this call has to bring the projection up to date
    // itself to include A. The result joins two steps: B and X at indices 1 and 2, then A at 0.
    const std::optional<QList<qsizetype>> changed = queue.changedInPlaceSince(start);
    ASSERT_TRUE(changed);
    // Compared as sets, since the order of the indices is not part of what is checked.
    EXPECT_EQ(QSet<qsizetype>(changed->cbegin(), changed->cend()), (QSet<qsizetype>{0, 1, 2}));
    EXPECT_EQ(queue.changedInPlaceSince(renamed), QList<qsizetype>{0});

    // An insert moves entries and adds one: nothing in place to tell, from before it or across it.
    queue.append(OutlineChange::make(OutlineChange::Insert{queuedEntry("c1", "C"), QStringLiteral("A")}));
    (void)queue.projected();
    EXPECT_EQ(queue.changedInPlaceSince(renamed), std::nullopt);
    EXPECT_EQ(queue.changedInPlaceSince(queue.generation() + 1), std::nullopt) << "a generation to come";
    // Nor from a generation older than the few kept.
    const quint64 inserted = queue.generation();
    for (int i = 0; i < 12; ++i) {
        // Reading after each append gives every rename a projection of its own; appends without a
        // read between them could share one and push out fewer old generations.
        queue.append(rename("A", QStringLiteral("Ay %1").arg(i)));
        (void)queue.projected();
    }
    EXPECT_EQ(queue.changedInPlaceSince(inserted), std::nullopt);
    // One step back is still kept, and that step only renamed A, at index 0.
    EXPECT_EQ(queue.changedInPlaceSince(queue.generation() - 1), QList<qsizetype>{0});
}

} // namespace
