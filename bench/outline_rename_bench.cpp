// A rename typed in a collection of 20,000 entries, end to end: the stand-in core (node localcore/core.cjs)
// runs as the application's child over the real core client, on a workspace seeded on disk as the core
// stores one, and the real outline pane shows the collection off screen. Timed from the Return that
// commits the edited title in the row's inline editor, through the core's durable write (its reply to
// "entry.rename") and the application's apply of it, to the row's paint: once the reply is merged, the
// event loop runs what the update left queued and the row is painted. Return also starts a new sibling, as
// it does for a person, so the rename is timed with that insert queued behind it; the insert's write and
// the refresh the changes ask for end between rounds, untimed.
//
// The floor, measured in turn with it in every round: one line as long as the core's journal line appended
// to a file in the same folder and flushed to disk, plus one paint of the same row. The figures to compare
// are the counters renameMs and floorMs (medians) and their ratio; keyMs (the Return's own handling) and
// afterMergeMs (from the merged reply to the painted row) say where the time goes, pageFaults how many
// fresh pages the application touched on the way.
//
//     taskset -c 1 outline_rename_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
//
// Benchmarks need a real disk (a folder in memory makes fsync free): KELM_BENCH_DIR picks its parent,
// else the temporary folder.
#include "bench_main.h"
#include "core/core_client.h"
#include "core/memory_token_store.h"
#include "outline/views/entry_title_field.h"
#include "outline/views/keyboard_outline.h"
#include "outline/views/native_outline.h"
#include "outline/views/outline_tree_model.h"
#include "platform/defaults.h"
#include "state/app_model.h"

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace kelm;

namespace {

constexpr int entryCount = 20000;
constexpr QSize paneSize(900, 700);
constexpr std::chrono::seconds patience(60);

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs the event loop until `done` holds or the patience runs out; whether it holds.
template <typename Done> bool spinUntil(Done done, std::chrono::milliseconds limit = patience) {
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer wake; // WaitForMoreEvents must not sleep past the limit
    wake.start(5);
    while (!done()) {
        if (elapsed.elapsed() > limit.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool finished(QCoro::Task<void> task) {
    bool done = false;
    auto wrapper = [](QCoro::Task<void> inner, bool &flag) -> QCoro::Task<void> {
        co_await std::move(inner);
        flag = true;
    }(std::move(task), done);
    return spinUntil([&] { return done; });
}

QString benchParent() {
    const QString chosen = qEnvironmentVariable("KELM_BENCH_DIR");
    return chosen.isEmpty() ? QDir::tempPath() : chosen;
}

// The stand-in core's own large workspace (one project, one collection of `entryCount` entries under 100
// top-level ones, a full activity log), written as its snapshot file.
bool seedWorkspace(const QString &node, const QString &folder) {
    const QString script =
        QStringLiteral("const fs = require('fs');"
                       "const { largeWorkspace } = require(process.argv[1]);"
                       "const { state } = largeWorkspace({ entries: Number(process.argv[3]) });"
                       "fs.writeFileSync(process.argv[2], JSON.stringify(state));");
    QProcess seed;
    seed.setProcessChannelMode(QProcess::ForwardedChannels);
    seed.start(node,
               {QStringLiteral("-e"), script, QStringLiteral(KELM_LOCALCORE_DIR "/test-support/large.cjs"),
                QDir(folder).filePath(QStringLiteral("workspace.json")), QString::number(entryCount)});
    return seed.waitForFinished(120000) && seed.exitStatus() == QProcess::NormalExit && seed.exitCode() == 0;
}

// The length of the core's journal line that holds `text`, newline included; 0 when none does.
qsizetype journalLineBytes(const QString &journal, const QString &text) {
    QFile file(journal);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray needle = text.toUtf8();
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (line.contains(needle))
            return line.size();
    }
    return 0;
}

const Entry *storedEntry(const AppModel &model, const QString &id) {
    for (const Entry &entry : model.snapshot().entries) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

struct RenameFixture {
    QTemporaryDir folder{QDir(benchParent()).filePath(QStringLiteral("kelm-rename-XXXXXX"))};
    Defaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    std::shared_ptr<CoreClient> client;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<NativeOutline> pane;
    QString failure;
    QString collectionID;

    RenameFixture() {
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        const QString data = folder.filePath(QStringLiteral("core"));
        if (node.isEmpty() || !QDir().mkpath(data) || !seedWorkspace(node, data)) {
            failure = QStringLiteral("could not seed the workspace");
            return;
        }
        CoreClientOptions options;
        options.environment = Environment{{QStringLiteral("HOME"), folder.path()}};
        options.developmentContext = DevelopmentContext{};
        options.tokenStore = std::make_shared<MemoryTokenStore>();
        client =
            std::make_shared<CoreClient>(node, QStringLiteral(KELM_LOCALCORE_DIR "/core.cjs"), data, options);
        AppModelSettings settings;
        settings.defaults = &defaults;
        settings.workspace = QStringLiteral("bench");
        // The refresh a change announces runs between rounds, awaited, so that none falls into a round.
        settings.changeDebounce = std::chrono::hours(1);
        settings.workSummaryDelay = std::chrono::hours(1);
        settings.periodicRefresh = std::chrono::hours(1);
        settings.teamRefreshDelay = std::chrono::hours(1);
        model = std::make_unique<AppModel>(client, nullptr, settings);
        if (!finished(model->start()) || model->snapshot().collections.isEmpty() ||
            model->snapshot().entries.size() < entryCount) {
            failure = model->errorMessage().value_or(QStringLiteral("the first snapshot did not arrive"));
            return;
        }
        collectionID = model->snapshot().collections.first().id;
        pane = std::make_unique<NativeOutline>(*model, collectionID, QStringLiteral("backlog"));
        pane->resize(paneSize);
        pane->show();
        QCoreApplication::processEvents();
        pane->updateTree();
        pane->view()->viewport()->repaint();
    }

    // Stops the core whatever happened: the client ends its child when it goes.
    ~RenameFixture() {
        pane.reset();
        if (model)
            model->stop();
        model.reset();
        client.reset();
    }

    // The row of a child entry near the top of the pane.
    QModelIndex targetRow() const {
        QModelIndex index = pane->view()->model()->index(0, 0);
        for (int row = 0; row < 4 && index.isValid(); ++row)
            index = pane->view()->indexBelow(index);
        return index;
    }

    // Until the writer has written everything queued and the refresh that the writes call for has ended.
    bool settle() {
        if (!spinUntil([&] { return !model->outlineWriterRunning() && model->outlineChanges().isEmpty(); }))
            return false;
        if (model->outlineWriteError())
            return false;
        if (!finished(model->refresh()) || model->errorMessage())
            return false;
        // A person types the next title for seconds: the refreshed snapshot's projection index, prepared on
        // a worker meanwhile, is ready by then.
        return spinUntil([&] { return model->outlineProjectionsPreparing() == 0; });
    }
};

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

struct TimedRename {
    long faults = 0; // pages the application touched for the first time
    bool merged = false;
    QModelIndex row;
    double keyMs = 0;        // the Return's own handling
    double afterMergeMs = 0; // from the merged reply to the painted row
    double totalMs = 0;
};

// The timed part of a round, kept out of line so that a profiler can be told to count it alone
// (valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*typeReturnUntilPainted*').
[[gnu::noinline]] TimedRename typeReturnUntilPainted(RenameFixture &fixture, EntryTitleField *field,
                                                     const QString &entryID, const QString &title) {
    TimedRename timed;
    KeyboardOutline *view = fixture.pane->view();
    const long faultsBefore = minorFaults();
    const Clock::time_point start = Clock::now();
    QTest::keyClick(field, Qt::Key_Return);
    timed.keyMs = msSince(start);
    // The merge is noticed where the snapshot moves: once it has run, nothing more may happen until the
    // next event (the queued insert's reply, or the spin's wake-up), so the dispatcher is told to return
    // instead of sleeping until then.
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    bool merged = false;
    const QMetaObject::Connection watch =
        QObject::connect(fixture.model.get(), &AppModel::snapshotChanged, [&] {
            if (merged)
                return;
            const Entry *stored = storedEntry(*fixture.model, entryID);
            if (stored && stored->title == title) {
                merged = true;
                dispatcher->interrupt();
            }
        });
    timed.merged = spinUntil([&] { return merged || fixture.model->outlineWriteError(); });
    QObject::disconnect(watch);
    const Clock::time_point mergedAt = Clock::now();
    QCoreApplication::processEvents(); // what the update left queued, its paints included
    timed.row = fixture.pane->treeModel()->indexOf(fixture.pane->treeModel()->node(entryID));
    view->viewport()->repaint(view->visualRect(timed.row));
    timed.totalMs = msSince(start);
    timed.afterMergeMs = msSince(mergedAt);
    timed.faults = minorFaults() - faultsBefore;
    return timed;
}

// The floor: the line appended and flushed, and the row painted.
[[gnu::noinline]] double appendAndPaint(int file, const QByteArray &line, KeyboardOutline *view,
                                        const QModelIndex &row, bool &appended) {
    const Clock::time_point start = Clock::now();
    appended = ::write(file, line.constData(), size_t(line.size())) == line.size() && ::fsync(file) == 0;
    view->viewport()->repaint(view->visualRect(row));
    return msSince(start);
}

void BM_TypedRename20k(benchmark::State &state) {
    RenameFixture fixture;
    if (!fixture.failure.isEmpty()) {
        state.SkipWithError(fixture.failure.toStdString().c_str());
        return;
    }
    KeyboardOutline *view = fixture.pane->view();
    const QModelIndex target = fixture.targetRow();
    const OutlineNode *node = fixture.pane->treeModel()->node(target);
    if (!node) {
        state.SkipWithError("no row to rename");
        return;
    }
    const QString entryID = node->entry.id;
    const QString journal = fixture.folder.filePath(QStringLiteral("core/workspace.journal"));
    const int floorFile =
        ::open(fixture.folder.filePath(QStringLiteral("floor.log")).toLocal8Bit().constData(),
               O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (floorFile < 0) {
        state.SkipWithError("could not open the floor's file");
        return;
    }

    std::vector<double> renames, floors, keys, afterMerges, faults;
    qint64 lineBytes = 1024;
    int round = 0;
    for (auto _ : state) {
        ++round;
        // Untimed: open the row's editor and type the new title, as a person would.
        const QString title = QStringLiteral("Renamed in round %1").arg(round);
        fixture.pane->beginEditing(entryID, true);
        EntryTitleField *field = fixture.pane->editingField();
        if (!field) {
            state.SkipWithError("the row's editor did not open");
            break;
        }
        QTest::keyClicks(field, title);
        QCoreApplication::processEvents();

        const TimedRename timed = typeReturnUntilPainted(fixture, field, entryID, title);
        const QModelIndex &row = timed.row;
        if (!timed.merged || fixture.model->outlineWriteError() ||
            row.data(Qt::DisplayRole).toString() != title) {
            state.SkipWithError("the rename did not come back from the core");
            break;
        }
        if (const qsizetype bytes = journalLineBytes(journal, title); bytes > 0)
            lineBytes = bytes;

        // The floor, on the same disk and the same row.
        const QByteArray line = QByteArray(qsizetype(lineBytes) - 1, 'x') + '\n';
        bool appended = false;
        const double floorMs = appendAndPaint(floorFile, line, view, row, appended);
        if (!appended) {
            state.SkipWithError("the floor's append failed");
            break;
        }

        keys.push_back(timed.keyMs);
        afterMerges.push_back(timed.afterMergeMs);
        faults.push_back(double(timed.faults));
        renames.push_back(timed.totalMs);
        floors.push_back(floorMs);
        state.SetIterationTime(timed.totalMs / 1e3);

        // Untimed: the new sibling Return made is written too, and the refresh the change asks for ends.
        if (!fixture.settle()) {
            state.SkipWithError("the writes or the refresh after them did not end");
            break;
        }
    }
    ::close(floorFile);
    state.counters["renameMs"] = median(renames);
    state.counters["floorMs"] = median(floors);
    state.counters["ratio"] = median(floors) > 0 ? median(renames) / median(floors) : 0;
    // Where the time goes: the Return's own handling, and from the merged reply to the painted row.
    state.counters["keyMs"] = median(keys);
    state.counters["afterMergeMs"] = median(afterMerges);
    state.counters["pageFaults"] = median(faults);
    state.counters["entries"] = double(fixture.model ? fixture.model->snapshot().entries.size() : 0);
    std::printf("typed rename %.2f ms; floor (fsync'd append of %lld bytes + row paint) %.2f ms; ratio %.2f "
                "(medians of %zu)\n",
                median(renames), static_cast<long long>(lineBytes), median(floors),
                median(floors) > 0 ? median(renames) / median(floors) : 0.0, renames.size());
}

} // namespace

int main(int argc, char **argv) {
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty()) {
        std::fprintf(stderr, "node is not on PATH\n");
        return 1;
    }
    // KELM_RENAME_ROUNDS lowers the count for a run under a profiler.
    const int rounds = qEnvironmentVariableIsSet("KELM_RENAME_ROUNDS")
                           ? std::max(1, qEnvironmentVariableIntValue("KELM_RENAME_ROUNDS"))
                           : 30;
    benchmark::RegisterBenchmark("BM_TypedRename20k", BM_TypedRename20k)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(rounds);
    return kelm::bench::runWidgetBenchmarks(argc, argv);
}
