// Main-thread cost of bringing the sidebar list up to date after a refresh of a project with 200
// collections in which one collection was renamed. The figures to compare are BM_SidebarApplyRename200
// (the diff) and BM_SidebarResetRename200 (a full reset of the same model, the floor); both run with the
// list view attached, shown offscreen, and include its layout and painting, as in the window. The
// renamed collection is the hundredth, whose rows are scrolled out of view; ...Visible renames the
// first, whose row is on screen and is repainted. Building the rows from the state is the same for
// every variant and is measured alone beside them.
#include "bench_main.h"
#include "core/core_calling.h"
#include "core/core_error.h"
#include "idle_core.h"
#include "model/json_decoder.h"
#include "platform/defaults.h"
#include "shell/sidebar_items.h"
#include "shell/sidebar_list_view.h"
#include "shell/sidebar_model.h"
#include "snapshot_reply_json.h"
#include "state/app_model.h"
#include "state/sidebar_visibility.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace kelm;

namespace {

using bench::IdleCore;

// The list view with its pending layout reachable, so that each iteration ends with the view settled.
class SettledView : public SidebarListView {
public:
    using SidebarListView::SidebarListView;
    void settle() {
        executeDelayedItemsLayout();
        if (!qEnvironmentVariableIsSet("NOPAINT"))
            QCoreApplication::processEvents();
    }
};

constexpr int collectionCount = 200;

// A project with 200 collections and a few task runs in each state, as the core sends it; `renamed`
// names the collection whose name differs.
Snapshot snapshot(int renamed) {
    test::SnapshotReplyJson json;
    json.projectId = QStringLiteral("P1");
    json.projects = QJsonArray{QJsonObject{{"id", "P1"},
                                           {"name", "Alpha"},
                                           {"timezone", "UTC"},
                                           {"createdAt", "2024-05-01T09:00:00Z"},
                                           {"revision", 1}}};
    for (int c = 0; c < collectionCount; ++c) {
        const QString name =
            c == renamed ? QStringLiteral("Renamed collection") : QStringLiteral("Collection %1").arg(c);
        json.collections.append(QJsonObject{{"id", QStringLiteral("collection-%1").arg(c)},
                                            {"projectId", "P1"},
                                            {"name", name},
                                            {"position", c},
                                            {"dailyLimit", 3},
                                            {"noDailyLimit", false},
                                            {"roadmapMode", "list"},
                                            {"revision", 1}});
    }
    const QStringList states{"waiting", "blocked", "active", "completed"};
    for (int r = 0; r < 400; ++r) {
        json.runs.append(
            QJsonObject{{"id", QStringLiteral("run-%1").arg(r)},
                        {"entryId", QStringLiteral("entry-%1").arg(r)},
                        {"collectionId", QStringLiteral("collection-%1").arg(r % collectionCount)},
                        {"title", "Run"},
                        {"status", states.at(r % states.size())},
                        {"actorId", "agent"},
                        {"actorName", "Agent"},
                        {"startedAt", "2024-05-01T09:00:00Z"},
                        {"updatedAt", "2024-05-01T09:00:00Z"},
                        {"checkpoint", ""},
                        {"nextAction", ""},
                        {"statusSince", "2024-05-01T09:00:00Z"},
                        {"sessionUrl", ""},
                        {"claimExpiresAt", "2999-01-01T00:00:00Z"},
                        {"revision", 1}});
    }
    return decodeRecord<Snapshot>(json.bytes());
}

struct Fixture {
    QTemporaryDir folder;
    Defaults defaults{folder.filePath("defaults.json")};
    SidebarVisibility visibility{defaults, QStringLiteral("normal")};
    std::unique_ptr<AppModel> app;
    Snapshot before = snapshot(-1);
    Snapshot after;
    QDateTime now = QDateTime::currentDateTimeUtc();
    SidebarModel rows;
    std::unique_ptr<SettledView> view;

    explicit Fixture(int renamed = collectionCount / 2)
        : after(snapshot(renamed)) {
        AppModelSettings settings;
        settings.defaults = &defaults;
        settings.workspace = QStringLiteral("normal");
        app = std::make_unique<AppModel>(std::make_shared<IdleCore>(), nullptr, settings);
        view = std::make_unique<SettledView>(*app, rows);
        view->resize(235, 800);
        view->show();
        rows.reset(build(before));
        view->settle();
    }

    QList<SidebarItem> build(const Snapshot &snapshot) const {
        SidebarSource source;
        source.snapshot = &snapshot;
        source.visibility = &visibility;
        source.releasesVisible = true;
        return buildSidebarItems(source, now);
    }
};

void BM_SidebarBuildRows200(benchmark::State &state) {
    Fixture fixture;
    bool renamed = false;
    for (auto _ : state) {
        renamed = !renamed;
        benchmark::DoNotOptimize(fixture.build(renamed ? fixture.after : fixture.before));
    }
    state.counters["rows"] = double(fixture.rows.rowCount());
}
BENCHMARK(BM_SidebarBuildRows200)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Each iteration turns the list into its other version: the renamed one, then back.
template <class Update>
void alternate(benchmark::State &state, Update update, int renamedCollection = collectionCount / 2) {
    Fixture fixture(renamedCollection);
    const QList<SidebarItem> before = fixture.build(fixture.before);
    const QList<SidebarItem> after = fixture.build(fixture.after);
    bool renamed = false;
    for (auto _ : state) {
        renamed = !renamed;
        update(fixture.rows, renamed ? after : before);
        fixture.view->settle();
    }
    state.counters["rows"] = double(fixture.rows.rowCount());
}

void BM_SidebarApplyRename200(benchmark::State &state) {
    alternate(state, [](SidebarModel &rows, const QList<SidebarItem> &items) { rows.apply(items); });
}
BENCHMARK(BM_SidebarApplyRename200)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SidebarResetRename200(benchmark::State &state) {
    alternate(state, [](SidebarModel &rows, const QList<SidebarItem> &items) { rows.reset(items); });
}
BENCHMARK(BM_SidebarResetRename200)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SidebarApplyRenameVisible200(benchmark::State &state) {
    alternate(
        state, [](SidebarModel &rows, const QList<SidebarItem> &items) { rows.apply(items); }, 0);
}
BENCHMARK(BM_SidebarApplyRenameVisible200)->Unit(benchmark::kMicrosecond)->UseRealTime();

// For scale: repainting one on-screen row with nothing changed, which the visible rename includes.
void BM_SidebarRepaintOneRow(benchmark::State &state) {
    Fixture fixture;
    const QRect row = fixture.view->visualRect(fixture.rows.index(1));
    for (auto _ : state) {
        fixture.view->viewport()->update(row);
        fixture.view->settle();
    }
}
BENCHMARK(BM_SidebarRepaintOneRow)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The whole step after a refresh, building included, for scale.
void BM_SidebarSnapshotRename200(benchmark::State &state) {
    Fixture fixture;
    bool renamed = false;
    for (auto _ : state) {
        renamed = !renamed;
        fixture.rows.apply(fixture.build(renamed ? fixture.after : fixture.before));
        fixture.view->settle();
    }
}
BENCHMARK(BM_SidebarSnapshotRename200)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    return kelm::bench::runWidgetBenchmarks(argc, argv);
}
