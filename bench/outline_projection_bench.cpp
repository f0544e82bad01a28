// The outline is projected on every read. Projecting a queue of 50 mixed changes over a 20,000-entry
// collection is compared with a plain copy of the entry list, the least any projection costs.
#include "outline/outline_change.h"

#include <QUuid>

#include <benchmark/benchmark.h>

using namespace kelm;

namespace {

constexpr int entryCount = 20'000;
constexpr int topLevelCount = 2'000; // each with nine children

// Random ids like the application's: strings that differ from their first characters.
QString idOf(int index) {
    static const QStringList ids = [] {
        QStringList result;
        for (int i = 0; i < entryCount; ++i)
            result.append(QUuid::createUuid().toString(QUuid::WithoutBraces));
        return result;
    }();
    return ids.at(index);
}

QList<Entry> collection() {
    QList<Entry> entries;
    entries.reserve(entryCount);
    for (int i = 0; i < entryCount; ++i) {
        Entry entry;
        entry.id = idOf(i);
        entry.collectionId = QStringLiteral("collection");
        if (i >= topLevelCount)
            entry.parentId = idOf(i % topLevelCount);
        entry.position = i < topLevelCount ? i : i / topLevelCount;
        entry.title = QStringLiteral("Entry %1").arg(i);
        entry.notes = QStringLiteral("Some notes about entry %1").arg(i);
        entry.origin = QStringLiteral("human");
        entry.creatorId = QStringLiteral("owner");
        entry.suggestion = QStringLiteral("accepted");
        entry.placement = i % 3 == 0 ? QStringLiteral("roadmap") : QStringLiteral("backlog");
        entry.revision = 1;
        entry.createdAt = QStringLiteral("2024-01-01T00:00:00Z");
        entry.updatedAt = entry.createdAt;
        entries.append(entry);
    }
    return entries;
}

// 50 changes as an owner makes them: new entries and their titles, reorders, indents, a drag of a
// selection and a few trashes.
QList<OutlineChange> queue() {
    QList<OutlineChange> changes;
    for (int i = 0; i < 10; ++i) {
        Entry entry;
        entry.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        entry.collectionId = QStringLiteral("collection");
        entry.parentId = idOf(i * 7);
        entry.title = QStringLiteral("Untitled entry");
        entry.placement = QStringLiteral("backlog");
        changes.append(OutlineChange::make(OutlineChange::Insert{entry, std::nullopt}));
        changes.append(
            OutlineChange::make(OutlineChange::Rename{entry.id, entry.title, QStringLiteral("Named")}));
    }
    for (int i = 0; i < 20; ++i) {
        const int moved = topLevelCount + i * 37;
        changes.append(OutlineChange::make(OutlineChange::Move{
            idOf(moved), idOf(i * 11), idOf(i * 11 + topLevelCount), QStringLiteral("backlog")}));
    }
    for (int i = 0; i < 5; ++i) {
        changes.append(
            OutlineChange::make(OutlineChange::MoveSelection{{idOf(100 + i), idOf(200 + i), idOf(300 + i)},
                                                             std::nullopt,
                                                             idOf(400 + i),
                                                             QStringLiteral("roadmap")}));
    }
    for (int i = 0; i < 5; ++i)
        changes.append(OutlineChange::make(OutlineChange::Trash{idOf(1'000 + i)}));
    return changes;
}

void BM_CopyEntries(benchmark::State &state) {
    const QList<Entry> entries = collection();
    for (auto _ : state) {
        QList<Entry> copy(entries.cbegin(), entries.cend());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_CopyEntries)->Unit(benchmark::kMillisecond);

void BM_ProjectQueue(benchmark::State &state) {
    const QList<Entry> entries = collection();
    const QList<OutlineChange> changes = queue();
    for (auto _ : state) {
        QList<Entry> projected = OutlineChange::project(changes, entries);
        benchmark::DoNotOptimize(projected.data());
    }
}
BENCHMARK(BM_ProjectQueue)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
