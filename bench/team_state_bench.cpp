// Decoding a "team.state" of 5,000 messages as loading a conversation does, beside simdjson's bare parse
// of the same bytes; and joining a reloaded newest page to a shown page of 5,000 on the main thread.
#include "core/padded_bytes.h"
#include "model/json_decoder.h"
#include "model/team_records.h"
#include "team/model/team_model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <optional>

using namespace kelm;

namespace {

// One message with its keys in the record's order, as the core sends them (QJsonObject would sort them).
QByteArray message(qint64 seq) {
    const char *kind = seq % 3 == 1 ? "userMessage" : seq % 3 == 2 ? "commandExecution" : "agentMessage";
    QByteArray json =
        QStringLiteral(R"({"seq":%1,"itemId":"item-%1","kind":"%2","label":"%3",)"
                       R"("text":"I looked into **item %1**.\n\n- I read the plan.\n- Nothing blocks the )"
                       R"(work, and the tests pass on this computer.\n\nI will keep the Work progress )"
                       R"(current.","status":"completed","createdAt":"2025-03-01T09:00:00.123Z",)")
            .arg(seq)
            .arg(QLatin1String(kind))
            .arg(seq % 3 == 2 ? QStringLiteral("Read the project plan") : QString())
            .toUtf8();
    if (seq % 3 == 0)
        json += R"("phase":"final_answer",)";
    json += R"("turnId":"6f1c9e2a-3d4b-4c5d-8e9f-0a1b2c3d4e5f","turnStartedAt":"2025-03-01T09:00:00.000Z",)"
            R"("contentRevision":2,"readRevision":2})";
    return json;
}

QByteArray stateJson(qint64 first, qint64 count) {
    QByteArray messages = "[";
    for (qint64 seq = first; seq < first + count; ++seq) {
        if (seq != first)
            messages += ',';
        messages += message(seq);
    }
    messages += ']';
    const QByteArray conversations =
        QJsonDocument(QJsonArray{QJsonObject{{"id", "c1"},
                                             {"memberId", "m1"},
                                             {"title", "Release"},
                                             {"createdAt", "2025-03-01T09:00:00Z"},
                                             {"updatedAt", "2025-03-01T09:00:00Z"}}})
            .toJson(QJsonDocument::Compact);
    return R"({"codexExecutable":"codex","conversations":)" + conversations +
           R"(,"conversationId":"c1","messages":)" + messages +
           R"(,"status":"ready","models":[],"approvals":[]})";
}

const QByteArray &fiveThousand() {
    static const QByteArray bytes = stateJson(1, 5000);
    return bytes;
}

void BareParse(benchmark::State &state) {
    simdjson::dom::parser parser;
    const simdjson::padded_string padded(fiveThousand().constData(), size_t(fiveThousand().size()));
    for (auto _ : state) {
        simdjson::dom::element root;
        benchmark::DoNotOptimize(parser.parse(padded).get(root));
    }
    state.SetBytesProcessed(state.iterations() * fiveThousand().size());
}
BENCHMARK(BareParse)->Unit(benchmark::kMillisecond);

void DecodeTeamState(benchmark::State &state) {
    const PaddedBytes bytes(fiveThousand());
    for (auto _ : state) {
        std::optional<TeamState> decoded(decodeRecord<TeamState>(bytes));
        benchmark::DoNotOptimize(decoded->messages.size());
        // The record is kept by the model; releasing it is not part of decoding (see the benchmark below).
        state.PauseTiming();
        decoded.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * fiveThousand().size());
}
BENCHMARK(DecodeTeamState)->Unit(benchmark::kMillisecond);

// Decoding and releasing the record the decoding replaces, as a reload of the shown conversation does.
void DecodeAndReleaseTeamState(benchmark::State &state) {
    const PaddedBytes bytes(fiveThousand());
    for (auto _ : state) {
        TeamState decoded = decodeRecord<TeamState>(bytes);
        benchmark::DoNotOptimize(decoded.messages.size());
    }
    state.SetBytesProcessed(state.iterations() * fiveThousand().size());
}
BENCHMARK(DecodeAndReleaseTeamState)->Unit(benchmark::kMillisecond);

// The reload's newest 100 messages overlap the shown 5,000 by 50.
void JoinToShownPage(benchmark::State &state) {
    const TeamState shown = decodeRecord<TeamState>(fiveThousand());
    const TeamState reloaded = decodeRecord<TeamState>(stateJson(4951, 100));
    for (auto _ : state) {
        state.PauseTiming(); // the model hands over the shown page, it does not copy it
        TeamState joined = reloaded;
        TeamHistoryPage page{shown.messages, shown.nextBefore};
        page.messages.detach();
        state.ResumeTiming();
        joinEarlierPage(joined, std::move(page));
        benchmark::DoNotOptimize(joined.messages.size());
        state.PauseTiming(); // the joined record is what the model shows next: it is kept, not released
        if (joined.messages.size() != 5050)
            state.SkipWithError("pages were not joined");
        joined = TeamState{};
        page = TeamHistoryPage{};
        state.ResumeTiming();
    }
}
BENCHMARK(JoinToShownPage)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
