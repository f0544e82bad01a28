// Lists that take live changes hold still under the pointer: rows that come and go above the visible
// ones leave the row under a resting pointer, the first visible row and the selection on their records.
// Each case is a screen over a scripted core, changed the way the core changes it.
#include "core_loops.h"
#include "live_lists.h"

#include "schedules/schedule_editor.h"
#include "team/conversation/team_transcript_view.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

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

// At the top there is no room to scroll up into: records before the row under a resting pointer that
// leave must not pull it up under the pointer either.
TEST(ListStability, RowUnderARestingPointerAtTheTopStaysWhileRowsBeforeItLeave) {
    forEachList([&](const char *name, LiveList &list) {
        QTest::mouseMove(&list.screen(), QPoint(1, 1));
        list.bar().setValue(list.bar().minimum());
        settle();
        ASSERT_TRUE(spinUntil([&] { return !list.building(); }));
        // The list's own records in sight at its top, before one more comes before them.
        QStringList own;
        for (int step = 1; step < 20; ++step)
            own.append(list.recordAt(list.at(step / 20.0)));
        list.publish(1);
        settle();
        list.bar().setValue(list.bar().minimum());
        settle();
        ASSERT_TRUE(spinUntil([&] { return !list.building(); }));
        // The pointer rests on the first of its own records in sight, after the one before them.
        QPoint point;
        QString before;
        for (int step = 1; step < 20 && before.isEmpty(); ++step) {
            point = list.at(step / 20.0);
            if (const QString record = list.recordAt(point); record != "(no row)" && own.contains(record))
                before = record;
        }
        ASSERT_FALSE(before.isEmpty())
            << name << ": none of the list's own records is in sight after one more";
        QTest::mouseMove(&list.area(), point);
        for (const int above : {0, 1, 0}) {
            list.publish(above);
            settle();
            EXPECT_EQ(list.recordAt(point), before)
                << name << ", at its top: with the pointer resting on \"" << before.toStdString()
                << "\" while the records before it changed to " << above
                << ", the pointer rested on another row and a click would open it";
        }
    });
}

// Calls `look` as each change of `model` ends, before the event loop runs again: heard after the view and
// its anchor, as a slow machine's pending hover, layout or click reads the view. Stops hearing when it goes.
class LookAtEachChange {
public:
    LookAtEachChange(QAbstractItemModel &model, const std::function<void()> &look)
        : m_connections{QObject::connect(&model, &QAbstractItemModel::rowsInserted, look),
                        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, look),
                        QObject::connect(&model, &QAbstractItemModel::rowsMoved, look),
                        QObject::connect(&model, &QAbstractItemModel::layoutChanged, look),
                        QObject::connect(&model, &QAbstractItemModel::modelReset, look)} {}
    ~LookAtEachChange() {
        for (const QMetaObject::Connection &connection : m_connections)
            QObject::disconnect(connection);
    }
    LookAtEachChange(const LookAtEachChange &) = delete;
    LookAtEachChange &operator=(const LookAtEachChange &) = delete;

private:
    std::vector<QMetaObject::Connection> m_connections;
};

TEST(ListStability, RowUnderARestingPointerStaysAsEachChangeEndsNotOnlyOnceEventsRun) {
    forEachList(
        [](const char *name, LiveList &list) {
            QAbstractItemView *view = list.itemView();
            if (!view)
                return; // a list of widgets moves only when the event loop lays it out
            scrollList(list, 1.0 / 3);
            const QPoint point = list.at(0.5);
            QTest::mouseMove(&list.area(), point);
            const QString before = list.recordAt(point);
            ASSERT_NE(before, "(no row)");
            int changes = 0;
            QStringList seen;
            std::optional<LookAtEachChange> watch;
            watch.emplace(*view->model(), [&] {
                ++changes;
                const QString now = list.recordAt(point);
                if (now != before && !seen.contains(now))
                    seen.append(now);
            });
            for (const int above : {3, 0, 5, 0}) {
                list.publish(above);
                settle();
            }
            watch.reset();
            EXPECT_GT(changes, 0) << name << ": no rows came or went";
            EXPECT_TRUE(seen.isEmpty())
                << name << ": with the pointer resting on \"" << before.toStdString()
                << "\", as rows came or went before it the pointer rested on \""
                << seen.join("\", \"").toStdString()
                << "\" until the event loop came round: a click then would open another row";
        });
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

// A control a person clicked into or reached by the keyboard stays where it is, the pointer gone elsewhere,
// while records come and go before it, at the start of the list too.
TEST(ListStability, TheControlWithTheFocusKeepsItsPlaceWhileRowsComeAndGoBefore) {
    forEachList([](const char *name, LiveList &list) {
        if (!list.holdsControls())
            return; // an item view's current row is checked on its own
        QWidget *control = controlAt(list, list.at(0.5));
        ASSERT_NE(control, nullptr) << name << ": no control half way along the list";
        const Qt::FocusReason reason =
            control->focusPolicy() & Qt::ClickFocus ? Qt::MouseFocusReason : Qt::TabFocusReason;
        control->setFocus(reason);
        ASSERT_TRUE(spinUntil([&] { return control->hasFocus(); })) << name << ": the control took no focus";
        QTest::mouseMove(&list.screen(), QPoint(1, 1));
        settle();
        const QPointer<QWidget> held(control);
        const QRect before = frameInArea(list, *control);
        const QString record = list.recordAt(before.center());
        for (const int above : {3, 0, 5}) {
            list.publish(above);
            settle();
            ASSERT_TRUE(held) << name << ": the control with the focus went";
            EXPECT_EQ(frameInArea(list, *held).topLeft(), before.topLeft())
                << name << ": with the focus in \"" << record.toStdString() << "\" "
                << (reason == Qt::MouseFocusReason ? "by a click" : "by the keyboard") << ", " << above
                << " records came or went before it and it moved";
            EXPECT_TRUE(held->hasFocus()) << name << ": the control lost the focus";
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
        spinUntilOrTimeout(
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

// The title in the schedule editor a click at `point` opens, or why none opened.
QString loopOpenedBy(QAbstractItemView &view, QPoint point) {
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, point);
    ScheduleEditor *editor = nullptr;
    spinUntilOrTimeout([&] { return (editor = view.window()->findChild<ScheduleEditor *>()) != nullptr; },
                       std::chrono::seconds(2));
    if (!editor)
        return QStringLiteral("(no schedule editor opened)");
    QString title = QStringLiteral("(no title field)");
    for (const QLineEdit *field : editor->findChildren<QLineEdit *>())
        title = field->accessibleName() == "Title" ? field->text() : title;
    delete editor;
    return title;
}

// Loops › Timeline over the stand-in core, scrolled or at its top, with the pointer resting on a loop and
// that loop picked, while a loop above it falls due: "Due work" and its run come in above, its schedule
// moves to the end of "Upcoming", the run goes through its steps and ends and "Due work" goes. All the
// while the pointer rests on its loop, the rows in sight stay where they were and the pick stays on its
// loop; a click then opens the loop under the pointer.
class LoopsOverTheCore : public ::testing::TestWithParam<bool> {};

TEST_P(LoopsOverTheCore, HoldStillWhileALoopAboveFallsDueAndItsRunEnds) {
    const bool scrolled = GetParam();
    KELM_NODE_OR_SKIP(node);
    CoreLoopsTimeline loops(node);
    ASSERT_FALSE(::testing::Test::HasFailure());
    QListView &view = loops.view();
    QAbstractItemModel &model = *view.model();
    loops.screen->resize(1000, 650);
    loops.screen->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(loops.screen.get()));
    settle();
    const auto rowTitled = [&](const QString &start) {
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.index(row, 0).data(Qt::DisplayRole).toString().startsWith(start))
                return row;
        }
        return -1;
    };
    ASSERT_EQ(rowTitled("Upcoming"), 0);
    ASSERT_EQ(rowTitled("Loop 01"), 1) << "Loop 01 comes first, due at once";
    ASSERT_EQ(model.rowCount(), 31);
    QScrollBar &bar = *view.verticalScrollBar();
    if (scrolled)
        bar.setValue(bar.maximum() / 2);
    settle();
    // At the top, the pointer rests on the third loop, two below the one that falls due.
    const QPoint point = scrolled ? QPoint(view.viewport()->width() / 2, view.viewport()->height() / 2)
                                  : view.visualRect(model.index(rowTitled("Loop 03"), 0)).center();
    const QPoint top(view.viewport()->width() / 2, view.viewport()->height() / 10);
    QTest::mouseMove(view.viewport(), point);
    const QModelIndex picked = view.indexAt(point);
    ASSERT_TRUE(picked.isValid());
    view.selectionModel()->setCurrentIndex(picked, QItemSelectionModel::ClearAndSelect);
    const QString under = picked.data(Qt::DisplayRole).toString();
    const QString inSight = view.indexAt(top).data(Qt::DisplayRole).toString();
    const QString loop = under.section(QStringLiteral(", "), 0, 0);
    ASSERT_EQ(bar.value() > 0, scrolled);
    const char *const where = scrolled ? "scrolled" : "at its top";

    QStringList faults;
    const auto check = [&](const QString &when) {
        const QString now = view.indexAt(point).data(Qt::DisplayRole).toString();
        if (now != under)
            faults.append(when + ": the pointer rested on \"" + now + "\" rather than \"" + under + "\"");
        const QString nowInSight = view.indexAt(top).data(Qt::DisplayRole).toString();
        // At the top the row in sight there is the loop that falls due, which moves on.
        if (scrolled && nowInSight != inSight)
            faults.append(when + ": the rows in sight moved, \"" + inSight + "\" gave way to \"" +
                          nowInSight + "\" (scrolled to " + QString::number(bar.value()) + ")");
        const QModelIndexList selected = view.selectionModel()->selectedIndexes();
        const QString pick = selected.isEmpty() ? QStringLiteral("nothing")
                                                : selected.first().data(Qt::DisplayRole).toString();
        if (pick != under)
            faults.append(when + ": " + pick + " was picked rather than \"" + under + "\"");
    };

    // As each change ends too, before the screen's events run: a slow machine reads the view in between.
    std::optional<LookAtEachChange> watch;
    watch.emplace(model, [&] {
        const QString now = view.indexAt(point).data(Qt::DisplayRole).toString();
        if (now != under)
            faults.append("as the rows changed, before the events ran: the pointer rested on \"" + now +
                          "\" rather than \"" + under + "\"");
    });
    loops.letItFallDue();
    ASSERT_TRUE(spinUntil([&] { return rowTitled("Due work") == 0; }, std::chrono::seconds(10)))
        << "Loop 01 did not fall due on the screen";
    settle();
    check(QStringLiteral("Loop 01 fell due"));
    QStringList steps; // the due run's states as the screen showed them
    loops.resumeLoops();
    const bool ended = spinUntil(
        [&] {
            settle();
            const int due = rowTitled("Due work");
            if (due >= 0 && model.rowCount() > due + 1) {
                const QString step = model.index(due + 1, 0).data(Qt::DisplayRole).toString();
                if (steps.isEmpty() || steps.last() != step) {
                    steps.append(step);
                    check(QStringLiteral("with \"") + step + "\" above");
                }
            }
            return due < 0;
        },
        std::chrono::seconds(20));
    ASSERT_TRUE(ended) << "Loop 01's run did not end; it showed " << steps.join(" / ").toStdString();
    watch.reset();
    check(QStringLiteral("its run ended"));
    EXPECT_EQ(rowTitled("Loop 01"), model.rowCount() - 1) << "Loop 01 is next due after every other loop";
    EXPECT_TRUE(faults.isEmpty()) << "Loops › Timeline, " << where << ", through "
                                  << steps.join(" / ").toStdString() << ":\n  "
                                  << faults.join("\n  ").toStdString();
    EXPECT_EQ(loopOpenedBy(view, point), loop)
        << "Loops › Timeline, " << where << ": with the pointer resting on \"" << loop.toStdString()
        << "\", a click opened another loop";
}

INSTANTIATE_TEST_SUITE_P(ListStability, LoopsOverTheCore, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "Scrolled" : "AtTheTop";
                         });

} // namespace
