// The draft's edits as sequences of operations with the steps, groups and selection they leave, its
// validity, and loading from a snapshot.
#include "workflow_fixture.h"
#include "workflows/workflow_draft.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kelm;
using namespace kelm::test;

namespace {

// A draft of stored steps written as "Title" or "Group/Title": each group is made once, with the id
// "g:<title>"; each step has the id "s:<title>". New ids count up: "n1", "n2"...
WorkflowDraft draftOf(const QStringList &lines, const QString &selected = {}) {
    WorkflowDraft draft;
    int counter = 0;
    // The counter is captured by value, so each draft counts from n1 on its own and a copy of the
    // function carries on with its own count. The ids are therefore the same on every run.
    draft.makeID = [counter]() mutable { return QStringLiteral("n%1").arg(++counter); };
    for (const QString &line : lines) {
        // Without a slash the index is -1 and the whole line is the title. "G/B" has it at 1,
        // giving the group "G" and the title "B"; only the first slash separates.
        const qsizetype slash = line.indexOf(QLatin1Char('/'));
        StepDraft step;
        step.title = slash < 0 ? line : line.mid(slash + 1);
        // The id is derived from the title alone, not from the group, so titles within one list
        // must differ or two steps would share an id.
        step.id = "s:" + step.title;
        step.existing = true;
        if (slash >= 0) {
            const QString group = line.left(slash);
            step.groupId = "g:" + group;
            // Looked up before appending, so a group is made at its first mention and the groups
            // stand in the order in which the lines first name them.
            if (!draft.group(*step.groupId))
                draft.groups.append({*step.groupId, group});
        }
        draft.steps.append(step);
    }
    // With an empty argument the draft keeps its initial selection, which the table's cases read
    // as "-".
    if (!selected.isEmpty())
        draft.selectedID = selected;
    return draft;
}

// Writes the steps back in the notation draftOf() reads, so the lines before and after an
// operation can be compared directly. A step whose group is not in the draft shows as "?/Title",
// which makes a dangling group id visible as a mismatch.
QStringList stepLines(const WorkflowDraft &draft) {
    QStringList lines;
    for (const StepDraft &step : draft.steps) {
        if (!step.groupId)
            lines.append(step.title);
        else if (const GroupDraft *group = draft.group(*step.groupId))
            lines.append(group->title + "/" + step.title);
        else
            lines.append("?/" + step.title);
    }
    return lines;
}

// Lists the groups of the draft whether or not a step names them, so a group that should have been
// dropped with its last step still shows up here, where stepLines() would not reveal it.
QStringList groupTitles(const WorkflowDraft &draft) {
    QStringList titles;
    for (const GroupDraft &group : draft.groups)
        titles.append(group.title);
    return titles;
}

// The selected step's title, "[group title]" for a group, "-" for none.
QString selection(const WorkflowDraft &draft) {
    // A step is tried first, then a group. An id that matches neither comes out as "?" and the id,
    // which exposes a selection left on something that was removed.
    if (const auto index = draft.selectedIndex())
        return draft.steps.at(*index).title;
    if (const auto group = draft.selectedGroup())
        return "[" + draft.groups.at(*group).title + "]";
    return draft.selectedID ? "?" + *draft.selectedID : QStringLiteral("-");
}

// One row of the table: the steps to start from and the selected id, the operations to run, and
// then the steps, groups and selection expected afterwards.
struct Case {
    // Also becomes part of the test's name, so it must be unique within the table and consist of
    // characters GoogleTest accepts there.
    const char *name;
    QStringList lines;
    // An id as draftOf() makes it, such as "s:C" for a step or "g:G" for a group; empty for no
    // selection.
    QString selected;
    // May run several operations in a row, each starting from the selection the one before it
    // left.
    std::function<void(WorkflowDraft &)> operations;
    QStringList steps;
    QStringList groups;
    // In the notation of selection(), so it holds a title and not an id like the selected member
    // above.
    QString selection;
};

class DraftOperations : public ::testing::TestWithParam<Case> {};

// Compares all three views of the draft after each case, since an operation that orders the steps
// correctly can still leave an emptied group or a stale selection behind.
TEST_P(DraftOperations, LeaveStepsGroupsAndSelection) {
    const Case &c = GetParam();
    WorkflowDraft draft = draftOf(c.lines, c.selected);
    c.operations(draft);
    EXPECT_EQ(stepLines(draft), c.steps);
    EXPECT_EQ(groupTitles(draft), c.groups);
    EXPECT_EQ(selection(draft), c.selection);
}

// An ungrouped step at index 0, the group at 1 to 3 and an ungrouped step at 4, so the group has a
// neighbour on both sides and a true middle step. It is defined above the table because objects at
// namespace scope are initialized in the order of the file.
const QStringList threeInGroup{"A", "G/B", "G/C", "G/D", "E"};

// The cases pin a few rules together. A new step goes below the selected one, or to the end of the
// group if the selection is in or is a group. A step that leaves a group lands below what remains
// of it, so the group is not cut in two: taking C out of B, C, D gives B, D, C. A group that loses
// its last step is dropped. Dissolving a group keeps its steps and selects the first step of the
// whole draft, while removing a step selects the one that takes its index, or the new last one.
INSTANTIATE_TEST_SUITE_P(Table, DraftOperations,
                         ::testing::Values(Case{"AddStepInTheMiddleOfAGroupGoesToItsEnd",
                                                threeInGroup,
                                                "s:C",
                                                [](WorkflowDraft &d) { d.addStep(); },
                                                {"A", "G/B", "G/C", "G/D", "G/New step", "E"},
                                                {"G"},
                                                "New step"},
                                           Case{"AddStepWithTheGroupSelectedAppendsToIt",
                                                threeInGroup,
                                                "g:G",
                                                [](WorkflowDraft &d) { d.addStep(); },
                                                {"A", "G/B", "G/C", "G/D", "G/New step", "E"},
                                                {"G"},
                                                "New step"},
                                           Case{"AddStepBelowAnUngroupedStep",
                                                threeInGroup,
                                                "s:A",
                                                [](WorkflowDraft &d) { d.addStep(); },
                                                {"A", "New step", "G/B", "G/C", "G/D", "E"},
                                                {"G"},
                                                "New step"},
                                           Case{"AddStepWithNothingSelectedAppendsUngrouped",
                                                threeInGroup,
                                                "",
                                                [](WorkflowDraft &d) { d.addStep(); },
                                                {"A", "G/B", "G/C", "G/D", "E", "New step"},
                                                {"G"},
                                                "New step"},
                                           Case{"AddGroupWithNothingSelectedAddsAGroupAndAStep",
                                                {"A"},
                                                "",
                                                [](WorkflowDraft &d) { d.addGroup(); },
                                                {"A", "New group/New step"},
                                                {"New group"},
                                                "[New group]"},
                                           Case{"AddGroupWithAGroupSelectedAddsAGroupAndAStep",
                                                threeInGroup,
                                                "g:G",
                                                [](WorkflowDraft &d) { d.addGroup(); },
                                                {"A", "G/B", "G/C", "G/D", "E", "New group/New step"},
                                                {"G", "New group"},
                                                "[New group]"},
                                           Case{"AddGroupTakesTheMiddleStepBelowTheRestOfItsGroup",
                                                threeInGroup,
                                                "s:C",
                                                [](WorkflowDraft &d) { d.addGroup(); },
                                                {"A", "G/B", "G/D", "New group/C", "E"},
                                                {"G", "New group"},
                                                "[New group]"},
                                           Case{"AddGroupLeavesAnUngroupedStepInPlace",
                                                threeInGroup,
                                                "s:E",
                                                [](WorkflowDraft &d) { d.addGroup(); },
                                                {"A", "G/B", "G/C", "G/D", "New group/E"},
                                                {"G", "New group"},
                                                "[New group]"},
                                           Case{"AddGroupForTheOnlyStepOfAGroupDropsTheEmptiedGroup",
                                                {"A", "G/B"},
                                                "s:B",
                                                [](WorkflowDraft &d) { d.addGroup(); },
                                                {"A", "New group/B"},
                                                {"New group"},
                                                "[New group]"},
                                           Case{
                                               "JoiningAGroupMovesTheStepToItsEnd",
                                               {"A", "G/B", "G/C", "D"},
                                               "s:A",
                                               [](WorkflowDraft &d) { d.assignGroup(QStringLiteral("g:G")); },
                                               {"G/B", "G/C", "G/A", "D"},
                                               {"G"},
                                               "A"},
                                           Case{
                                               "AssigningTheOnlyStepOfAGroupElsewhereDropsTheGroup",
                                               {"H/A", "G/B", "C"},
                                               "s:A",
                                               [](WorkflowDraft &d) { d.assignGroup(QStringLiteral("g:G")); },
                                               {"G/B", "G/A", "C"},
                                               {"G"},
                                               "A"},
                                           Case{"UngroupingAMiddleStepPlacesItBelowTheGroup",
                                                threeInGroup,
                                                "s:C",
                                                [](WorkflowDraft &d) { d.assignGroup(std::nullopt); },
                                                {"A", "G/B", "G/D", "C", "E"},
                                                {"G"},
                                                "C"},
                                           Case{"UngroupingTheOnlyStepLeavesItInPlace",
                                                {"A", "G/B", "C"},
                                                "s:B",
                                                [](WorkflowDraft &d) { d.assignGroup(std::nullopt); },
                                                {"A", "B", "C"},
                                                {},
                                                "B"},
                                           Case{
                                               "AssigningTheSameGroupChangesNothing",
                                               threeInGroup,
                                               "s:B",
                                               [](WorkflowDraft &d) { d.assignGroup(QStringLiteral("g:G")); },
                                               threeInGroup,
                                               {"G"},
                                               "B"},
                                           Case{"DissolvingAGroupKeepsItsStepsInPlaceAndSelectsTheFirstStep",
                                                threeInGroup,
                                                "g:G",
                                                [](WorkflowDraft &d) { d.removeSelection(); },
                                                {"A", "B", "C", "D", "E"},
                                                {},
                                                "A"},
                                           Case{"RemovingTheLastStepSelectsTheNewLast",
                                                threeInGroup,
                                                "s:E",
                                                [](WorkflowDraft &d) { d.removeSelection(); },
                                                {"A", "G/B", "G/C", "G/D"},
                                                {"G"},
                                                "D"},
                                           Case{"RemovingAStepSelectsTheOneNowInItsPlace",
                                                threeInGroup,
                                                "s:C",
                                                [](WorkflowDraft &d) { d.removeSelection(); },
                                                {"A", "G/B", "G/D", "E"},
                                                {"G"},
                                                "D"},
                                           Case{"RemovingTheLastStepOfAGroupDropsIt",
                                                {"A", "G/B"},
                                                "s:B",
                                                [](WorkflowDraft &d) { d.removeSelection(); },
                                                {"A"},
                                                {},
                                                "A"},
                                           Case{"RemovingWithNothingSelectedDoesNothing",
                                                {"A", "B"},
                                                "",
                                                [](WorkflowDraft &d) { d.removeSelection(); },
                                                {"A", "B"},
                                                {},
                                                "-"},
                                           Case{"AGroupedStepMovesOnlyWithinItsGroup",
                                                threeInGroup,
                                                "s:B",
                                                [](WorkflowDraft &d) {
                                                    // B is already first in its group, so this does
                                                    // nothing: it neither leaves the group nor jumps
                                                    // over A.
                                                    d.reorder(-1);
                                                    // Swaps B with C. The result differs from the start
                                                    // by this one swap, which shows that the move up
                                                    // before it had no effect.
                                                    d.reorder(1);
                                                },
                                                {"A", "G/C", "G/B", "G/D", "E"},
                                                {"G"},
                                                "B"},
                                           Case{"TheLastStepOfAGroupCannotMoveDown",
                                                threeInGroup,
                                                "s:D",
                                                [](WorkflowDraft &d) { d.reorder(1); },
                                                threeInGroup,
                                                {"G"},
                                                "D"},
                                           Case{"TheGroupMovesWhole",
                                                threeInGroup,
                                                "g:G",
                                                [](WorkflowDraft &d) { d.reorder(-1); },
                                                {"G/B", "G/C", "G/D", "A", "E"},
                                                {"G"},
                                                "[G]"},
                                           Case{"AnUngroupedStepJumpsAGroupInOneMove",
                                                threeInGroup,
                                                "s:A",
                                                [](WorkflowDraft &d) { d.reorder(1); },
                                                {"G/B", "G/C", "G/D", "A", "E"},
                                                {"G"},
                                                "A"},
                                           // A stored group split in two runs: each run is a block, and the
                                           // group moves by its first block.
                                           Case{"ASplitGroupMovesByItsFirstBlock",
                                                {"G/A", "B", "G/C"},
                                                "g:G",
                                                [](WorkflowDraft &d) { d.reorder(1); },
                                                {"B", "G/A", "G/C"},
                                                {"G"},
                                                "[G]"},
                                           Case{
                                               "AStepOfASplitGroupJoinsAtTheGroupsLastStep",
                                               {"G/A", "B", "G/C"},
                                               "s:B",
                                               [](WorkflowDraft &d) { d.assignGroup(QStringLiteral("g:G")); },
                                               {"G/A", "G/C", "G/B"},
                                               {"G"},
                                               "B"},
                                           Case{"AddStepThenAddGroupThenUngroup",
                                                {"A"},
                                                "s:A",
                                                [](WorkflowDraft &d) {
                                                    // Puts "New step" below A and selects it, which is
                                                    // what the next call works on.
                                                    d.addStep();
                                                    // Wraps the selected step in a new group and selects
                                                    // the group, so no second step appears.
                                                    d.addGroup();
                                                    // Removes only the group, because the group is what
                                                    // is selected. "New step" stays, ungrouped, and the
                                                    // selection goes to A, the first step, not back to
                                                    // the step added above.
                                                    d.removeSelection();
                                                },
                                                {"A", "New step"},
                                                {},
                                                "A"}),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             // GoogleTest appends this to the test's name in place of a running
                             // index, so a failure names its case.
                             return std::string(info.param.name);
                         });

// The same limits as in the moves of the table, asked beforehand. A grouped step is bounded by its
// group: B cannot go up and D cannot go down, though other steps lie beyond them. A and E are
// bounded by the ends of the list, and the group G can go either way because A is above it and E
// below.
TEST(DraftMoves, CanReorderFollowsTheSelection) {
    const struct {
        QString selected;
        bool up;
        bool down;
    } cases[] = {
        {"", false, false},   {"s:A", false, true}, {"s:B", false, true}, {"s:C", true, true},
        {"s:D", true, false}, {"g:G", true, true},  {"s:E", true, false},
    };
    for (const auto &c : cases) {
        // The draft is const, so asking whether a move is possible cannot change it, and both
        // directions are judged from the same state.
        const WorkflowDraft draft = draftOf(threeInGroup, c.selected);
        EXPECT_EQ(draft.canReorder(-1), c.up) << c.selected.toStdString();
        EXPECT_EQ(draft.canReorder(1), c.down) << c.selected.toStdString();
    }
}

// The group G appears twice because other steps stand between its two runs: a block is a run of
// neighbours, not everything that shares a group.
TEST(DraftBlocks, CutTheStepsIntoRunsOfOneGroup) {
    const WorkflowDraft draft = draftOf({"G/A", "G/B", "C", "H/D", "G/E"});
    QStringList blocks;
    for (const WorkflowDraft::Block &block : draft.blocks())
        blocks.append(QStringLiteral("%1-%2").arg(block.begin).arg(block.end));
    EXPECT_EQ(blocks, QStringList({"0-2", "2-3", "3-4", "4-5"}));
}

TEST(DraftValidity, NeedsVisibleTitlesOfStepsAndOfTheGroupsTheyName) {
    // Each change is applied to a draft with the ungrouped step A at index 0 and the step B in the
    // group G, so groups[0] is a group that a step names.
    const struct {
        const char *name;
        std::function<void(WorkflowDraft &)> change;
        bool valid;
    } cases[] = {
        {"as loaded", [](WorkflowDraft &) {}, true},
        {"no steps", [](WorkflowDraft &d) { d.steps.clear(); }, false},
        {"a step title of spaces and a line break", [](WorkflowDraft &d) { d.steps[0].title = " \n\t "; },
         false},
        {"blank instructions", [](WorkflowDraft &d) { d.steps[0].instructions = "  "; }, true},
        {"a named group without a title", [](WorkflowDraft &d) { d.groups[0].title = "   "; }, false},
        // A stored group no step names is never shown or sent: its blank title must not block saving.
        {"an unnamed stored group without a title",
         [](WorkflowDraft &d) {
             // No step refers to "g:x", so its blank title is not looked at, unlike the blank
             // title of G in the case before.
             d.groups.append(GroupDraft{"g:x", " "});
         },
         true},
    };
    for (const auto &c : cases) {
        // Built anew for each case, so one change cannot carry over into the next.
        WorkflowDraft draft = draftOf({"A", "G/B"});
        c.change(draft);
        EXPECT_EQ(draft.valid(), c.valid) << c.name;
    }
}

// The two kinds of selection differ because removing a group only dissolves it. With the single
// step "G/A" the step itself could not go, yet its group can, since A remains afterwards.
TEST(DraftRemoval, IsOfferedForAGroupAndForAStepThatIsNotTheOnlyOne) {
    EXPECT_FALSE(draftOf({"A"}, "s:A").canRemoveSelection());
    EXPECT_TRUE(draftOf({"A", "B"}, "s:A").canRemoveSelection());
    EXPECT_TRUE(draftOf({"G/A"}, "g:G").canRemoveSelection());
    // With nothing selected there is nothing to remove, even though two steps would allow it.
    EXPECT_FALSE(draftOf({"A", "B"}).canRemoveSelection());
}

// Walks both limits from just below: 50 steps and 20 groups. The list of steps is brought to its
// edge first, then the list of groups.
TEST(DraftLimits, StopTheAddControls) {
    WorkflowDraft draft;
    // Stops at 49, where one more step still fits.
    for (int i = 0; i < 49; ++i)
        draft.steps.append(StepDraft{QString::number(i), "S"});
    EXPECT_TRUE(draft.canAddStep());
    EXPECT_TRUE(draft.canAddGroup());
    // The fiftieth step. Its id differs from those above, which run from 0 to 48.
    draft.steps.append(StepDraft{"50", "S"});
    EXPECT_FALSE(draft.canAddStep());
    // No group exists yet, so the full list of steps alone blocks this. Adding a group may have to
    // add a step along with it, as it does when nothing is selected.
    EXPECT_FALSE(draft.canAddGroup());
    // Back to 49 steps, so that whatever blocks the next checks is the number of groups and not
    // the number of steps.
    draft.steps.removeLast();
    for (int i = 0; i < 20; ++i)
        draft.groups.append(GroupDraft{QString::number(i), "G"});
    // The limit on groups does not touch steps: with 20 groups and 49 steps another step is still
    // possible.
    EXPECT_TRUE(draft.canAddStep());
    EXPECT_FALSE(draft.canAddGroup());
}

TEST(DraftLoading, TakesTheCollectionsStepsAndGroupsInStableOrder) {
    // The collection as the editor was opened with it, at revision 3. The snapshot lists the same
    // id at revision 7, and the two numbers tell below which of them was used.
    const Collection features = collectionRecord("c", "Features", 3);
    // The records are deliberately out of order. Of the steps in "c", x has position 2 while a and
    // b share position 1, so a must stay ahead of b as it is listed first. The groups are given
    // with 5 before 1, and one step and one group belong to "d" and have to be left out.
    Snapshot snapshot =
        snapshotWith(collectionRecord("c", "Features", 7),
                     {stepRecord("x", "c", 2, "Last"), stepRecord("a", "c", 1, "First of equals"),
                      stepRecord("other", "d", 0, "Elsewhere"),
                      stepRecord("b", "c", 1, "Second of equals", QStringLiteral("g2"))},
                     {groupRecord("g2", "c", "Later", 5), groupRecord("g1", "c", "Unused", 1),
                      groupRecord("gd", "d", "Elsewhere")});
    // Indexes in the snapshot follow the order written above: 0 is x, which ends up as
    // draft.steps[2] once sorted, and 1 is a, which becomes draft.steps[0].
    snapshot.steps[0].requireApproval = true;
    // An approval setting that is absent loads as false, which the check on draft.steps[0]
    // confirms.
    snapshot.steps[1].requireApproval = std::nullopt;
    snapshot.steps[0].fields = {{"f", "Preview", "link", true, {}}};

    WorkflowDraft draft;
    draft.load(snapshot, features);
    EXPECT_EQ(stepLines(draft), QStringList({"First of equals", "Later/Second of equals", "Last"}));
    // "Unused" is loaded although no step names it, and it comes first by its position of 1
    // against 5.
    EXPECT_EQ(groupTitles(draft), QStringList({"Unused", "Later"}));
    // The listed collection wins over the one passed in: 7 and not 3.
    EXPECT_EQ(draft.revision, 7);
    // The first step after sorting is selected, not the first one in the snapshot, which would be
    // x.
    EXPECT_EQ(draft.selectedID, "a");
    EXPECT_FALSE(draft.steps[0].requireApproval);
    EXPECT_TRUE(draft.steps[2].requireApproval);
    EXPECT_TRUE(draft.steps[2].existing);
    EXPECT_EQ(draft.steps[2].fields.size(), 1);

    // Not listed: the revision of the collection the editor was opened with.
    snapshot.collections.clear();
    // Loads into the draft that already holds revision 7, so the 3 checked next must have been
    // written by this call.
    draft.load(snapshot, features);
    EXPECT_EQ(draft.revision, 3);

    // A collection without steps loads without a selection, and the draft is not valid until a
    // step is added.
    WorkflowDraft empty;
    empty.load(snapshotWith(features), features);
    EXPECT_TRUE(empty.steps.isEmpty());
    EXPECT_EQ(empty.selectedID, std::nullopt);
    EXPECT_FALSE(empty.valid());
}

// The identifier serves as a plain string key, so its exact form matters: no braces and no
// capitals.
TEST(DraftIdentifiers, AreLowerCaseUuids) {
    const QString id = WorkflowDraft::newIdentifier();
    // 32 hexadecimal digits and 4 hyphens. The form with braces that QUuid gives by default would
    // have 38 characters.
    EXPECT_EQ(id.size(), 36);
    // Equal to its own lower-case copy, so no digit from A to F is a capital.
    EXPECT_EQ(id, id.toLower());
    // A second call has to give another value; a constant in the right form would pass the two
    // checks above.
    EXPECT_NE(id, WorkflowDraft::newIdentifier());
}

} // namespace
