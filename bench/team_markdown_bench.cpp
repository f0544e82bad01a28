// Turning a 1 MB agent reply (headings, lists, tables, code, quotes, links) into blocks and into a prose
// document, and finding it again in the cache, beside md4c's bare parse of the same bytes with empty
// callbacks: the floor no walk over md4c can go below.
#include "bench_main.h"
#include "markdown/team_markdown.h"
#include "markdown/team_markdown_cache.h"
#include "markdown_reply.h"
#include "ui/markdown/team_markdown_layout.h"
#include "ui/markdown/team_selectable_prose_document.h"

#include <md4c.h>

#include <QApplication>
#include <QTextDocument>

#include <benchmark/benchmark.h>

using namespace kelm;

namespace {

const QString &reply() {
    static const QString text = bench::markdownReply(1'000'000);
    return text;
}

void BM_Md4cFloor(benchmark::State &state) {
    const QByteArray utf8 = reply().toUtf8();
    MD_PARSER parser{};
    parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH;
    parser.enter_block = [](MD_BLOCKTYPE, void *, void *) { return 0; };
    parser.leave_block = [](MD_BLOCKTYPE, void *, void *) { return 0; };
    parser.enter_span = [](MD_SPANTYPE, void *, void *) { return 0; };
    parser.leave_span = [](MD_SPANTYPE, void *, void *) { return 0; };
    parser.text = [](MD_TEXTTYPE, const MD_CHAR *, MD_SIZE, void *) { return 0; };
    for (auto _ : state)
        benchmark::DoNotOptimize(md_parse(utf8.constData(), MD_SIZE(utf8.size()), &parser, nullptr));
    state.SetBytesProcessed(state.iterations() * utf8.size());
}
BENCHMARK(BM_Md4cFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// A miss every time: the conversion itself, UTF-8 encoding included.
void BM_MarkdownBlocks(benchmark::State &state) {
    const QString &text = reply();
    qsizetype blocks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TeamMarkdown::cache().clear();
        state.ResumeTiming();
        blocks = TeamMarkdown::blocks(text).size();
    }
    state.counters["blocks"] = double(blocks);
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}
BENCHMARK(BM_MarkdownBlocks)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MarkdownCacheHit(benchmark::State &state) {
    const QString &text = reply();
    TeamMarkdown::blocks(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(TeamMarkdown::blocks(text).size());
}
BENCHMARK(BM_MarkdownCacheHit)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ProseDocument(benchmark::State &state) {
    const QList<TeamMarkdownBlock> blocks = TeamMarkdown::blocks(reply());
    const TeamProseStyle style = TeamProseStyle::application();
    for (auto _ : state) {
        QTextDocument document;
        TeamProseDocument::build(document, blocks, style);
        benchmark::DoNotOptimize(document.characterCount());
    }
}
BENCHMARK(BM_ProseDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

// Laying the document out at a transcript's width, which a view does once per width.
void BM_ProseLayout(benchmark::State &state) {
    const QList<TeamMarkdownBlock> blocks = TeamMarkdown::blocks(reply());
    QTextDocument document;
    TeamProseDocument::build(document, blocks, TeamProseStyle::application());
    int width = 600;
    for (auto _ : state)
        benchmark::DoNotOptimize(TeamProseDocument::heightForWidth(document, width++ % 2 ? 600 : 601));
}
BENCHMARK(BM_ProseLayout)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// What a long reply's view does as it is made when an earlier run kept the reply's heights: parse it into
// rows and take the heights, on the main thread, where measuring the rows again would take a second.
void BM_LongReplyWithKeptHeights(benchmark::State &state) {
    TeamMarkdownLayout::Request request;
    request.source = reply();
    request.pieceLength = TeamMarkdownView::pieceLength;
    const qsizetype rows = TeamMarkdownLayout::run(request).rows.size();
    request.width = 600;
    request.savedHeights = QList<int>(rows, 40);
    for (auto _ : state) {
        state.PauseTiming();
        TeamMarkdown::cache().clear();
        state.ResumeTiming();
        benchmark::DoNotOptimize(TeamMarkdownLayout::run(request).heights.size());
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_LongReplyWithKeptHeights)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    return kelm::bench::runWidgetBenchmarks(argc, argv);
}
