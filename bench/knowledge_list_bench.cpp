// The knowledge library's document list when the 100th page of a search arrives: 4,950 listed documents
// in 40 folders and 50 more appended, as the model does on the main thread (the list extended, regrouped by
// folder, and the new rows inserted into the list model where they fall). The floor, timed in the same
// run: a plain stable sort of the 5,000 documents by folder. Report the append's time, the floor's and
// their ratio; the target is at most three times the floor and under 16 ms.
#include "bench_main.h"
#include "knowledge/knowledge_document_list.h"
#include "model/knowledge_records.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <numeric>

using namespace kelm;

namespace {

constexpr int kDocuments = 5000;
constexpr int kFolders = 40;
constexpr int kPage = 50;

QList<KnowledgeDocument> makeDocuments() {
    quint32 seed = 2026;
    QList<KnowledgeDocument> documents;
    documents.reserve(kDocuments);
    for (int index = 0; index < kDocuments; ++index) {
        seed = seed * 1103515245u + 12345u;
        const int folder = int((seed >> 8) % kFolders);
        KnowledgeDocument document;
        document.id = QStringLiteral("8d0c7a52-0000-4000-8000-%1").arg(index, 12, 10, QLatin1Char('0'));
        document.spaceId = QStringLiteral("space");
        document.title = QStringLiteral("Document %1 about the quarterly plan").arg(index);
        // Mixed case, and one empty folder, as people file them.
        document.folder = folder == 0       ? QString()
                          : folder % 3 == 0 ? QStringLiteral("taxes/%1").arg(2000 + folder)
                                            : QStringLiteral("Handbook/Section %1").arg(folder);
        document.sourceUrl = QString();
        document.createdAt = QStringLiteral("2026-01-01T10:00:00Z");
        document.updatedAt = QStringLiteral("2026-01-02T10:00:00Z");
        document.updatedBy = QStringLiteral("You");
        document.revision = 1 + index % 7;
        document.excerpt = QStringLiteral("An excerpt of the text of document %1.").arg(index);
        documents.append(document);
    }
    return documents;
}

const QList<KnowledgeDocument> &documents() {
    static const QList<KnowledgeDocument> made = makeDocuments();
    return made;
}

void BM_KnowledgeAppendPage(benchmark::State &state) {
    const QList<KnowledgeDocument> listed = documents().first(kDocuments - kPage);
    const QList<KnowledgeDocument> page = documents().sliced(kDocuments - kPage);
    KnowledgeDocumentList list(nullptr);
    qsizetype rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        list.setDocuments(listed);
        state.ResumeTiming();
        // What the model does with a continuing page, then the list's update.
        QList<KnowledgeDocument> next = listed;
        next.append(page);
        list.setDocuments(next);
        rows = list.rowCount();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_KnowledgeAppendPage)->Unit(benchmark::kMillisecond);

// The floor: the 5,000 documents' positions stably sorted by folder.
void BM_KnowledgeFolderSortFloor(benchmark::State &state) {
    const QList<KnowledgeDocument> &all = documents();
    for (auto _ : state) {
        QList<qsizetype> order(all.size());
        std::iota(order.begin(), order.end(), qsizetype(0));
        std::stable_sort(order.begin(), order.end(),
                         [&all](qsizetype a, qsizetype b) { return all[a].folder < all[b].folder; });
        benchmark::DoNotOptimize(order.data());
    }
}
BENCHMARK(BM_KnowledgeFolderSortFloor)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    return kelm::bench::runCoreBenchmarks(argc, argv);
}
