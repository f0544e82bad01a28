/*
 * Checks the geometry and hover texts of a compact work entry and the lanes of the work board. The
 * entry tests pass one filled-in content through the static layout functions, which return a
 * rectangle for each part, null when the part is left out; the hover test then feeds those
 * rectangles back to helpAt with points inside them. The board tests check lane widths by
 * arithmetic and lane contents by the keys of the rows made from runs and queued sessions. Nothing
 * is painted, and the only shared input is the application font, so a QApplication must exist.
 */
#include "../model/work_records.h"
#include "work/compact_work_entry.h"
#include "work/work_board.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace kelm {
namespace {

// Fills each text the tests look at, so a part that is missing from a layout is missing because of
// the width or showStatus and not for want of text.
WorkEntryContent content(bool showStatus) {
    WorkEntryContent made;
    made.title = QStringLiteral("Ship the release notes");
    made.status = QStringLiteral("Blocked");
    made.symbol = QStringLiteral("xmark");
    made.stage = QStringLiteral("Review");
    made.stageHelp = QString::fromUtf8("Quality · Review · Blocked");
    made.agent = QStringLiteral("Ada Lovelace");
    made.context = QStringLiteral("Backlog");
    made.date = QStringLiteral("2025-03-03T11:00:00Z");
    made.help = QStringLiteral("Waiting for the build");
    made.showStatus = showStatus;
    return made;
}

// Most bands are checked at their first and last width, so a breakpoint that moves by one pixel
// fails: the age appears at 600, the wider stage column and the status badge at 900, and the
// agent's name at 1100.
TEST(CompactWorkEntry, ListBreakpoints) {
    struct Case {
        int width;
        bool age;
        // Width of the whole stage column, which grows from 115 to 190 at the width where the
        // badge joins it.
        int stage;
        bool badge; // with showStatus
        // 24 is the avatar alone; 120 leaves room for the name beside it.
        int agent;
        bool name;
    } cases[] = {
        {500, false, 115, false, 24, false}, {599, false, 115, false, 24, false},
        {600, true, 115, false, 24, false},  {899, true, 115, false, 24, false},
        {900, true, 190, true, 24, false},   {1099, true, 190, true, 24, false},
        {1100, true, 190, true, 120, true},  {1600, true, 190, true, 120, true},
    };
    const QFont font = QApplication::font();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        const QRect row(0, 0, c.width, CompactWorkEntry::kListHeight);
        const CompactWorkEntry::Parts parts = CompactWorkEntry::listParts(row, content(true), font);
        // A part that does not fit is a null rectangle, which is how the layout says it is not
        // shown.
        EXPECT_EQ(!parts.age.isNull(), c.age);
        if (c.age) {
            EXPECT_EQ(parts.age.width(), 76);
        }
        EXPECT_EQ(parts.stage.width(), c.stage);
        EXPECT_EQ(!parts.statusBadge.isNull(), c.badge);
        EXPECT_EQ(parts.agent.width(), c.agent);
        EXPECT_EQ(!parts.agentName.isNull(), c.name);
        EXPECT_EQ(parts.avatar.size(), QSize(24, 24));
        EXPECT_EQ(parts.statusIcon.size(), QSize(20, 20));
        EXPECT_EQ(parts.details.size(), QSize(22, 24));
        // QRect::right() is the last pixel inside, one less than left plus width. For a row of 500
        // the details button ends at 500 - 1 - 20 = 479.
        EXPECT_EQ(parts.details.right(), c.width - 1 - 20) << "padded 20 on the right";
        EXPECT_EQ(parts.statusIcon.left(), 20);
        EXPECT_LT(parts.title.right(), parts.stage.left()) << "the title takes what is left";
        // Without showStatus no width shows the badge.
        EXPECT_TRUE(CompactWorkEntry::listParts(row, content(false), font).statusBadge.isNull());
    }
}

TEST(CompactWorkEntry, BoardCardsShowTheBadgeOnlyWithShowStatus) {
    const QFont font = QApplication::font();
    // The card is exactly as tall as boardHeight asks for this width and title, so the check on
    // the details button below proves that the two functions agree.
    const QRect card(0, 0, 300, CompactWorkEntry::boardHeight(300, content(true).title, font));
    const CompactWorkEntry::Parts flagged = CompactWorkEntry::boardParts(card, content(true), font);
    EXPECT_FALSE(flagged.statusBadge.isNull());
    EXPECT_FALSE(flagged.footer.isNull());
    EXPECT_LE(flagged.details.bottom(), card.bottom());
    EXPECT_TRUE(CompactWorkEntry::boardParts(card, content(false), font).statusBadge.isNull());

    // A long title takes two lines, never three.
    const int oneLine = CompactWorkEntry::boardHeight(300, QStringLiteral("Short"), font);
    // 200 characters, far more than one line of a 300 pixel card can hold.
    const QString longTitle = QString(QStringLiteral("word ")).repeated(40);
    const int twoLines = CompactWorkEntry::boardHeight(300, QStringLiteral("Short ") + longTitle, font);
    EXPECT_GE(twoLines, oneLine);
    // Doubling the title to 400 characters must not add height, which shows the limit on lines at
    // work.
    EXPECT_EQ(CompactWorkEntry::boardHeight(300, longTitle + longTitle, font), twoLines);
}

TEST(CompactWorkEntry, HoverHelpOfEachPart) {
    const QFont font = QApplication::font();
    // 1200 is past the last breakpoint, so each part has a rectangle whose center can be pointed
    // at.
    const QRect row(0, 0, 1200, CompactWorkEntry::kListHeight);
    WorkEntryContent shown = content(true);
    CompactWorkEntry::Parts parts = CompactWorkEntry::listParts(row, shown, font);
    // The icon has no text of its own, so its help names the status first and then the reason; the
    // badge gives the reason alone.
    EXPECT_EQ(CompactWorkEntry::helpAt(parts, shown, parts.statusIcon.center()),
              "Blocked\nWaiting for the build");
    EXPECT_EQ(CompactWorkEntry::helpAt(parts, shown, parts.statusBadge.center()), "Waiting for the build");
    EXPECT_EQ(CompactWorkEntry::helpAt(parts, shown, parts.stageBadge.center()), shown.stageHelp);
    EXPECT_EQ(CompactWorkEntry::helpAt(parts, shown, parts.avatar.center()), "Ada Lovelace");
    // The expected text goes through dateLabel too, so the test does not depend on how a date is
    // written.
    EXPECT_EQ(CompactWorkEntry::helpAt(parts, shown, parts.age.center()),
              QStringLiteral("Updated ") + dateLabel(shown.date));
    EXPECT_EQ(CompactWorkEntry::helpAt(parts, shown, parts.details.center()), "Open task details");
    EXPECT_EQ(CompactWorkEntry::helpAt(parts, shown, parts.title.center()), shown.title);

    // Without a reason both the icon and the badge fall back to the status, and the icon's help
    // has no trailing line break.
    shown.help.clear();
    parts = CompactWorkEntry::listParts(row, shown, font);
    EXPECT_EQ(CompactWorkEntry::helpAt(parts, shown, parts.statusIcon.center()), "Blocked");
    EXPECT_EQ(CompactWorkEntry::helpAt(parts, shown, parts.statusBadge.center()), "Blocked");
}

// A lane gets an equal share of the width after one pixel for each gap between lanes, but never
// less than 260. Five lanes in 1000 would get (1000 - 4) / 5 = 199.2, so they take 260.
TEST(WorkBoard, LaneWidths) {
    EXPECT_EQ(WorkBoard::laneWidth(1000, 5), 260) << "five lanes overflow and scroll";
    // The share is 332.67 and not a whole number, so lane widths must not be rounded to integers.
    EXPECT_NEAR(WorkBoard::laneWidth(1000, 3), (1000 - 2) / 3.0, 1e-9);
    EXPECT_EQ(WorkBoard::laneWidth(1000, 4), 260) << "(1000 - 3) / 4 is less than 260";
    EXPECT_EQ(WorkBoard::laneWidth(2000, 4), (2000 - 3) / 4.0);
    EXPECT_EQ(WorkBoard::laneWidth(200, 3), 260);
}

TEST(WorkBoard, LaneRows) {
    QList<std::shared_ptr<const WorkItem>> items;
    // The status doubles as the run's id, so a row key such as "r:active" tells which status
    // reached the lane.
    for (const char *status : {"active", "blocked", "completed"})
        items.append(std::make_shared<const WorkItem>(test::workRun(status, status), "Website", "Backlog",
                                                      QList<RunStep>(), QList<RunGroup>(), "p1",
                                                      test::workNow()));
    // Stopped and queued sessions belong to the ready lane, and one that needs attention to the
    // attention lane.
    const QList<QueuedWorkItem> queued{test::queuedWork("q1", "stopped"), test::queuedWork("q2", "attention"),
                                       test::queuedWork("q3", "queued")};
    const auto keys = [](const QList<WorkListRow> &rows) {
        QStringList result;
        for (const WorkListRow &row : rows)
            result.append(row.key);
        return result;
    };
    // Queued sessions come above the lane's runs.
    EXPECT_EQ(keys(WorkBoard::laneRows(WorkBoardLane::ready, items, queued, true)),
              QStringList({"q:q1", "q:q3", "r:active"}));
    EXPECT_EQ(keys(WorkBoard::laneRows(WorkBoardLane::attention, items, queued, true)),
              QStringList({"q:q2", "r:blocked"}));
    // No run or session here is in progress. The lane still returns one row, of kind Empty, and
    // not an empty list.
    const QList<WorkListRow> empty = WorkBoard::laneRows(WorkBoardLane::progress, items, queued, true);
    ASSERT_EQ(empty.size(), 1);
    EXPECT_EQ(empty[0].kind, WorkListRow::Kind::Empty);

    // The last argument decides whether the project's name comes before the collection in the
    // context. The done lane holds only the completed run, so index 0 is that run.
    const QList<WorkListRow> withProjects = WorkBoard::laneRows(WorkBoardLane::done, items, queued, true);
    EXPECT_EQ(withProjects[0].content().context, QString::fromUtf8("Website · Backlog"));
    const QList<WorkListRow> withoutProjects = WorkBoard::laneRows(WorkBoardLane::done, items, queued, false);
    EXPECT_EQ(withoutProjects[0].content().context, "Backlog");
}

} // namespace
} // namespace kelm
