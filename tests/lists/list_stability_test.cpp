// Lists that take live changes hold still under the pointer: rows that come and go above the visible
// ones leave the row under a resting pointer, the first visible row and the selection on their records.
// Each case is a screen over a scripted core, changed the way the core changes it.
#include "live_lists.h"

#include "../work/qstring_printer.h"

#include "schedules/schedule_editor.h"
#include "team/conversation/team_transcript_view.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kelm;
using namespace kelm::test;

namespace {

// Runs `check` over each list of the table, shown afresh.
void forEachList(const std::function<void(const char *name, LiveList &list)> &check) {
    for (const LiveListCase &item : liveLists()) {
        SCOPED_TRACE(item.name);
        std::unique_ptr<LiveList> list = item.make();
        showList(*list);
        if (::testing::Test::HasFatalFailure())
            return;
        check(item.name, *list);
    }
}

TEST(ListStability, RowUnderARestingPointerStaysWhileRowsComeAndGoAbove) {
    for (const bool scrolled : {false, true}) {
        forEachList([&](const char *name, LiveList &list) {
            if (scrolled)
                scrollList(list, 1.0 / 3);
            const QPoint point = list.at(0.5);
            QTest::mouseMove(&list.area(), point);
            const QString before = list.recordAt(point);
            ASSERT_NE(before, "(no row)");
            for (const int above : {3, 0, 5, 0}) {
                list.publish(above);
                settle();
                EXPECT_EQ(list.recordAt(point), before)
                    << name << (scrolled ? ", scrolled" : ", as it opened")
                    << ": with the pointer resting on \"" << before.toStdString() << "\" while " << above
                    << " rows came or went before it, the pointer rested on another row and a click would "
                       "open it";
            }
        });
    }
}

TEST(ListStability, FirstVisibleRowStaysWhenThePointerIsElsewhere) {
    forEachList([](const char *name, LiveList &list) {
        scrollList(list, 0.5);
        const QPoint near = list.at(0.4);
        const QString before = list.recordAt(near);
        for (const int above : {4, 0}) {
            list.publish(above);
            settle();
            EXPECT_EQ(list.recordAt(near), before)
                << name << ": scrolled with the pointer away, rows coming or going before the ones in sight "
                << "moved them: \"" << before.toStdString() << "\" gave way";
        }
    });
}

TEST(ListStability, SelectionAndCurrentRowStayOnTheirRecord) {
    forEachList([](const char *name, LiveList &list) {
        QAbstractItemView *view = list.itemView();
        if (!view)
            return; // a list of widgets keeps each by its record
        const QPoint point = list.at(0.5);
        const QModelIndex picked = view->indexAt(point);
        ASSERT_TRUE(picked.isValid());
        const QString record = picked.data(Qt::DisplayRole).toString();
        const bool ownPick = list.pick(point);
        if (!ownPick)
            view->selectionModel()->setCurrentIndex(picked,
                                                    view->selectionMode() == QAbstractItemView::NoSelection
                                                        ? QItemSelectionModel::NoUpdate
                                                        : QItemSelectionModel::ClearAndSelect);
        for (const int above : {3, 0}) {
            list.publish(above);
            settle();
            if (!ownPick) {
                EXPECT_EQ(view->currentIndex().data(Qt::DisplayRole).toString(), record)
                    << name << ": the current row moved to another record when rows came or went above";
            }
            if (ownPick || view->selectionMode() != QAbstractItemView::NoSelection) {
                const QModelIndexList selected = view->selectionModel()->selectedIndexes();
                ASSERT_EQ(selected.size(), 1)
                    << name << ": \"" << record.toStdString() << "\" was highlighted";
                EXPECT_EQ(selected.first().data(Qt::DisplayRole).toString(), record)
                    << name << ": the highlighted row moved to another record";
            }
        }
    });
}

// The transcript at its end follows the newest reply, whatever comes above; scrolled up it stays.
TEST(ListStability, TranscriptAtItsEndFollowsTheNewestReply) {
    TranscriptList transcript;
    showList(transcript);
    TeamTranscriptView &view = *transcript.panel.view();
    const auto newestShown = [&] {
        const QString last = view.rowID(view.rowCount() - 1);
        return view.rowTop(last) < view.scrollOffset() + view.viewport()->height() &&
               transcript.bar().value() == transcript.bar().maximum();
    };
    ASSERT_TRUE(view.follows());
    QTest::mouseMove(view.viewport(), transcript.at(0.5));
    for (const auto &[first, last] : {std::pair{97, 131}, std::pair{95, 140}}) {
        transcript.show(first, last);
        settle();
        EXPECT_TRUE(view.follows() && newestShown())
            << "Conversation transcript: at its end with the pointer resting on it, replies up to " << last
            << " came and the newest is out of sight (row at the bottom: "
            << transcript.recordAt(transcript.at(0.95)).toStdString() << ")";
    }
}

// A loop above the one under the pointer falls due, runs and finishes; a click all the while opens the
// loop under the pointer, and the highlighted occurrence whose attention was dismissed is let go, not
// handed to its neighbour.
TEST(ListStability, LoopsClickOpensTheLoopUnderTheRestingPointerWhileALoopAboveFallsDueAndRuns) {
    LoopsTimeline loops;
    showList(loops);
    QAbstractItemView &view = *loops.itemView();
    const QModelIndex six = [&] {
        for (int row = 0; row < view.model()->rowCount(); ++row) {
            const QModelIndex index = view.model()->index(row, 0);
            if (index.data(Qt::DisplayRole).toString().startsWith("Loop 06"))
                return index;
        }
        return QModelIndex();
    }();
    ASSERT_TRUE(six.isValid());
    const QPoint point = view.visualRect(six).center();
    QTest::mouseMove(view.viewport(), point);

    const auto step = [&](const QJsonArray &occurrences, const char *what) {
        loops.publishOccurrences(occurrences);
        settle();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, point);
        ScheduleEditor *editor = nullptr;
        spinUntil(
            [&] { return (editor = loops.screen().window()->findChild<ScheduleEditor *>()) != nullptr; },
            std::chrono::seconds(2));
        ASSERT_NE(editor, nullptr) << "Loops › Timeline, " << what
                                   << ": a click on the row under the pointer "
                                   << "opened no schedule editor; the row there reads "
                                   << loops.recordAt(point).toStdString();
        const QLineEdit *title = nullptr;
        for (const QLineEdit *field : editor->findChildren<QLineEdit *>())
            title = field->accessibleName() == "Title" ? field : title;
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), "Loop 06")
            << "Loops › Timeline, " << what << ": with the pointer resting on \"Loop 06\", a click opened \""
            << title->text().toStdString() << "\"";
        delete editor;
    };
    step(QJsonArray{loopsOccurrence(5, "ready", "queued")}, "Loop 05 fell due");
    step(QJsonArray{loopsOccurrence(5, "ready", "running")}, "Loop 05 runs");
    step(QJsonArray{loopsOccurrence(5, "completed", "completed")}, "Loop 05's run ended");
    step(QJsonArray{loopsOccurrence(3, "ready", "queued"), loopsOccurrence(4, "ready", "queued")},
         "two loops fell due");
    step(QJsonArray{}, "the loops' runs ended");
}

TEST(ListStability, LoopsOccurrenceLeavingTheTimelineLeavesNoNeighbourHighlighted) {
    LoopsTimeline loops;
    showList(loops);
    loops.publish(3);
    settle();
    QAbstractItemView &view = *loops.itemView();
    // The second due occurrence, picked as a click would pick it.
    const QModelIndex picked = view.model()->index(2, 0);
    ASSERT_TRUE(picked.data(Qt::DisplayRole).toString().startsWith("Loop 02"));
    view.selectionModel()->setCurrentIndex(picked, QItemSelectionModel::ClearAndSelect);
    // Its attention is dismissed: it moves to the history.
    loops.publishOccurrences({loopsOccurrence(1, "ready", "queued"), loopsOccurrence(3, "ready", "queued")});
    settle();
    const QModelIndexList selected = view.selectionModel()->selectedIndexes();
    EXPECT_TRUE(selected.isEmpty()) << "Loops › Timeline: after \"Loop 02\" left the timeline, \""
                                    << selected.value(0).data(Qt::DisplayRole).toString().toStdString()
                                    << "\" was highlighted in its place";
    EXPECT_FALSE(view.currentIndex().isValid())
        << "Loops › Timeline: the current row moved to \""
        << view.currentIndex().data(Qt::DisplayRole).toString().toStdString() << "\"";
}

} // namespace
