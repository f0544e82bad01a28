// outlineEntries() as an outline view reads it: once a row. Reading 1,000 rows of a 20,000-entry
// collection with 50 queued changes is timed after each kind of change that makes the outline project
// anew, beside one projection of the same queue (the floor). The figures to compare are
// BM_ReadRowsAfterQueueChange and BM_ProjectOnce; BM_ChangedCollectionsAfterRefresh is what following
// collectionOutlineChanged adds to each refresh.
#include "app_model_probe.h"
#include "bench_main.h"
#include "core/core_calling.h"
#include "core/core_error.h"
#include "idle_core.h"
#include "platform/defaults.h"
#include "snapshot_generator.h"
#include "state/app_model.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

using namespace kelm;

namespace {

using bench::IdleCore;

constexpr int rowCount = 1'000;

struct Fixture {
    QTemporaryDir folder;
    Defaults defaults{folder.filePath("defaults.json")};
    QList<OutlineChange> changes = bench::outlineQueue();
    Snapshot snapshot;
    std::unique_ptr<AppModel> model;

    Fixture() {
        Collection collection;
        collection.id = QStringLiteral("collection");
        collection.projectId = QStringLiteral("project");
        snapshot = AppModel::emptySnapshot();
        snapshot.projectId = collection.projectId;
        snapshot.collections = {collection};
        snapshot.entries = bench::outlineCollection(collection.id);

        AppModelSettings settings;
        settings.defaults = &defaults;
        settings.workspace = QStringLiteral("normal");
        model = std::make_unique<AppModel>(std::make_shared<IdleCore>(), nullptr, settings);
        model->setSnapshot(snapshot);
        AppModelProbe::replaceOutlineChanges(*model, changes);
    }

    // One read a row, spread over the collection, as a view lays its rows out.
    void readRows() const {
        for (int row = 0; row < rowCount; ++row) {
            const QList<Entry> &entries = model->outlineEntries();
            benchmark::DoNotOptimize(entries.at(row * (entries.size() / rowCount)).title.size());
        }
    }
};

// A change of the queue (the probe puts the same 50 changes back): one projection, then cached reads.
void BM_ReadRowsAfterQueueChange(benchmark::State &state) {
    Fixture fixture;
    for (auto _ : state) {
        AppModelProbe::replaceOutlineChanges(*fixture.model, fixture.changes);
        fixture.readRows();
    }
    state.counters["rows"] = rowCount;
}
BENCHMARK(BM_ReadRowsAfterQueueChange)->Unit(benchmark::kMillisecond)->UseRealTime();

// A new snapshot, with an outline view following collectionOutlineChanged: besides the projection, the
// model works out which collections changed.
void BM_ReadRowsAfterSnapshot(benchmark::State &state) {
    Fixture fixture;
    QObject follower;
    QObject::connect(fixture.model.get(), &AppModel::collectionOutlineChanged, &follower,
                     [](const QString &) {});
    for (auto _ : state) {
        fixture.model->setSnapshot(fixture.snapshot);
        fixture.readRows();
    }
    state.counters["rows"] = rowCount;
}
BENCHMARK(BM_ReadRowsAfterSnapshot)->Unit(benchmark::kMillisecond)->UseRealTime();

// Rows read with nothing changed since the last read.
void BM_ReadRowsUnchanged(benchmark::State &state) {
    Fixture fixture;
    fixture.readRows();
    for (auto _ : state)
        fixture.readRows();
    state.counters["rows"] = rowCount;
}
BENCHMARK(BM_ReadRowsUnchanged)->Unit(benchmark::kMicrosecond)->UseRealTime();

// What a refresh adds: telling which collections changed between the shown entries and equal ones
// decoded afresh (no string shared), the common case of a periodic refresh.
void BM_ChangedCollectionsAfterRefresh(benchmark::State &state) {
    const QList<Entry> shown = bench::outlineCollection();
    QList<Entry> fresh;
    for (const Entry &entry : shown) {
        Entry copy = entry;
        for (QString *text :
             {&copy.id, &copy.collectionId, &copy.title, &copy.notes, &copy.origin, &copy.creatorId,
              &copy.suggestion, &copy.placement, &copy.createdAt, &copy.updatedAt})
            *text = QString(text->constData(), text->size());
        if (copy.parentId)
            copy.parentId = QString(copy.parentId->constData(), copy.parentId->size());
        fresh.append(copy);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(changedCollections(shown, fresh));
}
BENCHMARK(BM_ChangedCollectionsAfterRefresh)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: one projection of the same queue over the same entries.
void BM_ProjectOnce(benchmark::State &state) {
    Fixture fixture;
    for (auto _ : state) {
        QList<Entry> projected = OutlineChange::project(fixture.changes, fixture.snapshot.entries);
        benchmark::DoNotOptimize(projected.data());
    }
}
BENCHMARK(BM_ProjectOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    return kelm::bench::runCoreBenchmarks(argc, argv);
}
