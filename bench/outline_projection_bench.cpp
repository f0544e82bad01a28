// The outline projection alone: a queue of 50 mixed changes over a 20,000-entry collection, compared with
// a plain copy of the entry list, the least any projection costs. BM_ProjectQueue is what each queue
// change costs while a person types over one snapshot; the two others are the first projection after a
// snapshot arrives, with the same outline (the index is kept) or a changed one (indexed anew).
#include "outline/outline_change.h"
#include "snapshot_generator.h"

#include <benchmark/benchmark.h>

using namespace kelm;

namespace {

using bench::outlineCollection;
using bench::outlineEntryCount;
using bench::outlineQueue;

void BM_CopyEntries(benchmark::State &state) {
    const QList<Entry> entries = outlineCollection();
    for (auto _ : state) {
        QList<Entry> copy(entries.cbegin(), entries.cend());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_CopyEntries)->Unit(benchmark::kMillisecond);

void BM_ProjectQueue(benchmark::State &state) {
    const QList<Entry> entries = outlineCollection();
    const QList<OutlineChange> changes = outlineQueue();
    for (auto _ : state) {
        QList<Entry> projected = OutlineChange::project(changes, entries);
        benchmark::DoNotOptimize(projected.data());
    }
}
BENCHMARK(BM_ProjectQueue)->Unit(benchmark::kMillisecond);

// Projects over `first` and `second` in turn, so that each projection meets a snapshot other than the last.
void projectOverSnapshotsInTurn(benchmark::State &state, const QList<Entry> &first,
                                const QList<Entry> &second) {
    const QList<OutlineChange> changes = outlineQueue();
    const QList<Entry> *snapshots[] = {&first, &second};
    int turn = 0;
    for (auto _ : state) {
        QList<Entry> projected = OutlineChange::project(changes, *snapshots[turn]);
        turn = 1 - turn;
        benchmark::DoNotOptimize(projected.data());
    }
}

void BM_ProjectQueueAfterEntryChange(benchmark::State &state) {
    // A snapshot after the core took a rename: one title differs, ids and parents are where they were.
    const QList<Entry> entries = outlineCollection();
    QList<Entry> renamed = entries;
    renamed[outlineEntryCount / 2].title = QStringLiteral("Renamed");
    projectOverSnapshotsInTurn(state, entries, renamed);
}
BENCHMARK(BM_ProjectQueueAfterEntryChange)->Unit(benchmark::kMillisecond);

void BM_ProjectQueueAfterOutlineChange(benchmark::State &state) {
    // A snapshot after the core took a move: one entry has another parent, so the outline is indexed anew.
    const QList<Entry> entries = outlineCollection();
    QList<Entry> moved = entries;
    moved[outlineEntryCount / 2].parentId = bench::outlineID(0);
    projectOverSnapshotsInTurn(state, entries, moved);
}
BENCHMARK(BM_ProjectQueueAfterOutlineChange)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
