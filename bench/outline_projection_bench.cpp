// The outline projection alone: a queue of 50 mixed changes over a 20,000-entry collection, compared with
// a plain copy of the entry list, the least any projection costs. BM_ProjectQueue is what each queue
// change costs while a person types over one snapshot; BM_ProjectQueueOverNewSnapshot is the first
// projection after a snapshot arrives, which indexes the new entries as well.
#include "outline/outline_change.h"
#include "snapshot_generator.h"

#include <benchmark/benchmark.h>

using namespace kelm;

namespace {

using bench::outlineCollection;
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

void BM_ProjectQueueOverNewSnapshot(benchmark::State &state) {
    // Two lists of the same entries that share no data, taken in turn: each is a snapshot not seen last.
    const QList<Entry> entries = outlineCollection();
    const QList<Entry> snapshots[] = {entries, QList<Entry>(entries.cbegin(), entries.cend())};
    const QList<OutlineChange> changes = outlineQueue();
    int turn = 0;
    for (auto _ : state) {
        QList<Entry> projected = OutlineChange::project(changes, snapshots[turn]);
        turn = 1 - turn;
        benchmark::DoNotOptimize(projected.data());
    }
}
BENCHMARK(BM_ProjectQueueOverNewSnapshot)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
