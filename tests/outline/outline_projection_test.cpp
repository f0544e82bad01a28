/*
 * Runs queued changes over small hand-built entry lists and checks the projected list: who lands
 * where, which positions are renumbered and which changes leave everything as it was. Tests of a
 * single action go through projectOne(), then compare group() for the order of live siblings with
 * ids() and positions() for the raw list. Further tests cover branchIDs(), selectionRoots() and
 * concerns(), which need no projection. The last two follow what is kept between projections, a
 * copy made ahead and a prepared starting point, through counters of which only the difference
 * matters, since earlier projections may have raised them.
 */
#include "outline_entries.h"

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;
using Insert = OutlineChange::Insert;
using Rename = OutlineChange::Rename;
using Move = OutlineChange::Move;
using MoveSelection = OutlineChange::MoveSelection;
using Trash = OutlineChange::Trash;

namespace {

const QString backlog = QStringLiteral("backlog");
const QString roadmap = QStringLiteral("roadmap");

// Wraps the action in a queue of one, so single actions take the same project() path as a longer
// queue.
QList<Entry> projectOne(OutlineChange::Action action, const QList<Entry> &entries) {
    return OutlineChange::project({change(std::move(action))}, entries);
}

// Positions come in list order, not sorted, so together with ids() they show both a renumbered
// entry and one that changed its place in the list.
QList<double> positions(const QList<Entry> &entries) {
    QList<double> result;
    for (const Entry &entry : entries)
        result.append(entry.position);
    return result;
}

QStringList ids(const QList<Entry> &entries) {
    QStringList result;
    for (const Entry &entry : entries)
        result.append(entry.id);
    return result;
}

// A: top level with children A1 (0.5) and A2 (2.5); A1 has A1a; B and R top level, R in the roadmap.
QList<Entry> tree() {
    // Tests reach into this list by index (1 is A1, 2 is A2, 3 is A1a), so new entries belong at
    // the end. The fractional positions are deliberate: a group that was renumbered shows whole
    // numbers, an untouched one still shows 0.5 or 2.5. X is top level too but lies in collection
    // c2, which keeps it out of the groups checked below.
    return {
        outlineEntry("A", std::nullopt, 0.5),
        outlineEntry("A1", "A", 0.5),
        outlineEntry("A2", "A", 2.5),
        outlineEntry("A1a", "A1", 0),
        outlineEntry("B", std::nullopt, 1.5),
        outlineEntry("R", std::nullopt, 7, roadmap),
        outlineEntry("X", std::nullopt, 3.25, backlog, "c2"),
    };
}

} // namespace

TEST(OutlineProjection, EmptyQueueReturnsEntriesUnchanged) {
    const QList<Entry> entries = tree();
    const QList<Entry> projected = OutlineChange::project({}, entries);
    EXPECT_EQ(ids(projected), ids(entries));
    // Without a change nothing is renumbered either: 0.5, 2.5 and 3.25 come back as they are.
    EXPECT_EQ(positions(projected), positions(entries));
}

TEST(OutlineProjection, InsertPlacesAndRenumbersItsGroupOnly) {
    // Under a parent with children at 0.5 and 2.5, an insert without beforeID goes last as 0, 1, 2.
    Entry fresh = outlineEntry("N", "A", 99);
    // The position 99 that N arrives with plays no part. The place comes from the before id alone,
    // and N ends up at 2 behind A1 and A2.
    QList<Entry> projected = projectOne(Insert{fresh, std::nullopt}, tree());
    EXPECT_EQ(group(projected, "A"), "A1 A2 N");
    EXPECT_EQ(entryWithID(projected, "A1")->position, 0);
    EXPECT_EQ(entryWithID(projected, "A2")->position, 1);
    EXPECT_EQ(entryWithID(projected, "N")->position, 2);
    // Other groups keep their fractional positions.
    EXPECT_EQ(entryWithID(projected, "A")->position, 0.5);
    EXPECT_EQ(entryWithID(projected, "X")->position, 3.25);

    // Inserting before a sibling.
    projected = projectOne(Insert{fresh, QStringLiteral("A2")}, tree());
    EXPECT_EQ(group(projected, "A"), "A1 N A2");
}

TEST(OutlineProjection, InsertOfAnExistingIdReplacesIt) {
    Entry replacement = outlineEntry("A2", "A", 0);
    replacement.title = "New title";
    // A2 stood behind A1 and is inserted before it, so the old entry has to leave the group before
    // the new one is placed.
    const QList<Entry> projected = projectOne(Insert{replacement, QStringLiteral("A1")}, tree());
    EXPECT_EQ(projected.size(), tree().size());
    // The size alone would also match if a second A2 were added and some other entry lost, hence
    // the count.
    EXPECT_EQ(std::count_if(projected.begin(), projected.end(), [](const Entry &e) { return e.id == "A2"; }),
              1);
    EXPECT_EQ(entryWithID(projected, "A2")->title, "New title");
    EXPECT_EQ(group(projected, "A"), "A2 A1");
}

TEST(OutlineProjection, TopLevelGroupIsSharedByBothPanes) {
    // A new roadmap entry at the end of the top level stands after the backlog entries too.
    const QList<Entry> projected =
        projectOne(Insert{outlineEntry("N", std::nullopt, 0, roadmap), std::nullopt}, tree());
    EXPECT_EQ(group(projected), "A B R N");
    // A, B, R and N are numbered 0, 1, 2, 3 across both panes. X, at 3.25 between B and R, takes
    // no number because it belongs to another collection; if it did, R would get 3 and N 4.
    EXPECT_EQ(entryWithID(projected, "N")->position, 3);
    EXPECT_EQ(entryWithID(projected, "R")->position, 2);
}

TEST(OutlineProjection, RenameSetsTitleOfLiveOrTrashedEntry) {
    QList<Entry> entries = tree();
    entries.append(trashed(outlineEntry("T", std::nullopt, 9)));

    // A rename of an unknown id is no error: the list and all titles stay as they were.
    QList<Entry> projected = projectOne(Rename{"missing", "x", "y"}, entries);
    EXPECT_EQ(ids(projected), ids(entries));
    for (qsizetype i = 0; i < entries.size(); ++i)
        EXPECT_EQ(projected[i].title, entries[i].title);

    // The entry is found by id alone, so being in the trash does not keep T from its new title.
    projected = projectOne(Rename{"T", "ignored", "Renamed"}, entries);
    EXPECT_EQ(entryWithID(projected, "T")->title, "Renamed");
}

TEST(OutlineProjection, MoveUnderItsOwnBranchIsSkipped) {
    const QList<Entry> entries = tree();
    // The entry itself, its child and its grandchild: each as the new parent would close a loop in
    // the parent chain and cut the branch off from the top level.
    for (const QString &parent : {QStringLiteral("A"), QStringLiteral("A1"), QStringLiteral("A1a")}) {
        SCOPED_TRACE(parent.toStdString());
        const QList<Entry> projected = projectOne(Move{"A", parent, std::nullopt, backlog}, entries);
        EXPECT_EQ(ids(projected), ids(entries));
        // A skipped move must not renumber the top level on its way out: A stays at 0.5 and B at
        // 1.5.
        EXPECT_EQ(positions(projected), positions(entries));
        EXPECT_FALSE(entryWithID(projected, "A")->parentId.has_value());
    }
}

TEST(OutlineProjection, MovePlacementFollowsTheBranchOnlyWhenParentOrPaneChanges) {
    QList<Entry> entries = tree();
    entries[3].placement = roadmap; // A1a sits in the other pane; a reorder must leave it there
    entries.append(trashed(outlineEntry("A1t", "A1", 3)));

    // Reordering inside the same parent and pane leaves descendants alone.
    QList<Entry> projected = projectOne(Move{"A1", "A", std::nullopt, backlog}, entries);
    // No before id means last even inside the group the entry is already in, so A1 A2 becomes A2
    // A1.
    EXPECT_EQ(group(projected, "A"), "A2 A1");
    EXPECT_EQ(entryWithID(projected, "A1a")->placement, roadmap);

    // Another parent: the whole branch, trashed descendants included, takes the placement.
    projected = projectOne(Move{"A1", "B", std::nullopt, backlog}, entries);
    EXPECT_EQ(group(projected, "B"), "A1");
    EXPECT_EQ(group(projected, "A"), "A2");
    // A1 was in the backlog before and after, so the new parent alone is what makes A1a give up
    // the roadmap.
    EXPECT_EQ(entryWithID(projected, "A1a")->placement, backlog);
    EXPECT_EQ(entryWithID(projected, "A1t")->placement, backlog);

    // Same parent, other pane.
    projected = projectOne(Move{"A1", "A", std::nullopt, roadmap}, entries);
    EXPECT_EQ(entryWithID(projected, "A1")->placement, roadmap);
    EXPECT_EQ(entryWithID(projected, "A1t")->placement, roadmap);
    // A2 is a sibling, not part of A1's branch, and keeps its pane.
    EXPECT_EQ(entryWithID(projected, "A2")->placement, backlog);
}

TEST(OutlineProjection, BeforeIdThatIsNotALiveSiblingMeansLast) {
    QList<Entry> entries = {outlineEntry("P", std::nullopt, 0),
                            outlineEntry("S1", "P", 0),
                            outlineEntry("S2", "P", 1),
                            outlineEntry("S3", "P", 2),
                            trashed(outlineEntry("T", "P", 1.5)),
                            outlineEntry("O", std::nullopt, 1),
                            outlineEntry("Y", "P", 5, backlog, "c2")};
    // S1 starts first and is taken out before it is placed again, so "last" always reads S2 S3 S1.
    // T at 1.5 lies between S2 and S3: if a trashed entry counted as an anchor, the result would
    // be S2 S1 S3 instead.
    const struct {
        const char *name;
        std::optional<QString> before;
        const char *expected;
    } cases[] = {
        {"absent", std::nullopt, "S2 S3 S1"},
        {"live sibling", QStringLiteral("S3"), "S2 S1 S3"},
        {"entry of another parent", QStringLiteral("O"), "S2 S3 S1"},
        {"trashed sibling", QStringLiteral("T"), "S2 S3 S1"},
        {"the moved entry itself", QStringLiteral("S1"), "S2 S3 S1"},
        {"same parent id in another collection", QStringLiteral("Y"), "S2 S3 S1"},
        {"no entry has it", QStringLiteral("nobody"), "S2 S3 S1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<Entry> projected = projectOne(Move{"S1", "P", c.before, backlog}, entries);
        EXPECT_EQ(group(projected, "P"), c.expected);
        // The trashed sibling keeps its old position.
        EXPECT_EQ(entryWithID(projected, "T")->position, 1.5);
    }
}

TEST(OutlineProjection, EqualPositionsKeepListOrderWhenRenumbered) {
    const QList<Entry> entries = {outlineEntry("c", std::nullopt, 1), outlineEntry("a", std::nullopt, 1),
                                  outlineEntry("b", std::nullopt, 1), outlineEntry("z", std::nullopt, 0)};
    const QList<Entry> projected = projectOne(Move{"z", std::nullopt, std::nullopt, backlog}, entries);
    // c, a and b all stand at 1. Sorting them by id would give a b c; a stable sort keeps the
    // order of the list, and z follows as the entry that moved.
    EXPECT_EQ(group(projected), "c a b z");
    EXPECT_EQ(positions(projected), (QList<double>{0, 1, 2, 3}));
}

TEST(OutlineProjection, SelectionMovePlacesTogetherOrSkipsWhole) {
    // P with children A, B, C; A has A1; C has C1.
    const QList<Entry> entries = {outlineEntry("P"),          outlineEntry("A", "P", 0),
                                  outlineEntry("B", "P", 1),  outlineEntry("C", "P", 2),
                                  outlineEntry("A1", "A", 0), outlineEntry("C1", "C", 0),
                                  outlineEntry("D", "P", 3)};

    QList<Entry> projected = projectOne(MoveSelection{{"A", "C"}, "P", "B", backlog}, entries);
    // A and C are taken out first, which leaves B D, and then go in front of B as one block.
    EXPECT_EQ(group(projected, "P"), "A C B D");

    // The order of ids is the order the entries end up in.
    projected = projectOne(MoveSelection{{"D", "A"}, "P", "B", backlog}, entries);
    EXPECT_EQ(group(projected, "P"), "D A B C");

    // One bad target stops the whole selection, even for entries that could have moved: A is no
    // ancestor of C1, yet it stays when C1 is the parent. The last case differs from a single
    // Move, where the entry's own id as the before id means last; here nothing moves.
    const struct {
        const char *name;
        std::optional<QString> parent;
        std::optional<QString> before;
    } skipped[] = {
        {"under a selected entry", QStringLiteral("A"), std::nullopt},
        {"under a selected entry's descendant", QStringLiteral("C1"), std::nullopt},
        {"before a descendant of a selected entry", QStringLiteral("C"), QStringLiteral("C1")},
        {"before a selected entry", QStringLiteral("P"), QStringLiteral("C")},
    };
    for (const auto &c : skipped) {
        SCOPED_TRACE(c.name);
        projected = projectOne(MoveSelection{{"A", "C"}, c.parent, c.before, backlog}, entries);
        EXPECT_EQ(ids(projected), ids(entries));
        EXPECT_EQ(positions(projected), positions(entries));
        // The parent is checked as well, since an entry could be reparented while its id and
        // position stay the same.
        EXPECT_EQ(entryWithID(projected, "A")->parentId, "P");
    }

    // A missing id is skipped alone.
    projected = projectOne(MoveSelection{{"gone", "C"}, std::nullopt, std::nullopt, roadmap}, entries);
    // C still moves to the end of the top level, and its child C1 follows it into the roadmap.
    EXPECT_EQ(group(projected), "P C");
    EXPECT_EQ(entryWithID(projected, "C1")->placement, roadmap);
}

TEST(OutlineProjection, TrashMarksTheBranchAndKeepsPositions) {
    QList<Entry> entries = tree();
    // A2x was trashed earlier and has its own deletion time, which the trashing of A must not
    // overwrite.
    entries.append(trashed(outlineEntry("A2x", "A2", 0), "2023-05-05T00:00:00Z"));
    const QList<Entry> projected = projectOne(Trash{"A"}, entries);

    EXPECT_EQ(ids(projected), ids(entries));
    EXPECT_EQ(positions(projected), positions(entries));
    // Entries trashed by the projection carry the marker "pending" in place of a time.
    for (const char *id : {"A", "A1", "A2", "A1a"})
        EXPECT_EQ(entryWithID(projected, id)->deletedAt, "pending") << id;
    EXPECT_EQ(entryWithID(projected, "A2x")->deletedAt, "2023-05-05T00:00:00Z");
    EXPECT_FALSE(entryWithID(projected, "B")->deletedAt.has_value());
    // group() leaves the trashed A out, but B and R are not moved up: the positions compared above
    // still hold 1.5 and 7.
    EXPECT_EQ(group(projected), "B R");
}

TEST(OutlineProjection, ChangesApplyInQueueOrder) {
    // Insert N under A, move it to the top level before B, rename it, then trash A's branch.
    const QList<OutlineChange> changes = {
        change(Insert{outlineEntry("N", "A"), std::nullopt}),
        change(Move{"N", std::nullopt, "B", roadmap}),
        change(Rename{"N", "N", "Named"}),
        change(Trash{"A"}),
    };
    // Each change works on the result of the one before. N must exist before it can be moved, and
    // it must have left A before A is trashed; with the last change run ahead of the move, N would
    // be marked deleted along with the branch.
    const QList<Entry> projected = OutlineChange::project(changes, tree());
    EXPECT_EQ(group(projected), "N B R");
    EXPECT_EQ(entryWithID(projected, "N")->title, "Named");
    EXPECT_EQ(entryWithID(projected, "N")->placement, roadmap);
    EXPECT_FALSE(entryWithID(projected, "N")->deletedAt.has_value());
}

TEST(OutlineBranch, CollectsDescendantsOfEveryKindAndEndsOnCycles) {
    QList<Entry> entries = tree();
    entries.append(trashed(outlineEntry("A2x", "A2", 0)));
    entries.append(outlineEntry("A3", "A", 0, backlog, "c2")); // another collection still counts

    EXPECT_EQ(OutlineChange::branchIDs("A", entries), (QSet<QString>{"A", "A1", "A2", "A1a", "A2x", "A3"}));
    EXPECT_EQ(OutlineChange::branchIDs("B", entries), QSet<QString>{"B"});
    // The id asked for is always part of the result, even when no entry has it, so the set is
    // never empty.
    EXPECT_EQ(OutlineChange::branchIDs("nobody", entries), QSet<QString>{"nobody"});

    const QList<Entry> cycle = {outlineEntry("X", "Z"), outlineEntry("Y", "X"), outlineEntry("Z", "Y")};
    // From Y the children run to Z, then X, then back to Y. An id already collected is not
    // followed again, which is what ends the search.
    EXPECT_EQ(OutlineChange::branchIDs("Y", cycle), (QSet<QString>{"X", "Y", "Z"}));

    // A chain deeper than a few levels (L0 > L1 > ... > L7) whose top hangs under its bottom.
    QList<Entry> chain{outlineEntry("L0", "L7")};
    QSet<QString> all{"L0"};
    // Counting down while prepending leaves the list as L1, L2, up to L7, with L0 at the end. The
    // removeLast() below relies on that to take out L0.
    for (int level = 7; level >= 1; --level) {
        const QString id = QStringLiteral("L%1").arg(level);
        chain.prepend(outlineEntry(id, QStringLiteral("L%1").arg(level - 1)));
        all.insert(id);
    }
    EXPECT_EQ(OutlineChange::branchIDs("L0", chain), all);
    // From L5 the search goes through L6 and L7 to L0 and on to L4, so starting in the middle of
    // the loop still finds all eight.
    EXPECT_EQ(OutlineChange::branchIDs("L5", chain), all);
    chain.removeLast(); // without L0 the chain ends at L7
    EXPECT_EQ(OutlineChange::branchIDs("L5", chain), (QSet<QString>{"L5", "L6", "L7"}));
}

TEST(OutlineSelectionRoots, KeepsSelectedEntriesWithoutSelectedAncestorsInOutlineOrder) {
    QList<Entry> entries = tree();
    entries.append(trashed(outlineEntry("T", std::nullopt, 0)));
    entries.append(outlineEntry("T1", "T", 0));
    entries.append(outlineEntry("O1", "orphan-parent", 0));

    // Second case: A (0.5) comes before B (1.5), and within A the child A1 (0.5) comes before A2
    // (2.5), so A1a precedes A2 although it lies deeper. In the third, T1 is live itself but its
    // parent is in the trash, and O1's parent is not in the list; neither counts as a root.
    const struct {
        const char *name;
        QSet<QString> selected;
        QStringList expected;
    } cases[] = {
        {"parent with its child", {"A", "A1a", "B"}, {"A", "B"}},
        {"outline order, not selection order", {"B", "A2", "A1a"}, {"A1a", "A2", "B"}},
        {"trashed, under a trashed parent, orphaned or unknown", {"T", "T1", "O1", "nobody"}, {}},
        {"empty", {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OutlineChange::selectionRoots(c.selected, entries), c.expected);
    }

    // Equal positions: by id, unlike placing, which keeps list order.
    const QList<Entry> ties = {outlineEntry("b", std::nullopt, 1), outlineEntry("a", std::nullopt, 1),
                               outlineEntry("c", std::nullopt, 0)};
    // c leads with position 0; a and b tie at 1 and come out by id, although b is first in the
    // list.
    EXPECT_EQ(OutlineChange::selectionRoots({"a", "b", "c"}, ties), (QStringList{"c", "a", "b"}));
}

TEST(OutlineChangeConcerns, NamesTheEntriesOfEveryKind) {
    // A change concerns the entries it acts on, not those it merely names as parent or as the
    // sibling to go before.
    EXPECT_TRUE(change(Insert{outlineEntry("N"), "B"}).concerns("N"));
    EXPECT_FALSE(change(Insert{outlineEntry("N"), "B"}).concerns("B"));
    EXPECT_TRUE(change(Rename{"R", "a", "b"}).concerns("R"));
    EXPECT_TRUE(change(Move{"M", "P", std::nullopt, backlog}).concerns("M"));
    EXPECT_FALSE(change(Move{"M", "P", std::nullopt, backlog}).concerns("P"));
    EXPECT_TRUE(change(MoveSelection{{"S1", "S2"}, std::nullopt, std::nullopt, backlog}).concerns("S2"));
    EXPECT_TRUE(change(Trash{"T"}).concerns("T"));
    // Two changes with equal content still get different ids, so an id stands for one queued
    // change and not for what it does.
    EXPECT_NE(change(Trash{"T"}).id, change(Trash{"T"}).id);
}

// The copy of the entries made ahead on a worker serves the first change over exactly those entries, and
// never entries written to since or another list.
TEST(OutlineProjection, TheFirstChangeTakesTheCopyMadeAheadOnlyWhileItHoldsWhatTheEntriesHold) {
    QList<Entry> entries = tree();
    const QString original = entries.at(1).title;
    OutlineChange::adopt(OutlineChange::prepare(entries));
    const QList<OutlineChange> rename{change(Rename{"A1", original, "Renamed"})};
    // Starts a projection over the given list with no changes and then extends it by the rename,
    // the first write and so the moment a copy is needed. The result must not share storage with
    // the list it was made from.
    const auto renamedOver = [&](const QList<Entry> &over) {
        OutlineProjection projection;
        projection.reset({}, over);
        EXPECT_TRUE(projection.extend(rename, 0, nullptr));
        EXPECT_FALSE(projection.entries().isSharedWith(over));
        return projection.entries();
    };

    // Read after the copy was prepared and before the rename, so the difference covers only what
    // the rename itself copies.
    int copied = OutlineChange::copiedHere();
    QList<Entry> projected = renamedOver(entries);
    EXPECT_EQ(OutlineChange::copiedHere(), copied) << "taken, not copied";
    EXPECT_EQ(projected.at(1).title, QStringLiteral("Renamed"));
    // The rename was written to the copy; the list it was made from keeps the old title.
    EXPECT_EQ(entries.at(1).title, original);
    EXPECT_EQ(ids(projected), ids(entries));

    // Made again, then the entries are written to where they stand: the copy no longer holds the same.
    OutlineChange::adopt(OutlineChange::prepare(entries));
    Entry written = entries.at(2);
    written.title = QStringLiteral("Written");
    OutlineChange::replaceInPlace(entries, 2, written);
    copied = OutlineChange::copiedHere();
    projected = renamedOver(entries);
    EXPECT_EQ(OutlineChange::copiedHere(), copied + 1);
    EXPECT_EQ(projected.at(1).title, QStringLiteral("Renamed"));
    // The copy made ahead still has A2's earlier title, so using it would bring that title back
    // here.
    EXPECT_EQ(projected.at(2).title, QStringLiteral("Written"));

    // Made for one list, asked for another with the same outline.
    OutlineChange::adopt(OutlineChange::prepare(entries));
    QList<Entry> other = entries;
    // The list shares its data with entries until this write, which detaches it. Ids, parents and
    // positions stay equal, so only a comparison of more than the outline tells the two apart.
    other[3].title = QStringLiteral("Other");
    copied = OutlineChange::copiedHere();
    projected = renamedOver(other);
    EXPECT_EQ(OutlineChange::copiedHere(), copied + 1);
    EXPECT_EQ(projected.at(3).title, QStringLiteral("Other"));
    EXPECT_EQ(projected.at(1).title, QStringLiteral("Renamed"));
}

TEST(OutlineProjection, AnEntryWrittenInPlaceKeepsTheListAndWhatProjectionsStartFrom) {
    QList<Entry> entries = tree();
    const QList<OutlineChange> queue{change(Insert{outlineEntry("N", "A", 9), std::nullopt})};
    (void)OutlineChange::project(queue, entries); // projections here now start from `entries`
    // Read after the first projection, so the work of preparing for these entries is already
    // counted.
    const int built = OutlineChange::preparedHere();
    const Entry *data = entries.constData();

    // As the core returns it: equal texts in other strings, a new title and revision.
    Entry returned = entries.at(1);
    // Builds strings with storage of their own, so that finding the outline unchanged must rest on
    // comparing text, not on shared data.
    returned.id = QString::fromUtf8("A1");
    returned.parentId = QString::fromUtf8("A");
    returned.title = QStringLiteral("Renamed");
    returned.revision += 1;
    OutlineChange::replaceInPlace(entries, 1, returned);
    EXPECT_EQ(entries.constData(), data) << "written where it stands, not copied";

    const QList<Entry> projected = OutlineChange::project(queue, entries);
    // Title and revision do not affect who stands where, so the prepared starting point is still
    // good, yet the projection has to show the new title.
    EXPECT_EQ(OutlineChange::preparedHere(), built);
    EXPECT_EQ(projected.at(1).title, QStringLiteral("Renamed"));
    // N is appended to the list, although it belongs under A: the place in the outline comes from
    // parent and position, not from the list.
    EXPECT_EQ(ids(projected), (QStringList{"A", "A1", "A2", "A1a", "B", "R", "X", "N"}));
    EXPECT_EQ(projected.last().parentId, QStringLiteral("A"));

    // An entry that moved meanwhile is written all the same; what projections start from is worked out
    // again.
    Entry moved = entries.at(3);
    moved.parentId = QStringLiteral("B");
    OutlineChange::replaceInPlace(entries, 3, moved);
    const QList<Entry> after = OutlineChange::project(queue, entries);
    // A new parent changes the groups, so the starting point is prepared exactly once more.
    EXPECT_EQ(OutlineChange::preparedHere(), built + 1);
    EXPECT_EQ(after.at(3).parentId, QStringLiteral("B"));
}
