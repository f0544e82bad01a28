// Main-thread cost of bringing an open outline pane up to date with a refreshed snapshot of 20,000
// entries in which one entry was renamed and one moved: the pane's tree update plus the first paint of
// its viewport, over 5,000 visible rows. Beside it, the floor: resetting a bare QStandardItemModel with
// the same 5,000 rows, expanding them again and painting. The figures to compare are
// BM_OutlinePaneUpdate20k and BM_StandardModelReset5k; BM_OutlinePaneApply20k adds AppModel's own
// publishing of the snapshot. BM_OutlineSelectedPaint20k paints 50 selected rows of one 20,000-entry
// collection against BM_OutlineUnselectedPaint20k, the same paint without a selection.
#include "bench_main.h"
#include "core/core_calling.h"
#include "core/core_error.h"
#include "idle_core.h"
#include "outline/views/keyboard_outline.h"
#include "outline/views/native_outline.h"
#include "outline/views/outline_tree_model.h"
#include "platform/defaults.h"
#include "state/app_model.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>

using namespace kelm;

namespace {

using bench::IdleCore;

constexpr int defaultCollections = 4;
constexpr int defaultEntriesPerCollection = 5000;
constexpr QSize paneSize(900, 700);

QString entryID(int collection, int index) {
    return QStringLiteral("%1e%2-0000-4000-8000-000000000000")
        .arg(collection)
        .arg(index, 7, 10, QLatin1Char('0'));
}

// Four collections of 5,000 entries (or the counts given): every third entry is a top-level row, the next
// two its children, so that with the top-level rows expanded (as a first showing has them) all rows are
// visible.
Snapshot makeSnapshot(int collections = defaultCollections,
                      int entriesPerCollection = defaultEntriesPerCollection) {
    Snapshot snapshot = AppModel::emptySnapshot();
    snapshot.projectId = QStringLiteral("p1");
    snapshot.projects.append(Project{{},
                                     {},
                                     QStringLiteral("p1"),
                                     QStringLiteral("Bench"),
                                     QStringLiteral("UTC"),
                                     QStringLiteral("2024-01-01T00:00:00Z"),
                                     1});
    for (int c = 0; c < collections; ++c) {
        snapshot.collections.append(Collection{QStringLiteral("c%1").arg(c),
                                               QStringLiteral("p1"),
                                               QStringLiteral("Collection %1").arg(c),
                                               double(c),
                                               3,
                                               false,
                                               QStringLiteral("list"),
                                               1,
                                               {},
                                               {}});
        for (int i = 0; i < entriesPerCollection; ++i) {
            Entry entry;
            entry.id = entryID(c, i);
            entry.collectionId = QStringLiteral("c%1").arg(c);
            if (i % 3 != 0)
                entry.parentId = entryID(c, i - i % 3);
            entry.position = i % 3 == 0 ? i / 3 : i % 3;
            entry.title = QStringLiteral("Entry number %1 with a title of ordinary length").arg(i);
            entry.notes = i % 4 == 0 ? QStringLiteral("Some notes.") : QString();
            entry.origin = i % 5 ? QStringLiteral("human") : QStringLiteral("agent");
            entry.creatorId = QStringLiteral("owner");
            entry.suggestion = QStringLiteral("accepted");
            entry.placement = c == 0 ? QStringLiteral("backlog")
                                     : (i % 2 ? QStringLiteral("backlog") : QStringLiteral("roadmap"));
            entry.isTask = i % 7 == 0;
            entry.revision = 1;
            entry.createdAt = entry.updatedAt = QStringLiteral("2024-01-01T00:00:00Z");
            snapshot.entries.append(entry);
        }
    }
    return snapshot;
}

// The next refresh: one entry renamed, one moved under another parent (back and forth by round).
Snapshot nextSnapshot(const Snapshot &current, int round) {
    Snapshot next = current;
    Entry &renamed = next.entries[2500];
    renamed.title = QStringLiteral("Renamed in round %1").arg(round);
    ++renamed.revision;
    Entry &moved = next.entries[4001];
    moved.parentId = entryID(0, round % 2 ? 300 : 3999);
    moved.position = 0.5;
    ++moved.revision;
    return next;
}

struct PaneFixture {
    QTemporaryDir folder;
    Defaults defaults{folder.filePath("defaults.json")};
    std::unique_ptr<AppModel> model;
    std::unique_ptr<NativeOutline> pane;

    explicit PaneFixture(Snapshot snapshot = makeSnapshot()) {
        AppModelSettings settings;
        settings.defaults = &defaults;
        settings.workspace = QStringLiteral("bench");
        model = std::make_unique<AppModel>(std::make_shared<IdleCore>(), nullptr, settings);
        model->setSnapshot(std::move(snapshot));
        pane = std::make_unique<NativeOutline>(*model, QStringLiteral("c0"), QStringLiteral("backlog"));
        pane->resize(paneSize);
        pane->show();
        QCoreApplication::processEvents();
        pane->updateTree();
        pane->view()->viewport()->repaint();
    }
    ~PaneFixture() {
        pane.reset();
        model.reset();
    }

    int visibleRows() const {
        int rows = 0;
        const QAbstractItemModel *items = pane->view()->model();
        for (QModelIndex index = items->index(0, 0); index.isValid(); index = pane->view()->indexBelow(index))
            ++rows;
        return rows;
    }
};

void outlinePane(benchmark::State &state, bool withPublishing) {
    PaneFixture fixture;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Snapshot next = nextSnapshot(fixture.model->snapshot(), ++round);
        if (!withPublishing) {
            fixture.model->setSnapshot(std::move(next));
        }
        state.ResumeTiming();
        if (withPublishing)
            fixture.model->setSnapshot(std::move(next));
        fixture.pane->updateTree();
        fixture.pane->view()->viewport()->repaint();
        state.PauseTiming();
        QCoreApplication::processEvents(); // the pane's own queued update finds nothing new
        state.ResumeTiming();
    }
    state.counters["visibleRows"] = fixture.visibleRows();
    state.counters["entries"] = double(fixture.model->snapshot().entries.size());
}

void BM_OutlinePaneUpdate20k(benchmark::State &state) {
    outlinePane(state, false);
}
BENCHMARK(BM_OutlinePaneUpdate20k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);

void BM_OutlinePaneApply20k(benchmark::State &state) {
    outlinePane(state, true);
}
BENCHMARK(BM_OutlinePaneApply20k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);

// Painting a pane of one 20,000-entry collection with its first 50 rows selected, each of which draws its
// row buttons and asks whether its entry may become a task, beside the same paint with nothing selected
// (the floor). Compare BM_OutlineSelectedPaint20k with BM_OutlineUnselectedPaint20k.
void selectedPaint(benchmark::State &state, int selected) {
    PaneFixture fixture(makeSnapshot(1, 20000));
    QTreeView *view = fixture.pane->view();
    QItemSelection rows;
    QModelIndex index = view->model()->index(0, 0);
    for (int row = 0; row < selected && index.isValid(); ++row, index = view->indexBelow(index))
        rows.select(index, index);
    view->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
    QCoreApplication::processEvents();
    view->viewport()->repaint();
    for (auto _ : state)
        view->viewport()->repaint();
    state.counters["selectedRows"] = double(view->selectionModel()->selectedRows().size());
    state.counters["entries"] = double(fixture.model->snapshot().entries.size());
}

void BM_OutlineSelectedPaint20k(benchmark::State &state) {
    selectedPaint(state, 50);
}
BENCHMARK(BM_OutlineSelectedPaint20k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

void BM_OutlineUnselectedPaint20k(benchmark::State &state) {
    selectedPaint(state, 0);
}
BENCHMARK(BM_OutlineUnselectedPaint20k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

// The floor: the same 5,000 rows in a QStandardItemModel, reset and rebuilt, expanded and painted.
void BM_StandardModelReset5k(benchmark::State &state) {
    const Snapshot snapshot = makeSnapshot();
    QList<const Entry *> rows;
    for (const Entry &entry : snapshot.entries) {
        if (entry.collectionId == QLatin1String("c0"))
            rows.append(&entry);
    }
    QStandardItemModel model;
    QTreeView view;
    view.setHeaderHidden(true);
    view.setUniformRowHeights(true);
    view.setModel(&model);
    view.resize(paneSize);
    view.show();
    const auto fill = [&] {
        model.clear();
        QStandardItem *parent = nullptr;
        for (int i = 0; i < rows.size(); ++i) {
            auto *item = new QStandardItem(rows[i]->title);
            item->setData(rows[i]->id, Qt::UserRole + 1);
            if (i % 3 == 0) {
                model.appendRow(item);
                parent = item;
            } else {
                parent->appendRow(item);
            }
        }
        for (int row = 0; row < model.rowCount(); ++row)
            view.expand(model.index(row, 0));
    };
    fill();
    view.viewport()->repaint();
    for (auto _ : state) {
        fill();
        view.viewport()->repaint();
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    int visible = 0;
    for (QModelIndex index = model.index(0, 0); index.isValid(); index = view.indexBelow(index))
        ++visible;
    state.counters["visibleRows"] = visible;
}
BENCHMARK(BM_StandardModelReset5k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);

} // namespace

int main(int argc, char **argv) {
    return kelm::bench::runWidgetBenchmarks(argc, argv);
}
