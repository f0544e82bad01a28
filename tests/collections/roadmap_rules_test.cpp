// The widget-free rules of the collection screens: which Roadmap entries stay open, the daily allowance
// the owner types, target days across time zones, milestone progress and the rows of the dates roadmap.
#include "model/daily_pace.h"
#include "model/milestone_progress.h"
#include "model/planning_date.h"
#include "outline/dates_roadmap_plan.h"
#include "outline/roadmap_presentation.h"

#include <QSet>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace kelm {
namespace {

// The defaults describe an accepted, live Roadmap entry of collection C, so a test changes only
// the field it is about. Titles are the id with "Title " in front, which is why parents later
// appear as "Title B".
Entry entry(const QString &id, std::optional<QString> parent = std::nullopt, bool task = false,
            const QString &placement = QStringLiteral("roadmap")) {
    Entry e;
    e.id = id;
    e.collectionId = QStringLiteral("C");
    e.parentId = std::move(parent);
    e.title = QStringLiteral("Title ") + id;
    e.suggestion = QStringLiteral("accepted");
    e.placement = placement;
    e.isTask = task;
    return e;
}

// The default id joins entry and status, so two runs of one entry stay distinct as long as their
// statuses differ. Two with the same status need an explicit id.
TaskRun run(const QString &entryID, const QString &status, const QString &id = {}) {
    TaskRun r;
    r.id = id.isEmpty() ? QStringLiteral("run-") + entryID + status : id;
    r.entryId = entryID;
    r.collectionId = QStringLiteral("C");
    r.status = status;
    return r;
}

// Keeps the order of the list, so comparing the result checks the order as well as the content.
QStringList ids(const QList<Entry> &entries) {
    QStringList out;
    for (const Entry &e : entries)
        out.append(e.id);
    return out;
}

// ----- Open Roadmap entries -------------------------------------------------------------------------

TEST(OpenEntries, DropClosedTasksAndTheirBranchesAndEndOnCyclesAndMissingParents) {
    // The closed set holds ids, which need not occur in entries; kept is expected in the order of
    // the input.
    struct Case {
        const char *name;
        QList<Entry> entries;
        QSet<QString> closed;
        QStringList kept;
    };
    const QList<Entry> tree{entry("A"), entry("B", "A"), entry("C", "B"), entry("D")};
    // An entry goes when its own id or one met on the walk up its parents is closed. With B
    // closed, C goes because its parent is B, while A above it stays. In the cycle with B closed,
    // A reaches B directly and C reaches it through A, so nothing is left. The parent id "gone" is
    // matched against the closed set even though no entry has it, whereas "elsewhere" is in
    // neither and leaves B open.
    const Case cases[] = {
        {"nothing closed keeps the list", tree, {}, {"A", "B", "C", "D"}},
        {"a closed task takes its branch", tree, {"B"}, {"A", "D"}},
        {"a closed root takes everything under it", tree, {"A"}, {"D"}},
        {"a cycle with neither closed is kept", {entry("A", "B"), entry("B", "A")}, {"X"}, {"A", "B"}},
        {"a cycle with one closed goes whole",
         {entry("A", "B"), entry("B", "A"), entry("C", "A")},
         {"B"},
         {}},
        {"a closed parent missing from the list drops its child",
         {entry("A", "gone"), entry("B", "elsewhere")},
         {"gone"},
         {"B"}},
        {"a self-parented entry ends", {entry("A", "A"), entry("B")}, {"Z"}, {"A", "B"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(RoadmapPresentation::openEntries(c.entries, c.closed)), c.kept);
    }
}

// ----- Daily allowance -------------------------------------------------------------------------------

TEST(DailyPace, TakesOnlyAPlainWholeNumberInRange) {
    // An empty value means that the text is refused, which differs from an accepted 0.
    struct Case {
        QString text;
        std::optional<qint64> value;
    };
    // The limits are inclusive: 10000 passes and 10001 does not. One sign and leading zeros are
    // allowed, so "-0" is 0, but "-1" falls below the range. Spaces are not trimmed, and
    // separators, exponents and digits outside ASCII are refused. The long run of nines does not
    // fit in 64 bits and must come back as refused, not as a wrapped number.
    const Case cases[] = {
        {"0", 0},      {"7", 7},         {"+7", 7},
        {"-0", 0},     {"10000", 10000}, {"007", 7},
        {"10001", {}}, {"-1", {}},       {"1.5", {}},
        {" 5", {}},    {"5 ", {}},       {"", {}},
        {"+", {}},     {"-", {}},        {"1,000", {}},
        {"++1", {}},   {"٣", {}},        {"99999999999999999999999", {}},
        {"1e3", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DailyPace::parse(c.text), c.value) << '"' << c.text.toStdString() << '"';
    EXPECT_EQ(DailyPace::refusal(),
              QStringLiteral("Enter a whole number from 0 to 10,000. Zero turns on No daily limit."));
}

// ----- Target days -----------------------------------------------------------------------------------

TEST(PlanningDate, TheDayPickedIsTheDaySentInZonesFarFromUtc) {
    // The first two zones are 25 hours apart, at UTC+14 and UTC-11, and Kolkata adds an offset
    // that is not a whole hour.
    for (const char *name : {"Pacific/Kiritimati", "Pacific/Pago_Pago", "UTC", "Asia/Kolkata"}) {
        SCOPED_TRACE(name);
        const QTimeZone zone(name);
        ASSERT_TRUE(zone.isValid());
        for (const QString &day : {QStringLiteral("2024-03-05"), QStringLiteral("2025-06-30"),
                                   QStringLiteral("2024-02-29"), QStringLiteral("2025-12-31")}) {
            // The text becomes noon of that day in the zone. In Kiritimati noon of 2024-03-05 is
            // 22:00 UTC on 4 March, so reading the moment back in UTC would lose a day; in Pago
            // Pago it is 23:00 UTC on the 5th. Both directions must use the same zone.
            const std::optional<QDateTime> moment = PlanningDate::date(day, zone);
            // Stops the test here because the optional is dereferenced below.
            ASSERT_TRUE(moment) << day.toStdString();
            EXPECT_EQ(moment->toTimeZone(zone).time(), QTime(12, 0));
            EXPECT_EQ(PlanningDate::string(*moment, zone), day);
            // What a calendar picks is a local day; noon of it in the zone reads back as the same day.
            const QDateTime picked(QDate::fromString(day, Qt::ISODate), QTime(12, 0), zone);
            EXPECT_EQ(PlanningDate::string(picked, zone), day);
        }
    }
    // The same instant is a different day on either side of the date line.
    const QDateTime instant = QDateTime(QDate(2025, 6, 30), QTime(0, 30), QTimeZone::utc());
    EXPECT_EQ(PlanningDate::string(instant, QTimeZone("Pacific/Kiritimati")), "2025-06-30");
    EXPECT_EQ(PlanningDate::string(instant, QTimeZone("Pacific/Pago_Pago")), "2025-06-29");
}

TEST(PlanningDate, AcceptsOnlyTheCanonicalFormOfARealDay) {
    const QTimeZone zone("Pacific/Kiritimati");
    // The texts fail for different reasons: days or months that do not exist, missing zero
    // padding, a leading space, a time part, missing or doubled dashes, letters. 2024 is a leap
    // year and 2023 is not, so 29 February is refused only for 2023.
    for (const char *text : {"2024-02-30", "2023-02-29", "2024-3-5", " 2024-03-05", "2024-03-05T10:00",
                             "2024-13-01", "2024-00-10", "", "2024--03-05", "20240305", "abcd-ef-gh"})
        EXPECT_FALSE(PlanningDate::date(QString::fromUtf8(text), zone)) << text;
    EXPECT_FALSE(PlanningDate::date(std::nullopt, zone));
    // Kiribati skipped 31 December 1994 when it moved across the date line.
    EXPECT_FALSE(PlanningDate::date(QStringLiteral("1994-12-31"), zone));
}

// ----- Milestone progress ----------------------------------------------------------------------------

TEST(MilestoneProgress, CountsEachTaskOnceByItsFirstRunAndLeavesNoTaskCovers) {
    // The milestone is no task and sits in the backlog, so the backlog count of 1 below comes from
    // T4 alone.
    Entry milestone = entry("M", std::nullopt, false, "backlog");
    // Counting goes down from the milestone and stops at each task, so T1 stands for its whole
    // branch and T1a adds nothing. Where no task is met, the entry at the end of the branch counts
    // as an uncovered leaf: that is L, not its group G.
    const QList<Entry> entries{
        milestone,
        entry("T1", "M", true),            // completed first, then a later run
        entry("T1a", "T1", true),          // under a task: not counted
        entry("T2", "M", true),            // waiting: started
        entry("T3", "M", true),            // no run, roadmap: scheduled
        entry("T4", "M", true, "backlog"), // no run, backlog
        entry("T5", "M", true),            // cancelled
        entry("G", "M"),                   // a group with a leaf
        entry("L", "G"),                   // uncovered leaf
        [] {
            // A leaf without a task, so it would raise uncoveredLeaves to 2 if pending suggestions
            // were counted.
            Entry pending = entry("P", "M");
            pending.suggestion = QStringLiteral("pending");
            return pending;
        }(),
        [] {
            // A Roadmap task without a run, so it would raise scheduled to 2 if trashed entries
            // were counted.
            Entry trashed = entry("X", "M", true);
            trashed.deletedAt = QStringLiteral("2025-01-01T00:00:00Z");
            return trashed;
        }(),
    };
    // The order of this list matters, since the first run of an entry decides. If the last one
    // did, T1 would count as cancelled, giving 0 completed and 2 cancelled.
    const QList<TaskRun> runs{run("T1", "completed"), run("T1", "cancelled"), run("T2", "waiting"),
                              run("T5", "cancelled")};
    const MilestoneProgress progress(milestone, entries, runs);
    EXPECT_EQ(progress.completed, 1);
    EXPECT_EQ(progress.started, 1);
    EXPECT_EQ(progress.scheduled, 1);
    EXPECT_EQ(progress.backlog, 1);
    EXPECT_EQ(progress.cancelled, 1);
    EXPECT_EQ(progress.uncoveredLeaves, 1);
    // T1 to T5 fall into one state each, and the cancelled one stays in the total.
    EXPECT_EQ(progress.taskTotal(), 5);
    // The uncovered leaf has no place in this text; it is available only as the separate count.
    EXPECT_EQ(progress.summary(),
              QStringLiteral("1/5 tasks complete \u00b7 1 started \u00b7 1 scheduled \u00b7 "
                             "1 in backlog \u00b7 1 cancelled"));
}

TEST(MilestoneProgress, LoneMilestonesTasksNestingAndCycles) {
    const Entry lone = entry("M");
    // With nothing below it the milestone is its own leaf, and no task covers it.
    MilestoneProgress alone(lone, {lone}, {});
    EXPECT_EQ(alone.taskTotal(), 0);
    EXPECT_EQ(alone.uncoveredLeaves, 1);
    EXPECT_TRUE(alone.summary().startsWith(QStringLiteral("0/0 tasks complete")));

    const Entry task = entry("T", std::nullopt, true);
    // The milestone itself is counted and covers C, so the total is 1.
    EXPECT_EQ(MilestoneProgress(task, {task, entry("C", "T")}, {}).taskTotal(), 1)
        << "a milestone that is a task";

    // An outer milestone's totals include those of a milestone nested in it.
    const QList<Entry> nested{entry("Outer"), entry("Inner", "Outer"), entry("T", "Inner", true)};
    // T lies two levels below Outer and directly below Inner, and is counted once from either.
    EXPECT_EQ(MilestoneProgress(nested[0], nested, {}).scheduled, 1);
    EXPECT_EQ(MilestoneProgress(nested[1], nested, {}).scheduled, 1);

    // A parent cycle ends: each id is visited once.
    const QList<Entry> cycle{entry("A", "B"), entry("B", "A"), entry("T", "B", true)};
    // From A the walk reaches B, whose children are A and T. A has been visited already, so only T
    // is added. A and B each have a child, so neither is an uncovered leaf.
    const MilestoneProgress looped(cycle[0], cycle, {});
    EXPECT_EQ(looped.scheduled, 1);
    EXPECT_EQ(looped.uncoveredLeaves, 0);
}

TEST(MilestoneProgress, ListsMilestonesByTargetThenPositionWithUndatedLast) {
    // The flag is a number, and 0 means the entry is not a milestone even if it has a target date.
    const auto milestone = [](const char *id, std::optional<QString> target, double position,
                              qint64 flag = 1) {
        Entry e = entry(id);
        e.milestone = flag;
        e.targetDate = std::move(target);
        e.position = position;
        return e;
    };
    // The date outranks the position: "early" comes first despite position 5. On 2025-01-10 the
    // position decides, so "twinB" at -1 precedes "late" at 0. "zero" has the earliest date of all
    // but is left out by its flag, and "undated" goes last although its position ties with "late".
    const QList<Entry> entries{
        milestone("late", QStringLiteral("2025-01-10"), 0),
        milestone("undated", std::nullopt, 0),
        milestone("early", QStringLiteral("2024-12-31"), 5),
        milestone("twinB", QStringLiteral("2025-01-10"), -1),
        milestone("zero", QStringLiteral("2024-01-01"), 0, 0),
        entry("plain"),
    };
    EXPECT_EQ(ids(MilestoneProgress::milestones(entries)),
              (QStringList{"early", "twinB", "late", "undated"}));

    // The pending suggestion and the entry of collection D are left out. The one that stays has no
    // milestone flag, so plannable entries are not limited to milestones.
    Entry pending = milestone("pending", std::nullopt, 0);
    pending.suggestion = QStringLiteral("pending");
    Entry other = milestone("other", std::nullopt, 0);
    other.collectionId = QStringLiteral("D");
    EXPECT_EQ(ids(MilestoneProgress::plannable({pending, other, entry("kept")}, QStringLiteral("C"))),
              QStringList{"kept"});
}

// ----- Dates roadmap ---------------------------------------------------------------------------------

QStringList describe(const QList<DatesRoadmapRow> &rows) {
    QStringList out;
    for (const DatesRoadmapRow &row : rows) {
        // The prefixes let an expected list tell captions, days and entries apart. Headings, hints
        // and the empty text come out bare, so these three can be distinguished only by their
        // wording.
        switch (row.kind) {
        case DatesRoadmapRow::Kind::Caption:
            out.append(QStringLiteral("caption ") + row.text);
            break;
        case DatesRoadmapRow::Kind::Day:
            out.append(QStringLiteral("day ") + row.text);
            break;
        case DatesRoadmapRow::Kind::Heading:
        case DatesRoadmapRow::Kind::Hint:
        case DatesRoadmapRow::Kind::Empty:
            out.append(row.text);
            break;
        case DatesRoadmapRow::Kind::Entry:
            out.append(QStringLiteral("  ") + row.entryID +
                       (row.parentTitle.isEmpty() ? QString() : QStringLiteral(" in ") + row.parentTitle) +
                       (row.detail.isEmpty() ? QString() : QStringLiteral(" / ") + row.detail));
            break;
        }
    }
    return out;
}

Forecast forecast(const QString &entryID, const QString &date) {
    return Forecast{entryID, date};
}

TEST(DatesRoadmap, OneHeadingPerDaySortedWithEachDaysForecastsInSnapshotOrder) {
    // The forecasts for "gone" and "far" carry the earliest dates of all. If trashed entries or
    // those of another collection got through, 1 and 2 June would show up as extra days ahead of
    // the 9th.
    Entry trashed = entry("gone", std::nullopt, true);
    trashed.deletedAt = QStringLiteral("2025-01-01T00:00:00Z");
    Entry elsewhere = entry("far", std::nullopt, true);
    elsewhere.collectionId = QStringLiteral("D");
    const QList<Entry> entries{
        entry("A", std::nullopt, true), entry("B", std::nullopt, true), entry("B1", "B"), trashed, elsewhere,
        entry("R", std::nullopt, true)};
    // The 10th is listed before the 9th, so the days have to be sorted, while B stays ahead of B1
    // as given. A has the same forecast twice but gets one row. B1 is no task itself and is still
    // listed, with its parent's title.
    const QList<Forecast> forecasts{forecast("B", "2025-06-10"),   forecast("B1", "2025-06-10"),
                                    forecast("A", "2025-06-09"),   forecast("gone", "2025-06-01"),
                                    forecast("far", "2025-06-02"), forecast("A", "2025-06-09")};
    // R has no forecast and appears under "Already started" because of its blocked run. A
    // completed run does not put A there, and r3 is left out because it belongs to collection D.
    QList<TaskRun> runs{run("R", "blocked", "r1"), run("A", "completed", "r2")};
    TaskRun otherCollection = run("far", "waiting", "r3");
    otherCollection.collectionId = QStringLiteral("D");
    runs.append(otherCollection);
    const QList<DatesRoadmapRow> rows = DatesRoadmapPlan::rows(
        {entries, forecasts, runs, QStringLiteral("C"), QStringLiteral("Europe/Berlin")});
    EXPECT_EQ(describe(rows),
              (QStringList{"caption Forecast start dates \u00b7 Europe/Berlin", "day 2025-06-09", "  A",
                           "day 2025-06-10", "  B", "  B1 in Title B", "Already started", "  R / Blocked"}));
    QSet<QString> keys;
    // QSet::insert does not tell whether the key was new, so contains is asked first and the comma
    // expression turns the insertion into true.
    for (const DatesRoadmapRow &row : rows)
        EXPECT_TRUE(!keys.contains(row.key) && (keys.insert(row.key), true)) << "unique keys";

    // Rows of a later snapshot keep their keys, which the shown list diffs by.
    QList<Entry> later = entries;
    // Changes a detached copy, leaving entries as it was. The new title would alter the key of A's
    // row if keys were built from titles.
    later[0].title = QStringLiteral("Renamed");
    const QList<DatesRoadmapRow> again = DatesRoadmapPlan::rows(
        {later, forecasts, runs, QStringLiteral("C"), QStringLiteral("Europe/Berlin")});
    // The loop indexes both lists by the same i, so equal sizes have to be certain first.
    ASSERT_EQ(again.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        EXPECT_EQ(again[i].key, rows[i].key) << rows[i].key.toString().toStdString();
}

TEST(DatesRoadmap, NotScheduledLeavesOutEntriesWithTaskContextAndShowsTheEmptyText) {
    Entry pending = entry("S");
    pending.suggestion = QStringLiteral("pending");
    // Group, Under and Deep have no task above or below them, so all three are listed. Holder
    // drops out because of the task below it, Inside because of the one above, and Task for being
    // one. Each entry of a cycle is the other's parent and child, so the task TaskLoop also rules
    // out Looper.
    const QList<Entry> entries{
        entry("Group"),
        entry("Under", "Group"),
        entry("Deep", "Under"), // no task: all listed
        entry("Holder"),
        entry("Task", "Holder", true),
        entry("Inside", "Task"),                       // above and below a task
        entry("Idea", std::nullopt, false, "backlog"), // backlog: never
        pending,
        entry("Loop1", "Loop2"),
        entry("Loop2", "Loop1"), // a cycle ends
        entry("TaskLoop", "Looper", true),
        entry("Looper", "TaskLoop"), // a task in a cycle
    };
    // Without forecasts or runs there are no day headings and no "Already started" part. The empty
    // time zone leaves the caption without its dot and zone name.
    const QList<DatesRoadmapRow> rows = DatesRoadmapPlan::rows({entries, {}, {}, QStringLiteral("C"), {}});
    EXPECT_EQ(describe(rows), (QStringList{"caption Forecast start dates", "Not scheduled",
                                           "Mark a task to schedule its subtree.", "  Group",
                                           "  Under in Title Group", "  Deep in Title Under", "  S",
                                           "  Loop1 in Title Loop2", "  Loop2 in Title Loop1"}));
    // Row 6 is S, after the caption, heading, hint and three entries of the group. A pending
    // suggestion is listed like the others and only marked.
    EXPECT_TRUE(rows[6].pendingSuggestion);

    // The check looks through the list it is given, here the entries of collection C. The indexes
    // used next are 3 for Holder, 5 for Inside, 8 for Loop1 and 11 for Looper.
    const QList<Entry> scoped = DatesRoadmapPlan::collectionEntries(entries, QStringLiteral("C"));
    EXPECT_TRUE(DatesRoadmapPlan::hasTaskContext(entries[3], scoped)) << "a task below";
    EXPECT_TRUE(DatesRoadmapPlan::hasTaskContext(entries[5], scoped)) << "a task above";
    EXPECT_FALSE(DatesRoadmapPlan::hasTaskContext(entries[8], scoped)) << "a cycle without a task ends";
    EXPECT_TRUE(DatesRoadmapPlan::hasTaskContext(entries[11], scoped));

    // With no entries at all, one text replaces the "Not scheduled" heading and its hint.
    EXPECT_EQ(
        describe(DatesRoadmapPlan::rows({{}, {}, {}, QStringLiteral("C"), QStringLiteral("UTC")})),
        (QStringList{"caption Forecast start dates \u00b7 UTC",
                     "Move entries into the Roadmap list, then mark tasks to see their forecast dates."}));
}

TEST(DatesRoadmap, ADropMovesBeforeTheTargetUnlessItIsIgnored) {
    Entry other = entry("Other");
    other.collectionId = QStringLiteral("D");
    // The tests below pick targets by index: 1 is Target, 3 Child, 4 Grandchild and 6 CycA.
    const QList<Entry> entries{
        entry("Parent"),          entry("Target", "Parent"),    entry("Idea", std::nullopt, false, "backlog"),
        entry("Child", "Target"), entry("Grandchild", "Child"), other,
        entry("CycA", "CycB"),    entry("CycB", "CycA")};
    // The dragged entry becomes a sibling of the target, not its child: it takes the target's
    // parent and goes right before it. The move also names the placement, so Idea leaves the
    // backlog for the Roadmap.
    const std::optional<OutlineChange::Move> move =
        DatesRoadmapPlan::dropMove(entries, QStringLiteral("C"), QStringLiteral("Idea"), entries[1]);
    ASSERT_TRUE(move);
    EXPECT_EQ(move->id, QStringLiteral("Idea"));
    EXPECT_EQ(move->parentID, QStringLiteral("Parent"));
    EXPECT_EQ(move->beforeID, QStringLiteral("Target"));
    EXPECT_EQ(move->placement, QStringLiteral("roadmap"));

    struct Ignored {
        const char *name;
        QString dragged;
        Entry target;
    };
    // A drop below the dragged entry itself would make it its own ancestor, so the target's
    // parents are followed upwards. From Grandchild the walk passes Child and Target and meets
    // Parent, the dragged entry, so there is no move.
    const Ignored ignored[] = {
        {"onto itself", "Target", entries[1]},
        {"an entry of another collection", "Other", entries[1]},
        {"an id that names nothing", "nobody", entries[1]},
        {"onto its own child", "Target", entries[3]},
        {"onto a deeper descendant", "Parent", entries[4]},
    };
    for (const Ignored &c : ignored)
        EXPECT_FALSE(DatesRoadmapPlan::dropMove(entries, QStringLiteral("C"), c.dragged, c.target)) << c.name;
    // Targets in a parent cycle: the walk up ends, the dragged entry is not in it.
    EXPECT_TRUE(DatesRoadmapPlan::dropMove(entries, QStringLiteral("C"), QStringLiteral("Idea"), entries[6]));
    // CycA's parent is CycB, the dragged entry, so this counts as a drop onto its own child even
    // inside a cycle.
    EXPECT_FALSE(
        DatesRoadmapPlan::dropMove(entries, QStringLiteral("C"), QStringLiteral("CycB"), entries[6]));
}

} // namespace
} // namespace kelm
