// The storage window's list: a "team.storage.list" reply of 5,000 worktrees decoded, filtered by project and
// inactivity and shown in the window's item model, the first screen of rows read as the delegate draws them.
// The floor, timed in the same run: simdjson's bare parse of the same bytes and a QStandardItemModel reset to
// the same listed rows, each item carrying the title, the project and member line and the detail. Report both
// and their ratio.
#include "bench_main.h"
#include "model/worktree_storage.h"
#include "storage/storage_list_model.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QStandardItemModel>

#include <memory>
#include <string_view>
#include <utility>

using namespace kelm;

namespace {

constexpr int kWorktrees = 5000;
constexpr int kScreenRows = 10; // the rows a storage window shows at once
constexpr int kSubtitleRole = Qt::UserRole + 1;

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

const QDateTime &now() {
    static const QDateTime at = QDateTime::fromString("2026-04-01T00:00:00Z", Qt::ISODate);
    return at;
}

const WorktreeStorageFilter &filter() {
    static const WorktreeStorageFilter shown{QStringLiteral("all"), true, false, 5};
    return shown;
}

// Whether each worktree of the reply is listed, worked out once outside the floor's timing: the floor
// fills the same rows without filtering them.
const QList<bool> &listedMask() {
    static const QList<bool> mask = [] {
        const WorktreeStorageSnapshot snapshot = decodeRecord<WorktreeStorageSnapshot>(reply());
        QList<bool> out;
        for (const StoredWorktree &worktree : snapshot.worktrees)
            out.append(worktreeListed(worktree, filter(), now()));
        return out;
    }();
    return mask;
}

QString text(simdjson::dom::element element) {
    const std::string_view view = element.get_string();
    return QString::fromUtf8(view.data(), qsizetype(view.size()));
}

// What a view asks of the first screen of rows.
template <class Model> void readScreen(const Model &model, std::initializer_list<int> roles) {
    for (int row = 0; row < kScreenRows && row < model.rowCount(); ++row) {
        for (int role : roles)
            benchmark::DoNotOptimize(model.data(model.index(row, 0), role));
    }
}

void BM_StorageList(benchmark::State &state) {
    qsizetype shown = 0;
    for (auto _ : state) {
        const auto snapshot =
            std::make_shared<const WorktreeStorageSnapshot>(decodeRecord<WorktreeStorageSnapshot>(reply()));
        StorageListModel model;
        model.setRows(snapshot, listedWorktreeIndexes(*snapshot, filter(), now()), {});
        readScreen(model, {Qt::DisplayRole, StorageListModel::SubtitleRole, StorageListModel::UsedRole,
                           StorageListModel::SizeRole, StorageListModel::RecoveryRole, Qt::ToolTipRole,
                           StorageListModel::SelectedRole});
        shown = model.rowCount();
        benchmark::DoNotOptimize(shown);
    }
    state.counters["rows"] = double(shown);
}

void BM_StorageListFloor(benchmark::State &state) {
    simdjson::dom::parser parser;
    const simdjson::padded_string padded(reply().constData(), size_t(reply().size()));
    const QList<bool> &listed = listedMask();
    const QString separator = QString::fromUtf8(" · ");
    qsizetype shown = 0;
    for (auto _ : state) {
        simdjson::dom::element root = parser.parse(padded);
        QList<std::pair<std::string_view, QString>> projects;
        for (simdjson::dom::element project : root["projects"].get_array())
            projects.append({std::string_view(project["id"]), text(project["name"])});
        const auto projectName = [&](simdjson::dom::element worktree) {
            std::string_view id;
            if (worktree["projectId"].get(id) == simdjson::SUCCESS) {
                for (const auto &[projectId, name] : projects) {
                    if (projectId == id)
                        return name;
                }
            }
            return QStringLiteral("No project");
        };
        QStandardItemModel model;
        QList<QStandardItem *> items;
        items.reserve(kWorktrees);
        qsizetype index = 0;
        for (simdjson::dom::element worktree : root["worktrees"].get_array()) {
            if (!listed.at(index++))
                continue;
            auto *item = new QStandardItem(text(worktree["title"]));
            const QString project = projectName(worktree);
            const QString member = text(worktree["memberName"]);
            QString subtitle;
            subtitle.reserve(project.size() + separator.size() + member.size());
            subtitle.append(project).append(separator).append(member);
            item->setData(subtitle, kSubtitleRole);
            const QString detail = text(worktree["detail"]);
            if (!detail.isEmpty())
                item->setToolTip(detail);
            items.append(item);
        }
        model.invisibleRootItem()->appendRows(items);
        readScreen(model, {Qt::DisplayRole, kSubtitleRole, Qt::ToolTipRole});
        shown = model.rowCount();
        benchmark::DoNotOptimize(shown);
    }
    state.counters["rows"] = double(shown);
}

} // namespace

BENCHMARK(BM_StorageList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StorageListFloor)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    listedMask(); // builds the reply too, so no figure includes making it
    return kelm::bench::runCoreBenchmarks(argc, argv);
}
