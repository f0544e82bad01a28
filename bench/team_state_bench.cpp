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

using namespace kelm;

namespace {

QJsonObject message(qint64 seq) {
    QJsonObject object{
        {"seq", seq},
        {"itemId", QString("item-%1").arg(seq)},
        {"kind", seq % 3 == 1   ? "userMessage"
                 : seq % 3 == 2 ? "commandExecution"
                                : "agentMessage"},
        {"label", seq % 3 == 2 ? "Read the project plan" : ""},
        {"text", QString("I looked into **item %1**.\n\n- I read the plan.\n- Nothing blocks the "
                         "work, and the tests pass on this computer.\n\nI will keep the Work "
                         "progress current.")
                     .arg(seq)},
        {"status", "completed"},
        {"createdAt", "2025-03-01T09:00:00.123Z"},
        {"turnId", "6f1c9e2a-3d4b-4c5d-8e9f-0a1b2c3d4e5f"},
        {"turnStartedAt", "2025-03-01T09:00:00.000Z"},
        {"contentRevision", 2},
        {"readRevision", 2}};
    if (seq % 3 == 0)
        object.insert("phase", "final_answer");
    return object;
}

QByteArray stateJson(qint64 first, qint64 count) {
    QJsonArray messages;
    for (qint64 seq = first; seq < first + count; ++seq)
        messages.append(message(seq));
    const QJsonObject state{{"codexExecutable", "codex"},
                            {"conversations", QJsonArray{QJsonObject{{"id", "c1"},
                                                                     {"memberId", "m1"},
                                                                     {"title", "Release"},
                                                                     {"createdAt", "2025-03-01T09:00:00Z"},
                                                                     {"updatedAt", "2025-03-01T09:00:00Z"}}}},
                            {"conversationId", "c1"},
                            {"messages", messages},
                            {"status", "ready"},
                            {"models", QJsonArray{}},
                            {"approvals", QJsonArray{}}};
    return QJsonDocument(state).toJson(QJsonDocument::Compact);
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
        TeamState decoded = decodeRecord<TeamState>(bytes);
        benchmark::DoNotOptimize(decoded.messages.size());
    }
    state.SetBytesProcessed(state.iterations() * fiveThousand().size());
}
BENCHMARK(DecodeTeamState)->Unit(benchmark::kMillisecond);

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
        if (joined.messages.size() != 5050)
            state.SkipWithError("pages were not joined");
        benchmark::DoNotOptimize(joined.messages.size());
    }
}
BENCHMARK(JoinToShownPage)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
