// The outline projection alone: a queue of 50 mixed changes over a 20,000-entry collection, compared with
// a plain copy of the entry list, the least any projection costs.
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

} // namespace

BENCHMARK_MAIN();
