// Main-thread cost of publishing a refreshed snapshot of 20,000 entries (decoding runs on a worker and is
// measured beside it for scale). The figure to report is BM_ApplySnapshot20k.
#include "app_model_probe.h"
#include "bench_main.h"
#include "core/core_calling.h"
#include "core/core_error.h"
#include "idle_core.h"
#include "platform/defaults.h"
#include "snapshot_reply_json.h"
#include "state/app_model.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

using namespace kelm;

namespace {

using bench::IdleCore;

QString newID() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A project with 40 collections of 500 entries each, nested three deep, as the core sends it.
QByteArray snapshotJson(const QString &projectID, int entryCount) {
    test::SnapshotReplyJson snapshot;
    snapshot.projectId = projectID;
    snapshot.projects = QJsonArray{QJsonObject{{"id", projectID},
                                               {"name", "Alpha"},
                                               {"timezone", "UTC"},
                                               {"createdAt", "2024-05-01T09:00:00Z"},
                                               {"revision", 1}}};
    QStringList collectionIDs;
    for (int c = 0; c < 40; ++c) {
        const QString id = newID();
        collectionIDs.append(id);
        snapshot.collections.append(QJsonObject{{"id", id},
                                                {"projectId", projectID},
                                                {"name", QStringLiteral("Collection %1").arg(c)},
                                                {"position", c},
                                                {"dailyLimit", 3},
                                                {"noDailyLimit", false},
                                                {"roadmapMode", "list"},
                                                {"revision", 1}});
    }
    QString parent;
    for (int i = 0; i < entryCount; ++i) {
        const QString id = newID();
        QJsonObject entry{{"id", id},
                          {"collectionId", collectionIDs.at(i % collectionIDs.size())},
                          {"position", i},
                          {"title", QStringLiteral("Entry number %1 with a title of ordinary length").arg(i)},
                          {"notes", i % 4 == 0 ? QStringLiteral("Some notes about this entry.") : QString()},
                          {"origin", "human"},
                          {"creatorId", "owner"},
                          {"suggestion", "accepted"},
                          {"placement", i % 3 == 0 ? "roadmap" : "backlog"},
                          {"isTask", i % 5 == 0},
                          {"revision", 1 + i % 7},
                          {"createdAt", "2024-05-01T09:00:00.123Z"},
                          {"updatedAt", "2024-05-02T10:30:00Z"}};
        if (i % 3 != 0 && !parent.isEmpty())
            entry.insert("parentId", parent);
        if (i % 3 == 0)
            parent = id;
        snapshot.entries.append(entry);
    }
    return snapshot.bytes();
}

constexpr int entryCount = 20000;

struct Fixture {
    QTemporaryDir folder;
    Defaults defaults{folder.filePath("defaults.json")};
    QString projectID = newID();
    QByteArray bytes = snapshotJson(projectID, entryCount);
    Snapshot decoded = decodeRecord<Snapshot>(bytes);
    std::unique_ptr<AppModel> model;

    Fixture() {
        AppModelSettings settings;
        settings.defaults = &defaults;
        settings.workspace = QStringLiteral("normal");
        model = std::make_unique<AppModel>(std::make_shared<IdleCore>(), nullptr, settings);
    }
};

// What a refresh pass does on the main thread once the worker has decoded the reply: only the apply is
// timed; each iteration decodes a fresh reply with the clock paused, so the count is fixed (the paused
// decode costs far more than the apply, and a time-based count would run for minutes).
void applyFreshReplies(benchmark::State &state, bool withDraft) {
    Fixture fixture;
    AppModelProbe::applySnapshot(*fixture.model, fixture.decoded, fixture.bytes.size());
    if (withDraft) {
        // An unsaved note makes the apply re-base it onto the new entries.
        const Entry &entry = fixture.decoded.entries.at(entryCount / 2);
        fixture.model->setEntryDrafts(
            {{entry.id, EntryDraft{entry.title, QStringLiteral("A draft"), entry.revision}}});
    }
    simdjson::dom::parser parser;
    for (auto _ : state) {
        state.PauseTiming();
        Snapshot next = decodeRecord<Snapshot>(fixture.bytes, parser); // owns its strings, as a reply does
        state.ResumeTiming();
        AppModelProbe::applySnapshot(*fixture.model, std::move(next), fixture.bytes.size());
    }
    state.counters["entries"] = entryCount;
    state.counters["replyMB"] = double(fixture.bytes.size()) / 1e6;
}

void BM_ApplySnapshot20k(benchmark::State &state) {
    applyFreshReplies(state, false);
}
BENCHMARK(BM_ApplySnapshot20k)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(200);

void BM_ApplySnapshot20kWithNoteDraft(benchmark::State &state) {
    applyFreshReplies(state, true);
}
BENCHMARK(BM_ApplySnapshot20kWithNoteDraft)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(200);

// What the main thread would pay to free the replaced snapshot, had apply not handed it to a worker.
void BM_FreeSnapshot20kInPlace(benchmark::State &state) {
    Fixture fixture;
    simdjson::dom::parser parser;
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<Snapshot> decoded(decodeRecord<Snapshot>(fixture.bytes, parser));
        state.ResumeTiming();
        decoded.reset();
    }
}
BENCHMARK(BM_FreeSnapshot20kInPlace)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);

// For scale: the decoding that runs on a worker thread, never on the main thread.
void BM_DecodeSnapshot20kOnWorker(benchmark::State &state) {
    Fixture fixture;
    simdjson::dom::parser parser;
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeRecord<Snapshot>(fixture.bytes, parser));
}
BENCHMARK(BM_DecodeSnapshot20kOnWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: copying the entry list once.
void BM_CopyEntries20k(benchmark::State &state) {
    Fixture fixture;
    for (auto _ : state) {
        QList<Entry> copy = fixture.decoded.entries;
        copy.detach();
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyEntries20k)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    return kelm::bench::runCoreBenchmarks(argc, argv);
}
