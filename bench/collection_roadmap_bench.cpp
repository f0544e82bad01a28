// The dates roadmap of a 20,000-entry collection with 2,000 forecasts as a new snapshot arrives. The screen
// first works out what it needs from all entries on a worker thread (BM_AnalyseEntriesOffThread), then on
// the main thread builds the day groups and rows from that index (BM_BuildDayGroupsAndRows) and hands them
// to the list model, fresh and as a refresh that changes one task (BM_RowsIntoFreshModel,
// BM_RowsIntoShownModel). BM_BuildDayGroupsAndRowsWithAnalysis is both steps back to back, as the plan ran
// before. The floor is a plain sort of the same forecasts by date (BM_SortForecastsByDate).
#include "bench_main.h"
#include "collections/dates_roadmap_model.h"
#include "outline/dates_roadmap_plan.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QUuid>

#include <algorithm>

using namespace kelm;

namespace {

constexpr int entryCount = 20'000;
constexpr int taskCount = 1'000; // each with one child: 2,000 forecasts
constexpr int tasksPerDay = 3;

struct Data {
    QList<Entry> entries;
    QList<Forecast> forecasts;
    QList<TaskRun> runs;

    Data() {
        const auto make = [&](const QString &title, std::optional<QString> parent, const char *placement,
                              bool task) {
            Entry entry;
            entry.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            entry.collectionId = QStringLiteral("collection");
            entry.parentId = std::move(parent);
            entry.position = entries.size();
            entry.title = title;
            entry.suggestion = QStringLiteral("accepted");
            entry.placement = QString::fromLatin1(placement);
            entry.isTask = task;
            entries.append(entry);
            return entries.last().id;
        };
        // Roadmap: tasks with a child each, forecast three a weekday; a few hundred open groups.
        QDate day(2026, 1, 5);
        for (int i = 0; i < taskCount; ++i) {
            const QString task = make(QStringLiteral("Task %1").arg(i), std::nullopt, "roadmap", true);
            const QString child = make(QStringLiteral("Step %1").arg(i), task, "roadmap", false);
            if (i > 0 && i % tasksPerDay == 0) {
                day = day.addDays(1);
                while (day.dayOfWeek() > 5)
                    day = day.addDays(1);
            }
            const QString date = day.toString(Qt::ISODate);
            forecasts.append({task, date});
            forecasts.append({child, date});
        }
        for (int i = 0; i < 100; ++i) {
            const QString group = make(QStringLiteral("Group %1").arg(i), std::nullopt, "roadmap", false);
            for (int j = 0; j < 3; ++j)
                make(QStringLiteral("Idea %1.%2").arg(i).arg(j), group, "roadmap", false);
        }
        // Backlog: the rest, two levels deep.
        while (entries.size() < entryCount) {
            const QString parent =
                make(QStringLiteral("Backlog %1").arg(entries.size()), std::nullopt, "backlog", false);
            for (int j = 0; j < 4 && entries.size() < entryCount; ++j)
                make(QStringLiteral("Note %1").arg(entries.size()), parent, "backlog", false);
        }
        // Core order is not date order.
        std::reverse(forecasts.begin(), forecasts.end());
        for (int i = 0; i < 20; ++i) {
            TaskRun run;
            run.id = QStringLiteral("run-%1").arg(i);
            run.entryId = entries[i * 2].id;
            run.collectionId = QStringLiteral("collection");
            run.status = QStringLiteral("waiting");
            runs.append(run);
        }
    }

    DatesRoadmapInput input() const {
        return {entries, forecasts, runs, QStringLiteral("collection"), QStringLiteral("Europe/Berlin")};
    }
};

const Data &data() {
    static const Data shared;
    return shared;
}

void BM_SortForecastsByDate(benchmark::State &state) {
    const Data &d = data();
    for (auto _ : state) {
        QList<Forecast> sorted = d.forecasts;
        std::sort(sorted.begin(), sorted.end(),
                  [](const Forecast &a, const Forecast &b) { return a.date < b.date; });
        benchmark::DoNotOptimize(sorted.data());
    }
}
BENCHMARK(BM_SortForecastsByDate)->Unit(benchmark::kMicrosecond);

// For context, not a target: one pass over the 20,000 entries reading what the roadmap must read of each
// (collection, trash mark, placement, task flag). The roadmap cannot skip it: an entry of any placement
// may hold a task above or below a Roadmap entry.
void BM_ScanEntries(benchmark::State &state) {
    const Data &d = data();
    const QString collection = QStringLiteral("collection");
    for (auto _ : state) {
        qsizetype open = 0;
        for (const Entry &entry : d.entries) {
            if (entry.collectionId == collection && !entry.deletedAt && !entry.isTask &&
                entry.placement == QLatin1String("roadmap"))
                ++open;
        }
        benchmark::DoNotOptimize(open);
    }
}
BENCHMARK(BM_ScanEntries)->Unit(benchmark::kMicrosecond);

// Off the main thread: what DatesRoadmap runs on a worker when the snapshot changes.
void BM_AnalyseEntriesOffThread(benchmark::State &state) {
    const Data &d = data();
    for (auto _ : state) {
        const DatesRoadmapIndex index(d.entries, QStringLiteral("collection"));
        benchmark::DoNotOptimize(index.unscheduled().data());
    }
}
BENCHMARK(BM_AnalyseEntriesOffThread)->Unit(benchmark::kMicrosecond);

// The main-thread step as DatesRoadmap runs it once the worker's index is in: everything but the index.
void BM_BuildDayGroupsAndRows(benchmark::State &state) {
    const Data &d = data();
    const DatesRoadmapIndex index(d.entries, QStringLiteral("collection"));
    qsizetype rows = 0;
    for (auto _ : state) {
        const QList<DatesRoadmapRow> built = DatesRoadmapPlan::rows(d.input(), index);
        rows = built.size();
        benchmark::DoNotOptimize(built.data());
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_BuildDayGroupsAndRows)->Unit(benchmark::kMicrosecond);

void BM_BuildDayGroupsAndRowsWithAnalysis(benchmark::State &state) {
    const Data &d = data();
    for (auto _ : state) {
        const QList<DatesRoadmapRow> built = DatesRoadmapPlan::rows(d.input());
        benchmark::DoNotOptimize(built.data());
    }
}
BENCHMARK(BM_BuildDayGroupsAndRowsWithAnalysis)->Unit(benchmark::kMicrosecond);

void BM_RowsIntoFreshModel(benchmark::State &state) {
    const Data &d = data();
    const DatesRoadmapIndex index(d.entries, QStringLiteral("collection"));
    for (auto _ : state) {
        DatesRoadmapModel model;
        model.setRows(DatesRoadmapPlan::rows(d.input(), index));
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_RowsIntoFreshModel)->Unit(benchmark::kMicrosecond);

void BM_RowsIntoShownModel(benchmark::State &state) {
    // Two snapshots that differ in one task's title, each with the index its worker would have built.
    Data first = data();
    Data second = data();
    second.entries[0].title = QStringLiteral("Task zero");
    const DatesRoadmapIndex firstIndex(first.entries, QStringLiteral("collection"));
    const DatesRoadmapIndex secondIndex(second.entries, QStringLiteral("collection"));
    DatesRoadmapModel model;
    model.setRows(DatesRoadmapPlan::rows(first.input(), firstIndex));
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        const Data &shown = flip ? second : first;
        model.setRows(DatesRoadmapPlan::rows(shown.input(), flip ? secondIndex : firstIndex));
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_RowsIntoShownModel)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    return kelm::bench::runCoreBenchmarks(argc, argv);
}
