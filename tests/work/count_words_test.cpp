// Counts shown to people agree with their noun: "1 project", never "1 projects", and zero takes the plural.
#include "model/count_text.h"
#include "model/project_deletion_preview.h"
#include "run_detail_fixture.h"
#include "team/dock/team_dock_rules.h"
#include "ui/widgets/project_group_surface.h"
#include "work/task_queue_tray.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace kelm {
namespace {

using namespace test;

// Reads the count from a real tray over a model. The harness is declared before the column, so the
// column and the tray in it are destroyed while the model still exists.
QString queueTrayCount(qint64 count) {
    RunDetailHarness harness;
    QWidget column;
    // The column is the tray's parent and deletes it.
    auto &tray = *new TaskQueueTray(harness.model(), &column);
    QList<Entry> queue;
    for (qint64 i = 0; i < count; ++i) {
        Entry entry;
        entry.id = QStringLiteral("e%1").arg(i);
        queue.append(entry);
    }
    harness.model().setSessionQueueProjectID(QString("p1"));
    // The queue is set after the tray was made, so its text has to reflect the model's later
    // state.
    harness.model().setSessionQueue(queue);
    return tray.countText();
}

QString dockNeedInput(qint64 count) {
    TeamOverviewMember member;
    member.id = QStringLiteral("m1");
    member.name = QStringLiteral("Ada");
    member.needsInputCount = count;
    member.unreadCount = 1; // active whatever the count
    return dockSummary(1, {member});
}

QString deletionCounts(qint64 count) {
    ProjectDeletionPreview preview;
    // The same number goes into all six counts, so one call checks the singular or plural of each
    // noun in the text.
    preview.counts = {count, count, count, count, count, count};
    return preview.countsText();
}

TEST(CountWordsTest, EverySiteAgreesWithZeroOneAndTwo) {
    struct Case {
        const char *site;
        // Each site is wrapped as a function from a count to its text, so sites that need a
        // widget, a member or a plain call share one table.
        std::function<QString(qint64)> text;
        QString zero, one, two;
    };
    // In the dock summary the verb changes and not a noun: 1 "needs input", while 0 and 2 "need
    // input". The open and unread counts stay at 1 in each of its rows.
    const Case cases[] = {
        {"helper", [](qint64 n) { return countText(n, "file", "files"); }, "0 files", "1 file", "2 files"},
        {"project group", [](qint64 n) { return ProjectGroupSurface::countText(n); }, "0 projects",
         "1 project", "2 projects"},
        {"session tray", queueTrayCount, "0 tasks selected", "1 task selected", "2 tasks selected"},
        {"dock summary", dockNeedInput, "Conversations · 1 open · 0 need input · 1 unread",
         "Conversations · 1 open · 1 needs input · 1 unread",
         "Conversations · 1 open · 2 need input · 1 unread"},
        {"project deletion", deletionCounts,
         "0 collections · 0 items, including 0 tasks\n0 team members · 0 conversations · 0 schedules",
         "1 collection · 1 item, including 1 task\n1 team member · 1 conversation · 1 schedule",
         "2 collections · 2 items, including 2 tasks\n2 team members · 2 conversations · 2 schedules"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.text(0), c.zero) << c.site;
        EXPECT_EQ(c.text(1), c.one) << c.site;
        EXPECT_EQ(c.text(2), c.two) << c.site;
    }
}

} // namespace
} // namespace kelm
