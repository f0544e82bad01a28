// The storage window's list: a "team.storage.list" reply of 5,000 worktrees decoded, filtered by project and
// inactivity and shown in the window's item model. The floor, timed in the same run: simdjson's bare parse
// of the same bytes and a QStandardItemModel filled with the same 5,000 titles. Report both and their ratio.
#include "bench_main.h"
#include "model/worktree_storage.h"
#include "storage/storage_list_model.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QStandardItemModel>

using namespace kelm;

namespace {

constexpr int kWorktrees = 5000;

// Written as the core writes it, members in its order (a QJsonObject would sort them).
QByteArray makeReply() {
    QByteArray out = R"({"policy":{"revision":3,"enabled":true,"days":5,"enabledAt":"2026-01-01T00:00:00Z",)"
                     R"("projects":{}},"projects":[)";
    for (int p = 0; p < 4; ++p)
        out += QStringLiteral(R"(%1{"id":"p%2","name":"Project %2"})").arg(p ? "," : "").arg(p).toUtf8();
    out += R"(],"worktrees":[)";
    const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    for (int i = 0; i < kWorktrees; ++i) {
        const bool removed = i % 13 == 0;
        const bool kept = i % 11 == 0;
        QString worktree = QStringLiteral(R"(%1{"id":"c%2","memberId":"m%3","memberName":"Member %3",)"
                                          R"("title":"Conversation about feature %2",)"
                                          R"("path":"/home/owner/.local/share/corvanta-kelm/worktrees/c%2",)")
                               .arg(i ? "," : "")
                               .arg(i)
                               .arg(i % 20);
        worktree += QStringLiteral(R"("lastUsedAt":"2026-0%1-1%2T09:30:00Z","detail":"%3","state":"%4",)")
                        .arg(1 + i % 3)
                        .arg(i % 10)
                        .arg(i % 7 == 0 ? QStringLiteral("Measured an hour ago.") : QString())
                        .arg(removed ? QStringLiteral("removed") : QStringLiteral("ready"));
        worktree += QStringLiteral(R"("kept":%1,"removed":%2,"restorable":%2,"canClean":%3,"busy":false,)")
                        .arg(flag(kept), flag(removed), flag(!kept && !removed));
        worktree +=
            QStringLiteral(R"("recoveryBytes":%1,"projectId":"p%2")").arg(removed ? 42'000 : 0).arg(i % 4);
        if (!removed)
            worktree += QStringLiteral(R"(,"checkoutBytes":%1)").arg(qint64(i) * 1'234'567);
        worktree += QStringLiteral(R"(,"ignoredFiles":[".env","node_modules/"])");
        if (!removed)
            worktree += QStringLiteral(R"(,"excluded":[".env","node_modules/"])");
        worktree += QLatin1Char('}');
        out += worktree.toUtf8();
    }
    out += R"(],"recoveryPath":"/home/owner/.local/share/corvanta-kelm/worktrees"})";
    return out;
}

const QByteArray &reply() {
    static const QByteArray made = makeReply();
    return made;
}

void BM_StorageList(benchmark::State &state) {
    const QDateTime now = QDateTime::fromString("2026-04-01T00:00:00Z", Qt::ISODate);
    const WorktreeStorageFilter filter{QStringLiteral("all"), true, false, 5};
    qsizetype shown = 0;
    for (auto _ : state) {
        const WorktreeStorageSnapshot snapshot = decodeRecord<WorktreeStorageSnapshot>(reply());
        QList<StoredWorktree> rows = listedWorktrees(snapshot, filter, now);
        StorageListModel model;
        model.setRows(std::move(rows), &snapshot, {});
        shown = model.rowCount();
        benchmark::DoNotOptimize(shown);
    }
    state.counters["rows"] = double(shown);
}

void BM_StorageListFloor(benchmark::State &state) {
    simdjson::dom::parser parser;
    const simdjson::padded_string padded(reply().constData(), size_t(reply().size()));
    for (auto _ : state) {
        simdjson::dom::element root = parser.parse(padded);
        QStandardItemModel model;
        QList<QStandardItem *> items;
        items.reserve(kWorktrees);
        for (simdjson::dom::element worktree : root["worktrees"].get_array()) {
            const std::string_view title = worktree["title"].get_string();
            items.append(new QStandardItem(QString::fromUtf8(title.data(), qsizetype(title.size()))));
        }
        model.invisibleRootItem()->appendRows(items);
        benchmark::DoNotOptimize(model.rowCount());
    }
}

} // namespace

BENCHMARK(BM_StorageList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StorageListFloor)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    return kelm::bench::runCoreBenchmarks(argc, argv);
}
