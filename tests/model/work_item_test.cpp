/*
 * Checks the rules that turn raw run records into the items, filtered lists and sections of the
 * Work views. WorkItem::make joins runs with their steps, groups, collections and projects; an
 * item then derives its current step, labels and attention from those parts and a state computed
 * for a given time. WorkItem::visible filters and sorts the items, and WorkProjectSection::make
 * arranges them by project and collection. The last test runs the same filters through WorkCatalog
 * and through this plain path and requires equal results, so a change to one of the two has to be
 * made in the other.
 */
#include "model/work_catalog.h"
#include "model/work_item.h"
#include "model/work_sections.h"
#include "model_fixture.h"
#include "work_records.h"

#include <gtest/gtest.h>

namespace kelm {
namespace {

using S = WorkIndicatorState;

// Builds an item directly, with its names and project given instead of looked up, so a test can
// cover one rule without a whole snapshot. The names and "p1" stay the same whatever collection
// the run carries; a test that needs others changes the item afterwards.
WorkItem item(TaskRun run, QList<RunStep> steps = {}, QList<RunGroup> groups = {},
              const QDateTime &now = test::workNow()) {
    return WorkItem(std::move(run), QStringLiteral("Website"), QStringLiteral("Backlog"), std::move(steps),
                    std::move(groups), QStringLiteral("p1"), now);
}

// Takes the step by value, so the same base step can be given different approvals without the
// cases affecting each other.
RunStep withApproval(RunStep step, const QString &status) {
    step.approval = test::workApproval(status);
    return step;
}

QStringList ids(const QList<WorkItem> &items) {
    QStringList result;
    for (const WorkItem &item : items)
        result.append(item.id());
    return result;
}

QStringList stepIDs(const QList<RunStep> &steps) {
    QStringList result;
    for (const RunStep &step : steps)
        result.append(step.id);
    return result;
}

TEST(WorkItem, StepsAreOrderedByPositionStably) {
    const WorkItem ordered =
        item(test::workRun("r"), {test::workStep("c", "r", 3), test::workStep("a", "r", 1),
                                  test::workStep("b", "r", 2), test::workStep("a2", "r", 1)});
    // "a" and "a2" share position 1 and must stay in the order they were given, ahead of "b" at 2
    // and "c" at 3.
    EXPECT_EQ(stepIDs(ordered.steps), QStringList({"a", "a2", "b", "c"}));
}

TEST(WorkItem, CurrentStepAndStage) {
    // An active step wins wherever it stands; without one, the first step by position that is
    // neither completed nor skipped is current. So completed, pending, failed gives s2, and a
    // failed step can be current, as in completed, skipped, failed, which gives s3.
    struct Case {
        QStringList statuses; // by position 1, 2, 3
        const char *current;  // "" for none
        const char *stage;
    } cases[] = {
        {{"completed", "active", "pending"}, "s2", "Step s2"},
        {{"pending", "completed", "active"}, "s3", "Step s3"},
        {{"completed", "skipped", "failed"}, "s3", "Step s3"},
        {{"completed", "pending", "failed"}, "s2", "Step s2"},
        {{"completed", "skipped"}, "", "No unfinished steps"},
        {{}, "", "No unfinished steps"},
        {{"completed", "Active"}, "s2", "Step s2"}, // any other word is unfinished
    };
    for (const Case &c : cases) {
        QList<RunStep> steps;
        // Given in reverse order: the rule sorts by position itself.
        for (qsizetype i = c.statuses.size() - 1; i >= 0; --i)
            steps.append(test::workStep(QStringLiteral("s%1").arg(i + 1), "r", i + 1, c.statuses.at(i)));
        SCOPED_TRACE(c.statuses.join(",").toStdString());
        // Gets the unsorted list, s3 before s2 before s1, so the static function cannot rely on
        // the ordering that the WorkItem constructor does.
        const std::optional<RunStep> current = WorkItem::currentStep(steps);
        // A missing current step becomes a null QString, which compares equal to the empty text
        // the table uses for none.
        EXPECT_EQ(current ? current->id : QString(), QString::fromLatin1(c.current));
        EXPECT_EQ(item(test::workRun("r"), steps).currentTitle(), QString::fromLatin1(c.stage));
    }
    // The run's own end outranks its steps: s1 is still active, yet the stage tells that the work
    // stopped or finished.
    EXPECT_EQ(item(test::workRun("r", "cancelled"), {test::workStep("s1", "r", 1, "active")}).currentTitle(),
              "Work stopped");
    EXPECT_EQ(item(test::workRun("r", "completed"), {test::workStep("s1", "r", 1, "active")}).currentTitle(),
              "Finished");
}

// The cases pin an order of precedence. A closed time on a completed run comes first, then
// completed or cancelled, then a pending approval, then a failed step, and last the label of the
// run's state. Hence the run with both a failed step and a pending approval reads "Approval
// required", although the failed step is listed first.
TEST(WorkItem, StatusLabel) {
    TaskRun closed = test::workRun("r", "completed");
    // The closing time is what separates "Completed manually" from "Reported complete"; both runs
    // have the status "completed".
    closed.closedAt = QStringLiteral("2025-03-03T10:00:00Z");
    const RunStep pending = withApproval(test::workStep("s1", "r", 1, "active"), "pending");
    const RunStep failed = test::workStep("s2", "r", 2, "failed");
    // A decided approval no longer asks for anything, so the label falls through to the state of a
    // run without a lease, "Ready to resume".
    const RunStep approved = withApproval(test::workStep("s3", "r", 3, "active"), "approved");
    struct Case {
        TaskRun run;
        QList<RunStep> steps;
        const char *label;
    } cases[] = {
        {closed, {pending, failed}, "Completed manually"},
        {test::workRun("r", "completed"), {pending, failed}, "Reported complete"},
        {test::workRun("r", "cancelled"), {pending, failed}, "Cancelled"},
        {test::workRun("r"), {failed, pending}, "Approval required"},
        {test::workRun("r", "blocked"), {failed}, "Failed step"},
        {test::workRun("r"), {approved}, "Ready to resume"},
        {test::workRun("r", "waiting"), {}, "Needs your input"},
        {test::workRun("r", "Completed"), {}, "Ready to resume"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(item(c.run, c.steps).statusLabel(), QString::fromLatin1(c.label));
    }
}

TEST(WorkItem, StepIndicatorsAndDescriptions) {
    // The step "now" is the only active one and therefore current, though it stands third. The
    // group ids cover a titled group, no group, a group that does not exist and a group with an
    // empty title.
    const QList<RunStep> steps{test::workStep("done", "r", 1, "completed", QString("g1")),
                               test::workStep("skip", "r", 2, "skipped"),
                               test::workStep("now", "r", 3, "active", QString("g1")),
                               test::workStep("later", "r", 4, "pending", QString("missing")),
                               test::workStep("empty", "r", 5, "pending", QString("g2"))};
    const QList<RunGroup> groups{test::workGroup("g1", "r", "Review"), test::workGroup("g2", "r", "")};

    TaskRun blocked = test::workRun("r", "blocked");
    // The run is blocked so that the current step's state can be told apart from anything its own
    // status "active" could give.
    const WorkItem live = item(blocked, steps, groups);
    EXPECT_EQ(live.indicator(steps[0]), S::completed);
    EXPECT_EQ(live.indicator(steps[1]), S::skipped);
    EXPECT_EQ(live.indicator(steps[2]), S::blocked) << "the current step takes the run's state";
    EXPECT_EQ(live.indicator(steps[3]), S::pending);
    EXPECT_EQ(live.stepDescription(steps[2]), QString::fromUtf8("Review · Step now · Blocked"));
    EXPECT_EQ(live.stepDescription(steps[3]), QString::fromUtf8("Step later · Pending")) << "unknown group";
    EXPECT_EQ(live.stepDescription(steps[4]), QString::fromUtf8("Step empty · Pending"))
        << "an empty group title leaves no dot before the step";
    EXPECT_EQ(live.stepDescription(steps[1]), QString::fromUtf8("Step skip · Skipped"));

    const WorkItem cancelled = item(test::workRun("r", "cancelled"), steps, groups);
    EXPECT_EQ(cancelled.indicator(steps[0]), S::completed);
    // Cancelling a run cancels its unfinished steps, current or not, while completed ones keep
    // their state.
    EXPECT_EQ(cancelled.indicator(steps[2]), S::cancelled);
    EXPECT_EQ(cancelled.indicator(steps[3]), S::cancelled);
    const WorkItem completed = item(test::workRun("r", "completed"), steps, groups);
    // A finished run has no current step to take the run's state, so a step left active falls back
    // to pending instead of showing as completed.
    EXPECT_EQ(completed.indicator(steps[2]), S::pending);
    // This step is not in the item's list: its state follows from its own status, and a failure
    // stays visible after the run has completed.
    EXPECT_EQ(completed.indicator(test::workStep("f", "r", 9, "failed")), S::failed);
}

TEST(WorkItem, AStepAwaitingApprovalWaitsInEveryState) {
    // The agent keeps its claim alive while the owner reviews: the run itself reads as running.
    TaskRun connected = test::workRun("r");
    // Five minutes past the test's now, so the run reads as running and needsInput can only come
    // from the step's approval.
    connected.claimExpiresAt = QStringLiteral("2025-03-03T12:05:00Z");
    const RunStep awaiting = withApproval(test::workStep("review", "r", 1, "active"), "pending");
    // Same step with the approval decided: it goes back to the usual rule, the run's state when
    // current and pending when not.
    const RunStep approved = withApproval(test::workStep("review", "r", 1, "active"), "approved");
    struct Case {
        const char *name;
        TaskRun run;
        RunStep step;
        bool current; // else an earlier active step is the run's current one
        S state;
    } cases[] = {
        {"submitted for review", connected, awaiting, true, S::needsInput},
        {"not the current step", connected, awaiting, false, S::needsInput},
        {"decided", connected, approved, true, S::running},
        {"decided, not current", connected, approved, false, S::pending},
        {"run cancelled", test::workRun("r", "cancelled"), awaiting, true, S::cancelled},
        {"run completed", test::workRun("r", "completed"), awaiting, true, S::pending},
        {"step completed", connected, withApproval(test::workStep("review", "r", 1, "completed"), "pending"),
         true, S::completed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // "next" stays pending at position 3, so it never takes the place of the active step under
        // test.
        QList<RunStep> steps{c.step, test::workStep("next", "r", 3)};
        if (!c.current)
            steps.append(test::workStep("first", "r", 0, "active"));
        // With "first" active at position 0, the step under test at 1 is no longer current. A
        // pending approval still shows needsInput there, but an approved one drops to pending. An
        // ended run or a completed step outranks the waiting approval.
        EXPECT_EQ(item(c.run, steps).indicator(c.step), c.state);
    }
    const WorkItem work = item(connected, {awaiting});
    ASSERT_EQ(work.statusLabel(), "Approval required");
    EXPECT_EQ(work.stepDescription(awaiting), QString::fromUtf8("Step review · Needs your input"));
}

// The first half checks that an empty name takes its separator with it. The second half checks
// which step is selected when an item is opened.
TEST(WorkItem, ContextAndInitialStep) {
    WorkItem named = item(test::workRun("r"));
    EXPECT_EQ(named.context(), QString::fromUtf8("Website · Backlog"));
    named.collectionName.clear();
    EXPECT_EQ(named.context(), "Website");
    named.projectName.clear();
    EXPECT_EQ(named.context(), "");
    named.collectionName = QStringLiteral("Backlog");
    EXPECT_EQ(named.context(), "Backlog");

    const QList<RunStep> steps{test::workStep("b", "r", 2, "active"),
                               test::workStep("a", "r", 1, "completed")};
    const WorkItem live = item(test::workRun("r"), steps);
    // A requested step is kept if the item has it, even when another is current. An unknown or
    // absent request falls back to the current step, "b".
    EXPECT_EQ(live.initialStepID(QString("a")), "a");
    EXPECT_EQ(live.initialStepID(QString("nope")), "b");
    EXPECT_EQ(live.initialStepID(std::nullopt), "b");
    // An ended run opens at its first step by position, "a" at 1, although "b" is listed first and
    // still active.
    EXPECT_EQ(item(test::workRun("r", "completed"), steps).initialStepID(std::nullopt), "a");
    EXPECT_EQ(item(test::workRun("r", "cancelled"), steps).initialStepID(std::nullopt), "a");
    // Without steps there is nothing to select, so even an explicit request gives no id.
    EXPECT_EQ(item(test::workRun("r")).initialStepID(QString("a")), std::nullopt);
}

// A pending approval outranks a failed step, and both outrank the run's own state, so "running,
// both" shows needsInput. An ended run ignores both and never asks for attention. Without either,
// attention follows the state: ready, blocked and needsInput ask for it, running and external do
// not.
TEST(WorkItem, AttentionAndOverviewState) {
    TaskRun running = test::workRun("r");
    running.claimExpiresAt = QStringLiteral("2030-01-01T00:00:00Z");
    TaskRun external = test::workRun("r", "waiting");
    external.waitingFor = QStringLiteral("external");
    const RunStep pending = withApproval(test::workStep("s1", "r", 1, "active"), "pending");
    // Asking for changes is a decision too: only a pending approval waits for the owner.
    const RunStep decided = withApproval(test::workStep("s1", "r", 1, "active"), "changes_requested");
    const RunStep failed = test::workStep("s2", "r", 2, "failed");
    struct Case {
        const char *name;
        TaskRun run;
        QList<RunStep> steps;
        bool attention;
        S overview;
    } cases[] = {
        {"running", running, {}, false, S::running},
        {"running, decided approval", running, {decided}, false, S::running},
        {"running, pending approval", running, {pending}, true, S::needsInput},
        {"running, failed step", running, {failed}, true, S::failed},
        {"running, both", running, {failed, pending}, true, S::needsInput},
        {"external", external, {}, false, S::external},
        {"external, failed step", external, {failed}, true, S::failed},
        {"ready", test::workRun("r"), {}, true, S::ready},
        {"blocked", test::workRun("r", "blocked"), {}, true, S::blocked},
        {"waiting", test::workRun("r", "waiting"), {}, true, S::needsInput},
        {"completed, failed step", test::workRun("r", "completed"), {failed, pending}, false, S::completed},
        {"cancelled, failed step", test::workRun("r", "cancelled"), {failed}, false, S::cancelled},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const WorkItem made = item(c.run, c.steps);
        EXPECT_EQ(made.needsAttention(), c.attention);
        EXPECT_EQ(made.overviewState(), c.overview);
    }
}

// Holds the awkward records on purpose: the collection id "c1" twice, under different projects, a
// collection whose project "gone" is never listed, and a run in a collection that does not exist.
// The steps of r1 come in reverse position order and its groups out of id order, so tests can tell
// sorting from keeping the order.
WorkSnapshot summary() {
    WorkSnapshot work;
    work.collections = {
        test::workCollection("c1", "p1", "Backlog", 2), test::workCollection("c2", "p2", "Ideas", 1),
        test::workCollection("c1", "p2", "Duplicate", 0), test::workCollection("c3", "gone", "Orphan", 0)};
    work.runs = {test::workRun("r1", "active", "c1"), test::workRun("r2", "active", "c2"),
                 test::workRun("r3", "active", "c3"), test::workRun("r4", "active", "missing")};
    work.steps = {test::workStep("s2", "r1", 2), test::workStep("s1", "r1", 1), test::workStep("x", "r2", 1)};
    work.groups = {test::workGroup("g2", "r1", "Second"), test::workGroup("g1", "r1", "First")};
    return work;
}

TEST(WorkItem, MakeJoinsNamesStepsAndGroupsKeepingTheFirstOfRepeatedIDs) {
    const QList<Project> projects{test::workProject("p1", "Website"), test::workProject("p2", "Mobile"),
                                  test::workProject("p1", "Repeated")};
    const QList<WorkItem> items = WorkItem::make(summary(), projects, test::workNow());
    // One item per run, in the order of the runs; sorting by time is left to visible.
    ASSERT_EQ(ids(items), QStringList({"r1", "r2", "r3", "r4"}));
    EXPECT_EQ(items[0].collectionName, "Backlog") << "the first record of a repeated collection id";
    // The project is reached through the run's collection, so taking the second "c1" record would
    // move this item to "p2".
    EXPECT_EQ(items[0].projectID, "p1");
    EXPECT_EQ(items[0].projectName, "Website") << "the first record of a repeated project id";
    EXPECT_EQ(stepIDs(items[0].steps), QStringList({"s1", "s2"}));
    ASSERT_EQ(items[0].groups.size(), 2);
    EXPECT_EQ(items[0].groups[0].id, "g2") << "groups keep their given order";
    EXPECT_EQ(items[1].projectName, "Mobile");
    EXPECT_EQ(items[2].collectionName, "Orphan");
    // The project id is kept although no project has it, so the item can still be grouped under
    // it; only the name is empty.
    EXPECT_EQ(items[2].projectID, "gone");
    EXPECT_EQ(items[2].projectName, "") << "a project missing from the list";
    // A run without a known collection is not dropped: it becomes an item with empty names and an
    // empty project id.
    EXPECT_EQ(items[3].collectionName, "");
    EXPECT_EQ(items[3].projectID, "");
    EXPECT_TRUE(items[3].steps.isEmpty());
    EXPECT_EQ(items[3].state, S::ready);
}

TEST(WorkItem, VisibleFilters) {
    TaskRun completedFailed = test::workRun("done", "completed", "c1");
    TaskRun external = test::workRun("ext", "waiting", "c1");
    external.waitingFor = QStringLiteral("external");
    TaskRun otherCollection = test::workRun("other", "blocked", "c2");
    TaskRun cancelled = test::workRun("stop", "cancelled", "c1");
    QList<WorkItem> items{item(completedFailed, {test::workStep("f", "done", 1, "failed")}), item(external),
                          item(otherCollection), item(cancelled),
                          item(test::workRun("ready", "active", "c1"))};
    // The helper gives "p1" to every item, so this one is moved to make the project filter select
    // something.
    items[2].projectID = QStringLiteral("p2");
    struct Case {
        const char *name;
        std::optional<QString> collection;
        QString query;
        // These flags narrow or widen separately. Attention alone does not bring ended runs in or
        // keep them: with all three set, the completed run is still left out despite its failed
        // step.
        bool attention, completed, cancelled;
        std::optional<QString> project;
        QStringList expected; // sorted by id: every updatedAt is equal
    } cases[] = {
        {"open work", std::nullopt, "", false, false, false, std::nullopt, {"ext", "other", "ready"}},
        {"all work",
         std::nullopt,
         "",
         false,
         true,
         true,
         std::nullopt,
         {"done", "ext", "other", "ready", "stop"}},
        {"needs attention", std::nullopt, "", true, true, true, std::nullopt, {"other", "ready"}},
        {"collection", QString("c1"), "", false, false, false, std::nullopt, {"ext", "ready"}},
        {"project", std::nullopt, "", false, false, false, QString("p2"), {"other"}},
        {"project is compared exactly", std::nullopt, "", false, false, false, QString("P2"), {}},
        {"blank search", std::nullopt, "  \t ", false, false, false, std::nullopt, {"ext", "other", "ready"}},
        {"search", std::nullopt, "stale ready", false, true, true, std::nullopt, {}},
        {"search status", std::nullopt, "resume", false, false, false, std::nullopt, {"ready"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Of what the tests set on the ready run, only its label "Ready to resume" holds the word
        // "resume", so that case proves the status label is searched. "stale ready" finds nothing,
        // although "ready" alone occurs in that item.
        EXPECT_EQ(ids(WorkItem::visible(items, c.collection, c.query, c.attention, c.completed, c.cancelled,
                                        c.project)),
                  c.expected);
    }
}

// The times are chosen so that comparing them as texts would give a wrong order. "a-tie" at
// 12:00+01:00 and "b-tie" at 11:00Z are the same instant, and the id settles the tie; "half" is
// 500 ms newer than "whole" and comes before it.
TEST(WorkItem, VisibleOrdersByTheInstantOfTheUpdateNewestFirst) {
    // Written without fractional seconds, "…:00Z" is the greater text but the older time.
    QList<WorkItem> items{
        item(test::workRun("whole", "active", "c1", "2025-03-03T10:00:00Z")),
        item(test::workRun("half", "active", "c1", "2025-03-03T10:00:00.500Z")),
        item(test::workRun("b-tie", "active", "c1", "2025-03-03T11:00:00Z")),
        item(test::workRun("a-tie", "active", "c1", "2025-03-03T12:00:00+01:00")),
        item(test::workRun("late", "active", "c1", "2025-03-03T10:30:00Z")),
        item(test::workRun("garbage", "active", "c1", "yesterday")),
        item(test::workRun("blank", "active", "c1", "")),
    };
    const QList<WorkItem> visible =
        WorkItem::visible(items, std::nullopt, "", false, true, true, std::nullopt);
    // Unparsed values take their text's place: "yesterday" sorts above every year, "" below.
    EXPECT_EQ(ids(visible), QStringList({"garbage", "a-tie", "b-tie", "late", "half", "whole", "blank"}));
}

TEST(WorkSections, OrderGroupsAndCounts) {
    const QList<Project> projects{test::workProject("p2", "Second"), test::workProject("p1", "First"),
                                  test::workProject("p2", "Repeated")};
    // The order inside a project goes by position, so "cz" at 0.5 leads although it is listed
    // third. "ca" and "cb" tie at 1 and do not keep their list order. The repeated "cb" at -5 must
    // be ignored, or it would come first.
    const QList<Collection> collections{
        test::workCollection("cb", "p1", "B", 1), test::workCollection("ca", "p1", "A", 1),
        test::workCollection("cz", "p1", "Z", 0.5), test::workCollection("cb", "p1", "B again", -5)};
    // Gives items names that differ from those in the project and collection lists, so the checks
    // below can tell that section names come from the items: "name-p1", not "First".
    const auto at = [](QString id, QString collection, QString projectID, QString status = "active") {
        WorkItem made(test::workRun(id, status, collection), "name-" + projectID, "col-" + collection, {}, {},
                      projectID, test::workNow());
        return made;
    };
    // The items of one collection are spread out, "cb" at 1 and 9, and the unlisted projects and
    // collections appear in reverse order, so the expected order cannot arise from the input by
    // chance.
    const QList<WorkItem> items{at("1", "cb", "p1"),       at("2", "missing2", "p1"),
                                at("3", "ca", "p1"),       at("4", "x", "unknown-b"),
                                at("5", "cz", "p1"),       at("6", "y", ""),
                                at("7", "x", "unknown-a"), at("8", "k", "p2", "completed"),
                                at("9", "cb", "p1"),       at("10", "missing1", "p1")};
    const QList<WorkProjectSection> sections = WorkProjectSection::make(items, projects, collections);
    QStringList projectOrder;
    for (const WorkProjectSection &section : sections)
        projectOrder.append(section.id);
    // Listed projects by their place; the rest, the empty id included, by id.
    EXPECT_EQ(projectOrder, QStringList({"p2", "p1", "", "unknown-a", "unknown-b"}));
    const WorkProjectSection &p1 = sections[1];
    EXPECT_EQ(p1.name, "name-p1");
    // Counts items across the project's collections: 1, 2, 3, 5, 9 and 10.
    EXPECT_EQ(p1.count(), 6);
    QStringList collectionOrder;
    for (const WorkCollectionSection &section : p1.collections)
        collectionOrder.append(section.id);
    // Collections missing from the list come after the listed ones and are sorted, since
    // "missing2" is met first among the items.
    EXPECT_EQ(collectionOrder, QStringList({"cz", "ca", "cb", "missing1", "missing2"}));
    EXPECT_EQ(ids(p1.collections[2].items), QStringList({"1", "9"})) << "items keep their order";
    EXPECT_EQ(p1.collections[2].name, "col-cb");
    EXPECT_EQ(p1.collections[2].attentionCount(), 2) << "ready runs";
    // The first section is "p2", whose only item is the completed run 8.
    EXPECT_EQ(sections[0].collections[0].attentionCount(), 0) << "a completed run";
}

TEST(WorkSections, AttentionCount) {
    TaskRun running = test::workRun("run", "active");
    running.claimExpiresAt = QStringLiteral("2030-01-01T00:00:00Z");
    const RunStep failed = test::workStep("f", "x", 1, "failed");
    const auto count = [](QList<WorkItem> items) {
        WorkCollectionSection section{"c1", "Backlog", std::move(items)};
        return section.attentionCount();
    };
    EXPECT_EQ(count({item(running)}), 0);
    EXPECT_EQ(count({item(test::workRun("ready"))}), 1);
    EXPECT_EQ(count({item(test::workRun("done", "completed"), {failed})}), 0);
    // Items are counted, not failed steps or states: the running item with a failed step and the
    // ready one count, the plain running one does not.
    EXPECT_EQ(count({item(running, {failed}), item(test::workRun("ready")), item(running)}), 2);
}

TEST(WorkCatalog, ListsWhatVisibleListsAndFollowsTheClock) {
    WorkSnapshot work = summary();
    // The lease ends at 12:30, between the two times used below, so the same catalog must give
    // this run two different states.
    work.runs[0].claimExpiresAt = QStringLiteral("2025-03-03T12:30:00Z");
    work.runs[1].updatedAt = QStringLiteral("2025-03-03T11:00:00.250Z");
    work.runs[2].status = QStringLiteral("completed");
    work.runs[3].updatedAt = QStringLiteral("2025-03-03T11:00:00Z");
    // Shares the update time of r2 to the millisecond, which makes the catalog settle a tie the
    // way visible does, by id. r4, a quarter of a second older, checks that the fraction counts.
    work.runs.append(test::workRun("r5", "waiting", "c2", "2025-03-03T11:00:00.250Z"));
    const QList<Project> projects{test::workProject("p1", "Website"), test::workProject("p2", "Mobile")};
    // Built once, before the loop, and asked at both times, so a state remembered from the first
    // round would show up in the second.
    WorkCatalog catalog(work, projects);
    const QList<WorkFilter> filters{{},
                                    {std::nullopt, std::nullopt, "", true, false, false},
                                    {QString("c1"), std::nullopt, "", false, true, true},
                                    {std::nullopt, QString("p2"), "", false, false, false},
                                    {std::nullopt, std::nullopt, "step s1", false, true, true},
                                    {std::nullopt, std::nullopt, "ready", false, false, false}};
    for (const QDateTime &now : {test::workNow(), test::workNow().addSecs(3600)}) {
        // The reference result is made afresh for each time, as an item's state is fixed when it
        // is built.
        const QList<WorkItem> made = WorkItem::make(work, projects, now);
        for (const WorkFilter &f : filters) {
            SCOPED_TRACE(f.query.toStdString());
            const QList<WorkItem> expected =
                WorkItem::visible(made, f.collectionID, f.query, f.needsAttention, f.includeCompleted,
                                  f.includeCancelled, f.projectID);
            const QList<WorkItem> listed = catalog.visible(f, now);
            // Stops on a difference, because the loop below uses the positions of one list to
            // index the other.
            ASSERT_EQ(ids(listed), ids(expected));
            for (qsizetype i = 0; i < listed.size(); ++i)
                EXPECT_EQ(listed[i].state, expected[i].state);
            // Its own arrangement of the sections is the one the rule makes.
            const WorkCatalog::Listing listing = catalog.listSections(f, now);
            // The plan takes plain pointers. They borrow from the shared items in listing, which
            // has to outlive them, and they keep the listing's order.
            QList<const WorkItem *> pointers;
            for (const auto &shared : listing.items)
                pointers.append(shared.get());
            const QList<WorkSectionPlan> plans = WorkSectionPlan::make(pointers, projects, work.collections);
            // The sizes are asserted before each level of indexing; a mere expectation would let
            // the loops read past the end of the shorter list.
            ASSERT_EQ(listing.sections.size(), plans.size());
            for (qsizetype p = 0; p < plans.size(); ++p) {
                EXPECT_EQ(listing.sections[p].id, plans[p].id);
                ASSERT_EQ(listing.sections[p].collections.size(), plans[p].collections.size());
                for (qsizetype c = 0; c < plans[p].collections.size(); ++c) {
                    EXPECT_EQ(listing.sections[p].collections[c].id, plans[p].collections[c].id);
                    EXPECT_EQ(listing.sections[p].collections[c].items, plans[p].collections[c].items);
                }
            }
        }
    }
    // The leased run is running now and stale an hour later: the catalog keeps no state.
    EXPECT_EQ(catalog.visible({}, test::workNow()).constLast().state, S::running);
    // The run r1 is last because its update at 10:00 is the oldest left: r2 and r5 stand at
    // 11:00:00.250, r4 at 11:00:00, and r3, also at 10:00, is completed and filtered out.
    EXPECT_EQ(catalog.visible({}, test::workNow().addSecs(3600)).constLast().state, S::stale);
}

} // namespace
} // namespace kelm
