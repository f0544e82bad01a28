/*
 * Checks the rules behind the sidebar as plain functions of hand-built values: which runs call for
 * attention, what a dragged entry or collection does on a row, which menu items a collection gets,
 * and how projects are sorted into buckets. The attention tests pass in one constant time and use
 * a run builder whose default claim outlives that time by an hour. The drop, menu and reorder
 * tests share a snapshot that lists collections A, B and C in this order, and the expected
 * neighbours follow from that order. The drag data and bucket tests build their own input.
 */
#include "model/project_bucket.h"
#include "platform/pasteboard_types.h"
#include "state/collection_ordering.h"
#include "state/sidebar_section_rules.h"

#include <QJsonDocument>
#include <QMimeData>
#include <QUuid>

#include <gtest/gtest.h>

namespace kelm {
namespace {

// Passed to the rules in place of the current time, so a claim until 13:00 is live and one until
// 11:00 has expired whenever the tests are run.
const QDateTime kNow = QDateTime::fromString(QStringLiteral("2024-05-01T12:00:00Z"), Qt::ISODate);

// The defaults describe a run in C1 with a claim that lasts an hour past kNow. A run without a
// claim needs an explicit std::nullopt as third argument; leaving the argument out gives the live
// claim.
TaskRun run(const QString &status, std::optional<QString> waitingFor = std::nullopt,
            std::optional<QString> claimExpiresAt = QStringLiteral("2024-05-01T13:00:00Z"),
            const QString &collectionId = QStringLiteral("C1")) {
    TaskRun r;
    // Steps are tied to a run by its id, so each run needs its own id or a step made for one would
    // also match another.
    r.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    r.status = status;
    r.waitingFor = std::move(waitingFor);
    r.claimExpiresAt = std::move(claimExpiresAt);
    r.collectionId = collectionId;
    return r;
}

// An active run needs attention when no live claim backs it: the claim is missing, or it ended at
// 11:00 while kNow is 12:00. A waiting run needs it unless it waits for "external"; an absent
// waitingFor means the owner. A status outside the known ones, here "paused", is not counted.
TEST(SidebarAttention, CountsWhatNeedsTheOwner) {
    struct Case {
        const char *name;
        TaskRun run;
        bool needsAttention;
    };
    const std::vector<Case> cases{
        {"waiting for the owner", run(QStringLiteral("waiting")), true},
        {"waiting for feedback", run(QStringLiteral("waiting"), QStringLiteral("feedback")), true},
        {"waiting on external work", run(QStringLiteral("waiting"), QStringLiteral("external")), false},
        {"blocked", run(QStringLiteral("blocked")), true},
        {"active with a live claim", run(QStringLiteral("active")), false},
        {"active without a claim", run(QStringLiteral("active"), std::nullopt, std::nullopt), true},
        {"active with an expired claim",
         run(QStringLiteral("active"), std::nullopt, QStringLiteral("2024-05-01T11:00:00Z")), true},
        {"completed", run(QStringLiteral("completed")), false},
        {"cancelled", run(QStringLiteral("cancelled")), false},
        {"unknown status", run(QStringLiteral("paused")), false},
    };
    for (const Case &c : cases) {
        // All cases fail on the same source line, so the trace is what tells which one it was.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runNeedsAttention(c.run, kNow), c.needsAttention);
    }
}

TEST(SidebarAttention, CountsPerCollectionAndTitlesWorkRowsEvenAtZero) {
    // The C2 run is blocked and has no claim. It adds to the total but must stay out of the count
    // for C1.
    const QList<TaskRun> runs{
        run(QStringLiteral("waiting")), run(QStringLiteral("blocked")), run(QStringLiteral("completed")),
        run(QStringLiteral("blocked"), std::nullopt, std::nullopt, QStringLiteral("C2"))};
    // Waiting and blocked in C1 plus blocked in C2 make 3, and the completed run adds nothing.
    // Limited to C1, the count is 2.
    EXPECT_EQ(attentionCount(runs, kNow), 3);
    EXPECT_EQ(collectionAttentionCount(runs, QStringLiteral("C1"), kNow), 2);

    Collection backlog;
    backlog.id = QStringLiteral("C1");
    backlog.name = QStringLiteral("Backlog");
    // No run refers to C3, so its count is 0, and the work row has to show that 0 instead of the
    // bare name.
    Collection quiet;
    quiet.id = QStringLiteral("C3");
    quiet.name = QStringLiteral("Quiet");
    // Two spaces set the count off from the name. The same runs leave the roadmap and collections
    // titles without a count.
    EXPECT_EQ(collectionRowTitle(QStringLiteral("work"), backlog, runs, kNow), QStringLiteral("Backlog  2"));
    EXPECT_EQ(collectionRowTitle(QStringLiteral("work"), quiet, runs, kNow), QStringLiteral("Quiet  0"));
    EXPECT_EQ(collectionRowTitle(QStringLiteral("roadmap"), backlog, runs, kNow), QStringLiteral("Backlog"));
    EXPECT_EQ(collectionRowTitle(QStringLiteral("collections"), backlog, runs, kNow),
              QStringLiteral("Backlog"));
}

// A pending approval or a failed step raises attention for a run that would not call for it by
// itself, whether active or waiting externally. Completed and cancelled runs stay quiet even when
// such a step is left over.
TEST(SidebarAttention, CountsRunsWithAStepForTheOwner) {
    // An agent that waits for an approval keeps renewing its claim: by its own fields the run is busy.
    const auto step = [](const QString &runId, const QString &status, std::optional<QString> approval) {
        RunStep made;
        made.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        made.runId = runId;
        made.status = status;
        // The approval is created only when the case names a status. Otherwise the optional stays
        // empty, as in the failed step cases, where the step status alone decides.
        if (approval) {
            made.approval = StepApproval();
            made.approval->status = *approval;
        }
        return made;
    };
    struct Case {
        const char *name;
        TaskRun run;
        QString stepStatus;
        std::optional<QString> approval;
        bool needsAttention;
    };
    const std::vector<Case> cases{
        {"awaiting approval", run(QStringLiteral("active")), "active", QStringLiteral("pending"), true},
        {"approved", run(QStringLiteral("active")), "active", QStringLiteral("approved"), false},
        {"a failed step", run(QStringLiteral("active")), "failed", std::nullopt, true},
        {"waiting externally with a submission", run(QStringLiteral("waiting"), QStringLiteral("external")),
         "active", QStringLiteral("pending"), true},
        {"completed with a submission left", run(QStringLiteral("completed")), "active",
         QStringLiteral("pending"), false},
        {"cancelled with a failed step", run(QStringLiteral("cancelled")), "failed", std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The failed step belongs to a run called "other" and must not affect c.run. If steps were
        // not matched by run id, the "approved" case would come out as needing attention.
        const QList<RunStep> steps{step(QStringLiteral("other"), QStringLiteral("failed"), std::nullopt),
                                   step(c.run.id, c.stepStatus, c.approval)};
        // One expectation is checked through four functions, so the single-run rule, the total,
        // the map and the collection count cannot drift apart. The single-run rule takes the
        // result of runsWithOwnerSteps, while the other three take the steps themselves.
        EXPECT_EQ(runNeedsAttention(c.run, kNow, runsWithOwnerSteps(steps)), c.needsAttention);
        EXPECT_EQ(attentionCount({c.run}, kNow, steps), c.needsAttention ? 1 : 0);
        // value() yields 0 for an absent key, so the check holds whether a collection with nothing
        // to report is left out of the map or stored with 0.
        EXPECT_EQ(attentionByCollection({c.run}, kNow, steps).value(QStringLiteral("C1")),
                  c.needsAttention ? 1 : 0);
        EXPECT_EQ(collectionAttentionCount({c.run}, QStringLiteral("C1"), kNow, steps),
                  c.needsAttention ? 1 : 0);
    }
}

// The two flags are independent of each other: roadmap offers the shortcut menu but has no
// overview rows.
TEST(SidebarSectionStyle, DiffersBySection) {
    const SidebarSectionStyle collections = SidebarSectionStyle::of(QStringLiteral("collections"));
    EXPECT_EQ(collections.title, QStringLiteral("Collections"));
    EXPECT_EQ(collections.rowSymbol, QStringLiteral("square.stack"));
    EXPECT_FALSE(collections.shortcutMenu);
    const SidebarSectionStyle roadmap = SidebarSectionStyle::of(QStringLiteral("roadmap"));
    EXPECT_EQ(roadmap.rowSymbol, QStringLiteral("map"));
    EXPECT_TRUE(roadmap.shortcutMenu);
    EXPECT_FALSE(roadmap.overviewRows);
    const SidebarSectionStyle work = SidebarSectionStyle::of(QStringLiteral("work"));
    EXPECT_EQ(work.title, QStringLiteral("Work"));
    EXPECT_EQ(work.rowSymbol, QStringLiteral("rectangle.3.group"));
    EXPECT_TRUE(work.overviewRows);
}

// Three collections A, B, C and one entry in each of A and B.
class SidebarDrops : public ::testing::Test {
protected:
    // Runs anew for each test, so the entry ids differ from test to test. The order A, B, C fixes
    // every neighbour used below, and C holds no entry, which makes it a valid target for both.
    void SetUp() override {
        for (const char *id : {"A", "B", "C"}) {
            Collection c;
            c.id = QString::fromLatin1(id);
            c.name = c.id;
            // Comes back as expectedRevision 4 in the reorder parameters.
            c.revision = 4;
            snapshot.collections.append(c);
        }
        entryA = QUuid::createUuid().toString(QUuid::WithoutBraces);
        entryB = QUuid::createUuid().toString(QUuid::WithoutBraces);
        for (const auto &[id, collection] :
             {std::pair{entryA, QStringLiteral("A")}, std::pair{entryB, QStringLiteral("B")}}) {
            Entry e;
            e.id = id;
            e.collectionId = collection;
            snapshot.entries.append(e);
        }
    }

    // Each helper fills one half of the drag, a collection id or a list of entry ids. A
    // default-built SidebarDrag has neither and is refused by the rules below.
    static SidebarDrag collectionDrag(const QString &id) { return SidebarDrag{{}, id}; }
    static SidebarDrag entryDrag(QStringList ids) { return SidebarDrag{std::move(ids), std::nullopt}; }

    Snapshot snapshot;
    QString entryA;
    QString entryB;
};

// Entries are accepted together or not at all. One entry that already sits in the target, or one
// id the snapshot does not hold, turns down the others as well. Roadmap and work rows refuse
// entries even on C, which the collections section accepts.
TEST_F(SidebarDrops, AcceptsEntriesOnlyOnAnotherCollectionInTheCollectionsSection) {
    const QString collections = QStringLiteral("collections");
    EXPECT_TRUE(sidebarRowAccepts(collections, QStringLiteral("C"), entryDrag({entryA, entryB}), snapshot));
    EXPECT_FALSE(sidebarRowAccepts(collections, QStringLiteral("A"), entryDrag({entryA}), snapshot))
        << "its own collection";
    EXPECT_FALSE(sidebarRowAccepts(collections, QStringLiteral("B"), entryDrag({entryA, entryB}), snapshot))
        << "one of them is in B already";
    EXPECT_FALSE(
        sidebarRowAccepts(QStringLiteral("roadmap"), QStringLiteral("C"), entryDrag({entryA}), snapshot));
    EXPECT_FALSE(
        sidebarRowAccepts(QStringLiteral("work"), QStringLiteral("C"), entryDrag({entryA}), snapshot));
    // A new UUID is well formed but names no entry of the snapshot, so the refusal cannot be due
    // to its format.
    const QString missing = QUuid::createUuid().toString(QUuid::WithoutBraces);
    EXPECT_FALSE(sidebarRowAccepts(collections, QStringLiteral("C"), entryDrag({entryA, missing}), snapshot));
}

// For a collection drag the section makes no difference. A row refuses its own collection, an id
// the snapshot does not hold, and an empty drag.
TEST_F(SidebarDrops, AcceptsAnotherKnownCollectionInEverySection) {
    for (const QString &section :
         {QStringLiteral("collections"), QStringLiteral("roadmap"), QStringLiteral("work")}) {
        SCOPED_TRACE(section.toStdString());
        EXPECT_TRUE(
            sidebarRowAccepts(section, QStringLiteral("B"), collectionDrag(QStringLiteral("A")), snapshot));
        EXPECT_FALSE(
            sidebarRowAccepts(section, QStringLiteral("A"), collectionDrag(QStringLiteral("A")), snapshot));
        EXPECT_FALSE(
            sidebarRowAccepts(section, QStringLiteral("A"), collectionDrag(QStringLiteral("Z")), snapshot));
        EXPECT_FALSE(sidebarRowAccepts(section, QStringLiteral("A"), SidebarDrag{}, snapshot));
    }
}

// beforeID names the collection that the dragged one is to stand in front of, and nullopt means
// the end of the list. The upper half of a row gives the row itself, the lower half its successor.
// C dropped on the lower half of A yields B, and so the order A, C, B.
TEST_F(SidebarDrops, ReordersBeforeTheRowOrItsSuccessor) {
    struct Case {
        const char *name;
        QString dragged;
        QString row;
        bool after;
        SidebarDrop::Kind kind;
        std::optional<QString> before;
    };
    using K = SidebarDrop::Kind;
    // The last three cases leave the order A, B, C as it is, yet beforeID is still filled in. A
    // caller therefore has to look at kind, not at beforeID, to tell a real move from none.
    const std::vector<Case> cases{
        {"upper half of the first row", "C", "A", false, K::Reorder, QStringLiteral("A")},
        {"lower half of the first row", "C", "A", true, K::Reorder, QStringLiteral("B")},
        {"lower half of the last row places last", "A", "C", true, K::Reorder, std::nullopt},
        {"upper half of the last row", "A", "C", false, K::Reorder, QStringLiteral("C")},
        // Already in place: the first would even name B as its own successor.
        {"just below the row above it", "B", "A", true, K::AlreadyInPlace, QStringLiteral("B")},
        {"just above the row below it", "B", "C", false, K::AlreadyInPlace, QStringLiteral("C")},
        {"the last one below the row above it", "C", "B", true, K::AlreadyInPlace, QStringLiteral("C")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SidebarDrop drop = sidebarRowDrop(c.row, collectionDrag(c.dragged), c.after, snapshot);
        // The casts let a failure print both kinds as plain numbers.
        EXPECT_EQ(int(drop.kind), int(c.kind));
        // Fatal on purpose, since the next line dereferences the collection.
        ASSERT_TRUE(drop.collection);
        EXPECT_EQ(drop.collection->id, c.dragged);
        EXPECT_EQ(drop.beforeID, c.before);
    }
}

// Entries come back in the order of the drag, B then A, although the snapshot lists A first. With
// an unknown id among them the whole drop is Refused, not cut down to the entries that were found.
TEST_F(SidebarDrops, TransfersFoundEntriesInDragOrderAndRefusesUnknownOnes) {
    const SidebarDrop drop =
        sidebarRowDrop(QStringLiteral("C"), entryDrag({entryB, entryA}), false, snapshot);
    EXPECT_EQ(int(drop.kind), int(SidebarDrop::Kind::Transfer));
    // Stops here on a wrong size, so that the indexing below cannot run past the end of the list.
    ASSERT_EQ(drop.entries.size(), 2);
    EXPECT_EQ(drop.entries[0].id, entryB);
    EXPECT_EQ(drop.entries[1].id, entryA);

    const QString missing = QUuid::createUuid().toString(QUuid::WithoutBraces);
    EXPECT_EQ(int(sidebarRowDrop(QStringLiteral("C"), entryDrag({entryA, missing}), false, snapshot).kind),
              int(SidebarDrop::Kind::Refused));
    EXPECT_EQ(
        int(sidebarRowDrop(QStringLiteral("C"), collectionDrag(QStringLiteral("Z")), false, snapshot).kind),
        int(SidebarDrop::Kind::Refused));
    EXPECT_EQ(int(sidebarRowDrop(QStringLiteral("C"), SidebarDrag{}, false, snapshot).kind),
              int(SidebarDrop::Kind::Refused));
}

TEST_F(SidebarDrops, MenuMovesHidesAndRemoves) {
    using K = CollectionMenuItem::Kind;
    // Reduces the items to their kinds, so the order and the separators are compared in one step
    // before single items are read by index.
    const auto kinds = [](const QList<CollectionMenuItem> &items) {
        QList<K> out;
        for (const auto &item : items)
            out.append(item.kind);
        return out;
    };
    // The first collection cannot move up, but the item stays in place and is merely disabled.
    // Moving A down puts it in front of C and gives B, A, C.
    const QList<CollectionMenuItem> first =
        collectionMenuItems(QStringLiteral("collections"), snapshot.collections, "A");
    EXPECT_EQ(kinds(first), (QList<K>{K::MoveUp, K::MoveDown, K::Separator, K::Remove}));
    EXPECT_FALSE(first[0].enabled);
    EXPECT_TRUE(first[1].enabled);
    EXPECT_EQ(first[1].beforeID, QStringLiteral("C")) << "down goes before the one two places below";
    EXPECT_EQ(first[3].title, QStringLiteral("Remove collection\u2026"));

    // Work and roadmap rows also get Hide, with a separator of its own between the moves and
    // Remove. The collections section has no such item.
    const QList<CollectionMenuItem> middle =
        collectionMenuItems(QStringLiteral("work"), snapshot.collections, "B");
    EXPECT_EQ(kinds(middle),
              (QList<K>{K::MoveUp, K::MoveDown, K::Separator, K::Hide, K::Separator, K::Remove}));
    EXPECT_EQ(middle[0].beforeID, QStringLiteral("A"));
    // A nullopt target does not mean that the move is unavailable; it stands for the end of the
    // list. Whether the move can be made is told by enabled alone.
    EXPECT_TRUE(middle[1].enabled);
    EXPECT_EQ(middle[1].beforeID, std::nullopt) << "second to last moves down to the end";
    EXPECT_EQ(middle[3].title, QStringLiteral("Hide from Work"));

    const QList<CollectionMenuItem> last =
        collectionMenuItems(QStringLiteral("roadmap"), snapshot.collections, "C");
    EXPECT_TRUE(last[0].enabled);
    EXPECT_FALSE(last[1].enabled);
    EXPECT_EQ(last[3].title, QStringLiteral("Hide from Roadmap"));

    // An id that is not in the list has no position to move from, so both moves and the separator
    // after them are left out, while Hide and Remove remain.
    const QList<CollectionMenuItem> gone =
        collectionMenuItems(QStringLiteral("roadmap"), snapshot.collections, "Z");
    EXPECT_EQ(kinds(gone), (QList<K>{K::Hide, K::Separator, K::Remove}));
}

TEST_F(SidebarDrops, NextCollectionAndReorderParameters) {
    // nullopt is returned both for the last collection and for an unknown one, so a caller that
    // cares about the difference has to check for the id itself.
    EXPECT_EQ(nextCollection(snapshot.collections, QStringLiteral("A")), QStringLiteral("B"));
    EXPECT_EQ(nextCollection(snapshot.collections, QStringLiteral("C")), std::nullopt);
    EXPECT_EQ(nextCollection(snapshot.collections, QStringLiteral("Z")), std::nullopt);

    // A missing successor is sent as an explicit null and not left out. Comparing the JSON text
    // shows this, whereas toString() would give an empty string in both cases. QJsonObject keeps
    // its keys sorted, which makes the text predictable.
    const QJsonObject last = collectionReorderParams(snapshot.collections[0], std::nullopt);
    EXPECT_EQ(QJsonDocument(last).toJson(QJsonDocument::Compact),
              QByteArray(R"({"beforeId":null,"expectedRevision":4,"id":"A"})"));
    EXPECT_EQ(
        collectionReorderParams(snapshot.collections[0], QStringLiteral("C")).value("beforeId").toString(),
        QStringLiteral("C"));
}

// The selection format takes precedence when both are present: the result is b, a although the
// single entry names only a. The single entry is read when there is no selection.
TEST(OutlineDraggedEntryIDs, ReadsTheSelectionFirstThenTheSingleEntry) {
    const QString a = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString b = QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QMimeData mime;
        // The selection has one id per line, here b, a, a blank line and b again. The blank line
        // is skipped, the repeat is dropped, and the first appearance decides the order.
        mime.setData(entrySelectionPasteboardType, (b + "\n" + a + "\n\n" + b).toUtf8());
        mime.setData(entryPasteboardType, a.toUtf8());
        EXPECT_EQ(outlineDraggedEntryIDs(&mime), (QStringList{b, a}));
    }
    {
        QMimeData mime;
        mime.setData(entryPasteboardType, a.toUtf8());
        EXPECT_EQ(outlineDraggedEntryIDs(&mime), QStringList{a});
    }
    {
        QMimeData mime;
        mime.setData(entrySelectionPasteboardType, (a + "\nnot-a-uuid").toUtf8());
        EXPECT_TRUE(outlineDraggedEntryIDs(&mime).isEmpty()) << "one foreign id spoils the whole drag";
    }
    {
        // The plain text is a well-formed id, so an empty result shows that text is not used as a
        // fallback for the entry formats.
        QMimeData mime;
        mime.setData(collectionPasteboardType, QByteArray("A"));
        mime.setText(a);
        EXPECT_TRUE(outlineDraggedEntryIDs(&mime).isEmpty());
    }
    // A null pointer is valid input and reads as a drag without entries.
    EXPECT_TRUE(outlineDraggedEntryIDs(nullptr).isEmpty());
}

// With no groups listed, both projects go into one bucket with the id "all" and no group. B still
// refers to a group that is not there, and this must not open a separate ungrouped bucket.
TEST(ProjectBuckets, OneUnnamedBucketWithoutGroups) {
    Project a;
    a.id = QStringLiteral("A");
    Project b;
    b.id = QStringLiteral("B");
    b.groupId = QStringLiteral("G-gone");
    const QList<ProjectBucket> buckets = ProjectBucket::make({a, b}, {});
    ASSERT_EQ(buckets.size(), 1);
    EXPECT_EQ(buckets[0].id, QStringLiteral("all"));
    EXPECT_EQ(buckets[0].name, QString());
    EXPECT_FALSE(buckets[0].group);
    EXPECT_EQ(buckets[0].projects.size(), 2);
}

// Buckets follow the order of the groups passed in, and projects keep their relative order inside
// each one. A, B, C, D become B under G1, A and C under G2, and D in the ungrouped bucket, which
// comes last.
TEST(ProjectBuckets, GroupsInOrderThenUngroupedEvenWhenEmpty) {
    ProjectGroup g1{QStringLiteral("G1"), QStringLiteral("Clients"), 0, 1};
    ProjectGroup g2{QStringLiteral("G2"), QStringLiteral("Internal"), 1, 1};
    const auto project = [](const char *id, std::optional<QString> group) {
        Project p;
        p.id = QString::fromLatin1(id);
        p.groupId = std::move(group);
        return p;
    };
    const QList<Project> projects{project("A", QStringLiteral("G2")), project("B", QStringLiteral("G1")),
                                  project("C", QStringLiteral("G2")), project("D", QStringLiteral("G9"))};
    const QList<ProjectBucket> buckets = ProjectBucket::make(projects, {g1, g2});
    ASSERT_EQ(buckets.size(), 3);
    EXPECT_EQ(buckets[0].name, QStringLiteral("Clients"));
    ASSERT_EQ(buckets[0].projects.size(), 1);
    EXPECT_EQ(buckets[0].projects[0].id, QStringLiteral("B"));
    EXPECT_EQ(buckets[1].id, QStringLiteral("G2"));
    ASSERT_EQ(buckets[1].projects.size(), 2);
    EXPECT_EQ(buckets[1].projects[0].id, QStringLiteral("A"));
    EXPECT_EQ(buckets[1].projects[1].id, QStringLiteral("C"));
    EXPECT_EQ(buckets[2].id, QStringLiteral("ungrouped"));
    EXPECT_EQ(buckets[2].name, QStringLiteral("Ungrouped"));
    ASSERT_EQ(buckets[2].projects.size(), 1) << "D names a group that is not listed: it counts as ungrouped";
    EXPECT_EQ(buckets[2].projects[0].id, QStringLiteral("D"));
}

} // namespace
} // namespace kelm
