// The Loops timeline with 20,000 due occurrences when one of them changes: the rows built again from the
// snapshot (dates worded once and kept, as the screen does), the model's diff (one changed row), and the
// list painted. The floor, timed in the same run: a
// QStandardItemModel reset to the same rows' titles and painted by a plain list. Report both and their
// ratio.
#include "bench_main.h"
#include "schedules/maintenance_list_model.h"
#include "schedules/maintenance_row_delegate.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QStandardItemModel>

using namespace kelm;

namespace {

constexpr int kOccurrences = 20000;

QList<Occurrence> makeOccurrences() {
    QList<Occurrence> occurrences;
    occurrences.reserve(kOccurrences);
    for (int i = 0; i < kOccurrences; ++i) {
        Occurrence o;
        o.id = QStringLiteral("occ-%1").arg(i);
        o.scheduleId = QStringLiteral("s%1").arg(i % 40);
        o.projectId = QStringLiteral("p");
        o.title = QStringLiteral("Check the documentation links %1").arg(i);
        o.dueAt = QStringLiteral("2026-03-%1T09:00:00Z").arg(1 + i % 28, 2, 10, QLatin1Char('0'));
        o.coveredThrough = o.dueAt;
        o.status = QStringLiteral("ready");
        o.dispatchState = i % 3 == 0 ? QStringLiteral("queued") : QStringLiteral("needs_attention");
        o.assignedMemberId = QStringLiteral("m1");
        o.revision = 1;
        occurrences.append(o);
    }
    return occurrences;
}

void paint(QListView &view, QImage &image) {
    QCoreApplication::processEvents(); // the view's delayed layout
    view.viewport()->render(&image);
}

void BM_MaintenanceTimelineOneChanged(benchmark::State &state) {
    QList<Occurrence> occurrences = makeOccurrences();
    const QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC);
    MaintenanceListModel model;
    DateLabelCache labels; // the screen keeps one across refreshes
    QListView view;
    view.setModel(&model);
    view.setItemDelegate(new MaintenanceRowDelegate(&model, &view));
    view.setUniformItemSizes(false);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.resize(900, 700);
    view.show();
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    model.setRows(maintenanceRows(MaintenanceMode::Ready, {}, occurrences, {}, now, &labels));
    paint(view, image);
    int flip = 0;
    for (auto _ : state) {
        occurrences[10].dispatchState = (++flip % 2) ? QStringLiteral("running") : QStringLiteral("queued");
        model.setRows(maintenanceRows(MaintenanceMode::Ready, {}, occurrences, {}, now, &labels));
        paint(view, image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["rows"] = double(model.rowCount());
}
BENCHMARK(BM_MaintenanceTimelineOneChanged)->Unit(benchmark::kMillisecond);

void BM_MaintenanceTimelineResetFloor(benchmark::State &state) {
    const QList<Occurrence> occurrences = makeOccurrences();
    QStandardItemModel model;
    QListView view;
    view.setModel(&model);
    view.resize(900, 700);
    view.show();
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QList<QStandardItem *> items;
        items.reserve(occurrences.size() + 1);
        items.append(new QStandardItem(QStringLiteral("Due work")));
        for (const Occurrence &o : occurrences)
            items.append(new QStandardItem(o.title));
        model.clear();
        model.invisibleRootItem()->appendRows(items);
        paint(view, image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["rows"] = double(model.rowCount());
}
BENCHMARK(BM_MaintenanceTimelineResetFloor)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    return kelm::bench::runWidgetBenchmarks(argc, argv);
}
