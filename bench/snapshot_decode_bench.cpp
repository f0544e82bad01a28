// Decoding a large snapshot into records, against the bare parse of the same bytes by simdjson (the
// floor) and by QJsonDocument. For peak memory, `--decode-once`, `--qt-parse-once` and `--generate-only`
// each do their one thing and exit.
#include "bench_main.h"
#include "snapshot_generator.h"

#include "model/snapshot.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

const QByteArray &snapshotBytes() {
    static const QByteArray bytes = [] {
        QByteArray json = kelm::bench::SnapshotGenerator::generate();
        // The parser reads past the end; with room to spare it needs no copy.
        json.reserve(json.size() + qsizetype(simdjson::SIMDJSON_PADDING));
        return json;
    }();
    return bytes;
}

void setBytes(benchmark::State &state) {
    state.SetBytesProcessed(qint64(state.iterations()) * snapshotBytes().size());
    state.counters["MB"] = double(snapshotBytes().size()) / 1e6;
}

void simdjsonParse(benchmark::State &state) {
    const QByteArray &json = snapshotBytes();
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element root;
        if (parser.parse(json.constData(), size_t(json.size()), false).get(root) != simdjson::SUCCESS)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(root);
    }
    setBytes(state);
}

void decodeSnapshot(benchmark::State &state) {
    const QByteArray &json = snapshotBytes();
    simdjson::dom::parser parser;
    for (auto _ : state) {
        std::optional<kelm::Snapshot> snapshot = kelm::decodeRecord<kelm::Snapshot>(json, parser);
        benchmark::DoNotOptimize(snapshot->entries.size());
        // Freeing the records is the reader's cost, not the decoder's.
        state.PauseTiming();
        snapshot.reset();
        state.ResumeTiming();
    }
    setBytes(state);
}

// As the application decodes a reply: decodeRecord borrows the spare parser.
void decodeSnapshotAppPath(benchmark::State &state) {
    const QByteArray &json = snapshotBytes();
    for (auto _ : state) {
        std::optional<kelm::Snapshot> snapshot = kelm::decodeRecord<kelm::Snapshot>(json);
        benchmark::DoNotOptimize(snapshot->entries.size());
        state.PauseTiming();
        snapshot.reset();
        state.ResumeTiming();
    }
    setBytes(state);
}

void qtJsonParse(benchmark::State &state) {
    const QByteArray &json = snapshotBytes();
    for (auto _ : state) {
        QJsonParseError error;
        QJsonDocument document = QJsonDocument::fromJson(json, &error);
        if (error.error != QJsonParseError::NoError)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(document.isObject());
    }
    setBytes(state);
}

BENCHMARK(simdjsonParse)->Unit(benchmark::kMillisecond);
BENCHMARK(decodeSnapshot)->Unit(benchmark::kMillisecond);
BENCHMARK(decodeSnapshotAppPath)->Unit(benchmark::kMillisecond);
BENCHMARK(qtJsonParse)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    if (argc == 2 && std::strcmp(argv[1], "--decode-once") == 0) {
        const kelm::Snapshot snapshot = kelm::decodeRecord<kelm::Snapshot>(snapshotBytes());
        std::printf("%lld bytes, %lld entries\n", qint64(snapshotBytes().size()),
                    qint64(snapshot.entries.size()));
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--qt-parse-once") == 0) {
        const QJsonDocument document = QJsonDocument::fromJson(snapshotBytes());
        std::printf("%lld bytes, object %d\n", qint64(snapshotBytes().size()), int(document.isObject()));
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--generate-only") == 0) {
        std::printf("%lld bytes\n", qint64(snapshotBytes().size()));
        return 0;
    }
    return kelm::bench::runBenchmarks(argc, argv);
}
