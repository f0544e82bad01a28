// Lists that take live changes hold still under the pointer: rows that come and go above the visible
// ones leave the row under a resting pointer, the first visible row and the selection on their records.
// Each case is a screen over a scripted core, changed the way the core changes it.
#include "../model/work_records.h"
#include "../schedules/schedule_json.h"
#include "../work/qstring_printer.h"
#include "app_model_fixture.h"

#include "schedules/maintenance_view.h"
#include "schedules/schedule_editor.h"
#include "work/work_view.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kelm;
using namespace kelm::test;

namespace {

// One screen with a list, and a way to publish its records with `above` more that sort above them.
struct LiveList {
    virtual ~LiveList() = default;
    virtual QWidget &screen() = 0;
    virtual QAbstractItemView &view() = 0;
    virtual void publish(int above) = 0;
};

QString recordAt(QAbstractItemView &view, QPoint point) {
    const QModelIndex index = view.indexAt(point);
    if (!index.isValid())
        return QStringLiteral("(no row)");
    return index.data(Qt::AccessibleTextRole).toString() + QStringLiteral(" | ") +
           index.data(Qt::DisplayRole).toString();
}

// ---- Loops › Timeline: loops falling due put "Due work" above "Upcoming".

QJsonObject loopsOccurrence(int number, const QString &status, const QString &state) {
    const QString id = QStringLiteral("o%1").arg(number);
    return QJsonObject{{"id", id},
                       {"scheduleId", QStringLiteral("s%1").arg(number)},
                       {"projectId", "p"},
                       {"title", QStringLiteral("Loop %1").arg(number, 2, 10, QChar('0'))},
                       {"notes", ""},
                       {"dueAt", "2026-03-02T09:00:00Z"},
                       {"coveredThrough", "2026-03-02T09:00:00Z"},
                       {"status", status},
                       {"result", ""},
                       {"targets", QJsonArray{}},
                       {"dispatchState", state},
                       {"assignedMemberId", "m1"},
                       {"revision", 1}};
}

struct LoopsWorld {
    AppModelFixture fixture;
    SnapshotJson snapshot;

    LoopsWorld() {
        ProjectJson project(QStringLiteral("Website"));
        snapshot = project.snapshot();
        for (int i = 1; i <= 30; ++i)
            snapshot.schedules.append(scheduleJson(
                QStringLiteral("s%1").arg(i), QStringLiteral("Loop %1").arg(i, 2, 10, QChar('0')),
                QStringLiteral("2026-04-%1T09:00:00Z").arg(i, 2, 10, QChar('0'))));
        fixture.core->on("system.snapshot",
                         [this](const QJsonObject &) { return FakeReply::ok(snapshot.bytes()); });
        fixture.core->reply("team.list", FakeReply::ok(R"({"members":[]})"));
        AppModelSettings settings = AppModelFixture::fastSettings(*fixture.defaults);
        settings.periodicRefresh = std::chrono::hours(1);
        fixture.make(settings);
        await(fixture.model->refresh());
    }
    void refresh() { await(fixture.model->refresh()); }
};

struct LoopsTimeline : LiveList {
    LoopsWorld world;
    MaintenanceView maintenance{*world.fixture.model};

    QWidget &screen() override { return maintenance; }
    QAbstractItemView &view() override { return *maintenance.listView(); }
    void publish(int above) override {
        world.snapshot.occurrences = {};
        for (int i = 1; i <= above; ++i)
            world.snapshot.occurrences.append(loopsOccurrence(i, "ready", "queued"));
        world.refresh();
    }
};

// ---- Work: runs updated since sort first in their collection.

struct WorkList : LiveList {
    AppModelFixture fixture;
    std::unique_ptr<WorkView> work;

    WorkList() {
        SnapshotJson snapshot;
        snapshot.projectId = QStringLiteral("p1");
        snapshot.projects = {projectJson("p1", "Website")};
        fixture.serve(snapshot);
        AppModelSettings settings = AppModelFixture::fastSettings(*fixture.defaults);
        settings.periodicRefresh = std::chrono::hours(1);
        fixture.make(settings);
        await(fixture.model->start());
        spinUntil([&] { return fixture.model->workLoaded(); });
        work = std::make_unique<WorkView>(*fixture.model, std::nullopt, std::nullopt, false, nullptr,
                                          [](const QUrl &) {});
    }
    QWidget &screen() override { return *work; }
    QAbstractItemView &view() override { return *work->listView(); }
    void publish(int above) override {
        WorkSnapshot snapshot;
        snapshot.collections = {test::workCollection("c1", "p1", "Backlog", 0)};
        for (int i = 0; i < 30; ++i)
            snapshot.runs.append(
                test::workRun(QStringLiteral("base%1").arg(i, 2, 10, QChar('0')), "active", "c1",
                              QStringLiteral("2025-03-01T%1:00:00Z").arg(23 - i % 24, 2, 10, QChar('0'))));
        for (int i = 0; i < above; ++i)
            snapshot.runs.append(test::workRun(QStringLiteral("new%1").arg(i), "active", "c1",
                                               QStringLiteral("2025-03-03T1%1:00:00Z").arg(i)));
        Snapshot whole = fixture.model->snapshot();
        whole.work = snapshot;
        whole.projects = {test::workProject("p1", "Website")};
        fixture.model->setSnapshot(std::move(whole));
    }
};

struct ListCase {
    const char *name;
    std::function<std::unique_ptr<LiveList>()> make;
};

const ListCase listCases[] = {
    {"Loops › Timeline", [] { return std::make_unique<LoopsTimeline>(); }},
    {"Work › list", [] { return std::make_unique<WorkList>(); }},
};

// Shows the list at a fixed size with its first rows laid out.
void showList(LiveList &list) {
    list.publish(0);
    list.screen().resize(1000, 650);
    list.screen().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list.screen()));
    QApplication::processEvents();
    ASSERT_GT(list.view().model()->rowCount(), 10) << "the list needs rows to scroll";
}

// Lets queued settling run.
void settle() {
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

TEST(ListStability, RowUnderARestingPointerStaysWhileRowsComeAndGoAbove) {
    for (const ListCase &item : listCases) {
        SCOPED_TRACE(item.name);
        for (const bool scrolled : {false, true}) {
            std::unique_ptr<LiveList> list = item.make();
            showList(*list);
            QAbstractItemView &view = list->view();
            if (scrolled)
                view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 3);
            const QPoint point(view.viewport()->width() / 2, view.viewport()->height() / 2);
            QTest::mouseMove(view.viewport(), point);
            const QString before = recordAt(view, point);
            ASSERT_NE(before, "(no row)");
            for (const int above : {3, 0, 5, 0}) {
                list->publish(above);
                settle();
                EXPECT_EQ(recordAt(view, point), before)
                    << item.name << (scrolled ? ", scrolled" : ", at the top")
                    << ": with the pointer resting on a row while " << above
                    << " rows came or went above it, the pointer rested on another row and a click "
                       "would open it";
            }
        }
    }
}

TEST(ListStability, FirstVisibleRowStaysWhenThePointerIsElsewhere) {
    for (const ListCase &item : listCases) {
        SCOPED_TRACE(item.name);
        std::unique_ptr<LiveList> list = item.make();
        showList(*list);
        QAbstractItemView &view = list->view();
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
        settle();
        const QPoint top(view.viewport()->width() / 2, 2 * view.viewport()->height() / 5);
        const QString before = recordAt(view, top);
        for (const int above : {4, 0}) {
            list->publish(above);
            settle();
            EXPECT_EQ(recordAt(view, top), before)
                << item.name << ": scrolled down with the pointer away, rows coming or going above moved "
                << "the rows in sight";
        }
    }
}

TEST(ListStability, SelectionAndCurrentRowStayOnTheirRecord) {
    for (const ListCase &item : listCases) {
        SCOPED_TRACE(item.name);
        std::unique_ptr<LiveList> list = item.make();
        showList(*list);
        QAbstractItemView &view = list->view();
        const QPoint point(view.viewport()->width() / 2, view.viewport()->height() / 2);
        const QModelIndex picked = view.indexAt(point);
        ASSERT_TRUE(picked.isValid());
        const QString record = picked.data(Qt::DisplayRole).toString();
        view.selectionModel()->setCurrentIndex(picked, view.selectionMode() == QAbstractItemView::NoSelection
                                                           ? QItemSelectionModel::NoUpdate
                                                           : QItemSelectionModel::ClearAndSelect);
        for (const int above : {3, 0}) {
            list->publish(above);
            settle();
            EXPECT_EQ(view.currentIndex().data(Qt::DisplayRole).toString(), record)
                << item.name << ": the current row moved to another record when rows came or went above";
            if (view.selectionMode() != QAbstractItemView::NoSelection) {
                const QModelIndexList selected = view.selectionModel()->selectedIndexes();
                ASSERT_EQ(selected.size(), 1) << item.name;
                EXPECT_EQ(selected.first().data(Qt::DisplayRole).toString(), record)
                    << item.name << ": the highlighted row moved to another record";
            }
        }
    }
}

// A loop above the one under the pointer falls due, runs and finishes; a click all the while opens the
// loop under the pointer, and the highlighted occurrence whose attention was dismissed is let go, not
// handed to its neighbour.
TEST(ListStability, LoopsClickOpensTheLoopUnderTheRestingPointerWhileALoopAboveFallsDueAndRuns) {
    LoopsTimeline loops;
    showList(loops);
    QAbstractItemView &view = loops.view();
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

    const QJsonArray before = loops.world.snapshot.schedules;
    const auto step = [&](const QJsonArray &occurrences, const char *what) {
        loops.world.snapshot.occurrences = occurrences;
        loops.world.refresh();
        settle();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, point);
        ScheduleEditor *editor = nullptr;
        spinUntil(
            [&] { return (editor = loops.screen().window()->findChild<ScheduleEditor *>()) != nullptr; },
            std::chrono::seconds(2));
        ASSERT_NE(editor, nullptr) << "Loops › Timeline, " << what
                                   << ": a click on the row under the pointer "
                                   << "opened no schedule editor; the row there reads "
                                   << recordAt(view, point).toStdString();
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
    QAbstractItemView &view = loops.view();
    // The second due occurrence, picked as a click would pick it.
    const QModelIndex picked = view.model()->index(2, 0);
    ASSERT_TRUE(picked.data(Qt::DisplayRole).toString().startsWith("Loop 02"));
    view.selectionModel()->setCurrentIndex(picked, QItemSelectionModel::ClearAndSelect);
    // Its attention is dismissed: it moves to the history.
    loops.world.snapshot.occurrences = {loopsOccurrence(1, "ready", "queued"),
                                        loopsOccurrence(3, "ready", "queued")};
    loops.world.refresh();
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
