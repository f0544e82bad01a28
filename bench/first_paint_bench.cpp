// What a person waits for on opening a project: a fresh process per sample runs the application's own
// window (CorvantaKelmApp, MainWindow; off screen unless QT_QPA_PLATFORM says otherwise) over a child
// that answers "system.snapshot" and "system.workSnapshot" with the replies the stand-in core gives for its
// large workspace (one project, one collection) and anything else with {}. Timed from the moment the child's
// last write of the snapshot returned to the end of the first repaint of the window in which the collection
// screen's outline drew its rows. The floor is a fresh node process's first JSON.parse of the same bytes, run
// in turn with the application in every round.
//
// Each round runs a project of 20,000 entries and one of 100, so that the part that grows with the
// project shows: sizeRatio is (painted at 20,000 - painted at 100) / node's parse at 20,000. The cold
// start, launch to painted outline, stands beside node's start, read and parse of the same bytes.
//
// Where the main thread's time goes between the last byte and the paint (medians at 20,000, in ms):
//   transfer  last byte to the reply's bytes on the main thread
//   decode    from there to the apply (the main thread waits for the worker that decodes)
//   apply     the apply of the snapshot, of which lists (projects and collections changed), snapshot
//             (snapshot changed) and screens (loading, connection, project and navigation changed: the
//             detail view routes on them and builds the collection screen)
//   after the apply, by event: layout (polish, layout requests, resizes, shows), paint (update requests
//   and paints), timers, queued (queued calls and coroutine resumptions), other, idle (nothing to do)
//
//     first_paint_bench                         nine rounds, the ratios of the medians
//     taskset -c 1 first_paint_bench            on one core, as the figures are compared
//     first_paint_bench --prepare FOLDER        records the replies into FOLDER/20000 and FOLDER/100
//     valgrind --tool=callgrind --instr-atstart=no --separate-threads=yes
//         first_paint_bench --measure FOLDER/20000 0
//                                               counts only from the snapshot's bytes to the paint, on
//                                               the main thread (the file ending -01)
#include "bench_main.h"
#include "core/core_client.h"
#include "outline/views/native_outline.h"
#include "shell/application.h"
#include "shell/main_window.h"
#include "state/app_model.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const QByteArray placeholderId = "00000000-0000-4000-8000-000000000000";
constexpr int largeProject = 20000;
constexpr int smallProject = 100;

qint64 monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now); // node's process.hrtime uses the same clock
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

bool writeAll(int fd, const char *data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

// --- the child ---------------------------------------------------------------------------------------

// A recorded reply, its placeholder id replaced by each request's.
struct RecordedReply {
    QByteArray bytes;
    qsizetype idAt = -1;

    bool read(const QString &path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        bytes = file.readAll();
        idAt = bytes.indexOf(placeholderId);
        return idAt >= 0;
    }
    bool answer(const std::string &id) {
        std::memcpy(bytes.data() + idAt, id.data(), id.size());
        return writeAll(1, bytes.constData(), size_t(bytes.size()));
    }
};

// Answers "system.snapshot" with the reply in $KELM_DATA_DIR/reply.json, "system.workSnapshot" with the one
// in work.json (an empty result reads as a failed fetch, which the window reports) and anything else with
// {}; after the snapshot's last write it leaves the time in $KELM_DATA_DIR/last-byte.
int serve() {
    const QString folder = qEnvironmentVariable("KELM_DATA_DIR");
    RecordedReply reply;
    RecordedReply work;
    if (!reply.read(folder + QStringLiteral("/reply.json")) ||
        !work.read(folder + QStringLiteral("/work.json")))
        return 2;
    std::string line;
    char chunk[4096];
    bool answered = false;
    for (;;) {
        const ssize_t got = ::read(0, chunk, sizeof chunk);
        if (got <= 0)
            return 0;
        line.append(chunk, size_t(got));
        for (size_t newline; (newline = line.find('\n')) != std::string::npos; line.erase(0, newline + 1)) {
            const std::string request = line.substr(0, newline);
            const size_t idStart = request.find("\"id\":\"");
            if (idStart == std::string::npos)
                continue;
            const std::string id = request.substr(idStart + 6, size_t(placeholderId.size()));
            if (request.find("\"method\":\"system.workSnapshot\"") != std::string::npos) {
                if (!work.answer(id))
                    return 3;
                continue;
            }
            if (request.find("\"method\":\"system.snapshot\"") == std::string::npos) {
                const std::string empty = "{\"id\":\"" + id + "\",\"ok\":true,\"result\":{}}\n";
                writeAll(1, empty.data(), empty.size());
                continue;
            }
            if (!reply.answer(id))
                return 3;
            if (answered)
                continue; // the first snapshot's time is the one measured
            answered = true;
            const QByteArray stamp = QByteArray::number(monotonicNs());
            QFile out(folder + QStringLiteral("/last-byte.tmp"));
            if (out.open(QIODevice::WriteOnly))
                out.write(stamp);
            out.close();
            QFile::rename(folder + QStringLiteral("/last-byte.tmp"), folder + QStringLiteral("/last-byte"));
        }
    }
}

// --- the fresh process -------------------------------------------------------------------------------

// The client as the application has it, noting when the first snapshot's bytes reach the main thread.
class StampingClient final : public kelm::DesktopCoreCalling {
public:
    explicit StampingClient(std::shared_ptr<kelm::CoreClient> inner)
        : m_inner(std::move(inner)) {}

    QCoro::Task<QByteArray> call(QString method, QJsonObject params) override {
        const bool snapshot = method == QLatin1String("system.snapshot");
        QCoro::Task<QByteArray> task = m_inner->call(std::move(method), std::move(params));
        QByteArray bytes = co_await std::move(task);
        if (snapshot && replyAt == 0) {
            replyAt = monotonicNs();
            CALLGRIND_START_INSTRUMENTATION;
        }
        co_return bytes;
    }
    void setOnChange(Callback callback) override { m_inner->setOnChange(std::move(callback)); }
    void setOnTeamChange(Callback callback) override { m_inner->setOnTeamChange(std::move(callback)); }
    void setOnExit(ExitCallback callback) override { m_inner->setOnExit(std::move(callback)); }
    void stop() override { m_inner->stop(); }

    qint64 replyAt = 0;

private:
    std::shared_ptr<kelm::CoreClient> m_inner;
};

enum class Phase { Layout, Paint, Timers, Queued, Other, Count };

Phase phaseOf(QEvent::Type type) {
    switch (type) {
    case QEvent::Polish:
    case QEvent::PolishRequest:
    case QEvent::LayoutRequest:
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::ShowToParent:
        return Phase::Layout;
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
    case QEvent::Paint:
        return Phase::Paint;
    case QEvent::Timer:
        return Phase::Timers;
    case QEvent::MetaCall:
        return Phase::Queued;
    default:
        return Phase::Other;
    }
}

const char *phaseName(Phase phase) {
    static const char *const names[] = {"layout", "paint", "timers", "queued", "other"};
    return names[int(phase)];
}

// Times every event the main thread handles at the outermost level, and notices the first paint of an
// outline pane's rows.
class ProbedApplication : public QApplication {
public:
    using QApplication::QApplication;

    struct Handled {
        qint64 start;
        qint64 end;
        Phase phase;
    };
    std::vector<Handled> handled;
    qint64 paintedAt = 0;

    bool notify(QObject *receiver, QEvent *event) override {
        // Other threads deliver events too (the core's reader, the decoding pool); counting their depth in
        // the main thread's, unguarded, once left it stuck above zero and the paint was never seen.
        if (QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        if (m_depth > 0 || paintedAt != 0) {
            ++m_depth;
            const bool result = QApplication::notify(receiver, event);
            --m_depth;
            if (event->type() == QEvent::Paint && !m_outlinePainted && isOutlineWithRows(receiver))
                m_outlinePainted = true;
            return result;
        }
        const QEvent::Type type = event->type(); // the event may be gone once handled
        const qint64 start = monotonicNs();
        ++m_depth;
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        const qint64 end = monotonicNs();
        handled.push_back({start, end, phaseOf(type)});
        if (m_outlinePainted) {
            paintedAt = end; // the whole repaint of the window, the outline's rows in it
            CALLGRIND_STOP_INSTRUMENTATION;
            exit(0);
        }
        return result;
    }

private:
    static bool isOutlineWithRows(QObject *receiver) {
        auto *view = receiver->parent() ? qobject_cast<QAbstractItemView *>(receiver->parent()) : nullptr;
        if (!view || view->viewport() != receiver || !view->model() || view->model()->rowCount() == 0)
            return false;
        for (QObject *up = view->parent(); up; up = up->parent()) {
            if (qobject_cast<kelm::NativeOutline *>(up))
                return true;
        }
        return false;
    }

    int m_depth = 0;
    bool m_outlinePainted = false;
};

// The time its slots take, each time the signal is emitted: a slot connected before everything else's
// and one after.
struct SignalSpans {
    qint64 begun = 0;
    double ms = 0;
};

template <typename Signal> void watch(kelm::AppModel &model, Signal signal, SignalSpans &spans, bool first) {
    if (first)
        QObject::connect(&model, signal, &model, [&spans] { spans.begun = monotonicNs(); });
    else
        QObject::connect(&model, signal, &model, [&spans] {
            if (spans.begun != 0)
                spans.ms += double(monotonicNs() - spans.begun) / 1e6;
            spans.begun = 0;
        });
}

qint64 lastByteNs(const QString &folder) {
    QFile file(folder + QStringLiteral("/last-byte"));
    for (int tries = 0; tries < 2000 && !file.exists(); ++tries)
        QThread::msleep(1);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().toLongLong();
}

int measure(int argc, char **argv, const QString &folder, qint64 launchedAt) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ProbedApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    kelm::CoreClientOptions options;
    options.environment = kelm::Environment{};
    options.developmentContext = kelm::DevelopmentContext{};
    auto client = std::make_shared<StampingClient>(std::make_shared<kelm::CoreClient>(
        QCoreApplication::applicationFilePath(), QStringLiteral("--serve"), folder, options));
    kelm::AppModelSettings settings;
    settings.workspace = QStringLiteral("bench");
    kelm::CorvantaKelmApp kelm(client, settings, QJsonObject(), kelm::DevelopmentContext{});

    kelm::AppModel &model = kelm.model();
    // The detail view routes on each of the four that make up "screens".
    SignalSpans lists, snapshot, loading, connected, project, navigation;
    const auto watchAll = [&](bool first) {
        watch(model, &kelm::AppModel::projectsAndCollectionsChanged, lists, first);
        watch(model, &kelm::AppModel::snapshotChanged, snapshot, first);
        watch(model, &kelm::AppModel::loadingChanged, loading, first);
        watch(model, &kelm::AppModel::connectedChanged, connected, first);
        watch(model, &kelm::AppModel::selectedProjectIDChanged, project, first);
        watch(model, &kelm::AppModel::navigationChanged, navigation, first);
    };
    qint64 applyAt = 0;
    QObject::connect(&model, &kelm::AppModel::projectsAndCollectionsChanged, &model, [&] {
        if (applyAt == 0)
            applyAt = monotonicNs();
    });
    watchAll(true);
    kelm.presentMainWindow();
    watchAll(false);

    QJsonObject out;
    QTimer::singleShot(std::chrono::seconds(60), &application, [] { QCoreApplication::exit(1); });
    const int status = application.exec();
    const qint64 lastByte = lastByteNs(folder);
    if (status != 0 || application.paintedAt == 0 || lastByte == 0 || client->replyAt == 0 || applyAt == 0) {
        // Which step never came says where to look.
        out.insert("failure",
                   QStringLiteral("the outline was not painted with rows within a minute "
                                  "(snapshot reply %1, apply %2, paint %3)")
                       .arg(client->replyAt != 0 ? QStringLiteral("came") : QStringLiteral("missing"),
                            applyAt != 0 ? QStringLiteral("ran") : QStringLiteral("missing"),
                            application.paintedAt != 0 ? QStringLiteral("seen") : QStringLiteral("missing")));
    } else {
        const auto ms = [](qint64 from, qint64 to) { return double(to - from) / 1e6; };
        out.insert("ms", ms(lastByte, application.paintedAt));
        out.insert("launchMs", ms(launchedAt, application.paintedAt));
        out.insert("transfer", ms(lastByte, client->replyAt));
        out.insert("decode", ms(client->replyAt, applyAt));
        out.insert("lists", lists.ms);
        out.insert("snapshot", snapshot.ms);
        out.insert("screens", loading.ms + connected.ms + project.ms + navigation.ms);
        double phases[int(Phase::Count)] = {};
        double apply = 0;
        double busy = 0;
        qint64 applyEnd = applyAt;
        for (const ProbedApplication::Handled &event : application.handled) {
            if (event.start <= applyAt && event.end >= applyAt) {
                apply = ms(applyAt, event.end);
                applyEnd = event.end;
            }
        }
        for (const ProbedApplication::Handled &event : application.handled) {
            if (event.start < applyEnd)
                continue;
            phases[int(event.phase)] += ms(event.start, event.end);
            busy += ms(event.start, event.end);
        }
        out.insert("apply", apply);
        for (int phase = 0; phase < int(Phase::Count); ++phase)
            out.insert(QLatin1String(phaseName(Phase(phase))), phases[phase]);
        out.insert("idle", ms(applyEnd, application.paintedAt) - busy);
        out.insert("entries", qint64(model.snapshot().entries.size()));
        out.insert("failure", QString());
    }
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    // The window, the model and the child are left to the end of the process: the measured moment passed.
    std::_Exit(out.value("failure").toString().isEmpty() ? 0 : 1);
}

// --- the harness -------------------------------------------------------------------------------------

QString &preparedIn() {
    static QString chosen;
    return chosen;
}

QString projectFolder(int entries) {
    static QTemporaryDir dir;
    const QString parent = preparedIn().isEmpty() ? dir.path() : preparedIn();
    return parent + QLatin1Char('/') + QString::number(entries);
}

// The stand-in core's replies to the application's first "system.snapshot" and "system.workSnapshot" over
// its large workspace of `entries`, with the placeholder for an id.
bool prepare(int entries) {
    const QString here = projectFolder(entries);
    if (QFile::exists(here + QStringLiteral("/reply.json")) &&
        QFile::exists(here + QStringLiteral("/work.json")))
        return true;
    const QString core = here + QStringLiteral("/core");
    if (!QDir().mkpath(core))
        return false;
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    const QString seed =
        QStringLiteral("const fs = require('fs');"
                       "const { largeWorkspace } = require(process.argv[1]);"
                       "const { state } = largeWorkspace({ entries: Number(process.argv[3]) });"
                       "fs.writeFileSync(process.argv[2], JSON.stringify(state));");
    QProcess seeding;
    seeding.setProcessChannelMode(QProcess::ForwardedChannels);
    seeding.start(node,
                  {QStringLiteral("-e"), seed, QStringLiteral(KELM_LOCALCORE_DIR "/test-support/large.cjs"),
                   core + QStringLiteral("/workspace.json"), QString::number(entries)});
    if (!seeding.waitForFinished(120000) || seeding.exitCode() != 0)
        return false;

    QProcess running;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("KELM_DATA_DIR"), core);
    environment.insert(QStringLiteral("HOME"), core);
    running.setProcessEnvironment(environment);
    running.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    running.start(node, {QStringLiteral(KELM_LOCALCORE_DIR "/core.cjs")});
    if (!running.waitForStarted())
        return false;
    // One request at a time, so that the placeholder names the reply awaited.
    QByteArray pending;
    const auto ask = [&](const QByteArray &method, const QByteArray &params) {
        running.write("{\"version\":1,\"id\":\"" + placeholderId + "\",\"method\":\"" + method +
                      "\",\"params\":" + params + "}\n");
        QByteArray reply;
        while (reply.isEmpty()) {
            for (qsizetype newline; reply.isEmpty() && (newline = pending.indexOf('\n')) >= 0;) {
                const QByteArray line = pending.left(newline + 1);
                pending.remove(0, newline + 1);
                if (line.startsWith("{\"id\":\"" + placeholderId) && line.contains("\"ok\":true"))
                    reply = line;
            }
            if (reply.isEmpty() && !running.waitForReadyRead(60000))
                break;
            pending += running.readAllStandardOutput();
        }
        return reply;
    };
    // The parameters of the application's first refresh and its first work summary.
    const QByteArray reply =
        ask("system.snapshot", "{\"includeOrganizationWork\":false,\"includeRunDetails\":false}");
    const QByteArray work = reply.isEmpty() ? QByteArray() : ask("system.workSnapshot", "{\"summary\":true}");
    running.closeWriteChannel();
    if (!running.waitForFinished(30000))
        running.kill();
    running.waitForFinished();
    const auto save = [&](const QString &name, const QByteArray &bytes) {
        QFile file(here + QLatin1Char('/') + name);
        return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    return save(QStringLiteral("work.json"), work) && save(QStringLiteral("reply.json"), reply);
}

QJsonObject runFresh(const QString &program, const QStringList &arguments,
                     const QProcessEnvironment &environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
    }
    return QJsonDocument::fromJson(process.readAllStandardOutput().trimmed()).object();
}

// Node's start, read of the file and first JSON.parse of it; ms is the parse, launchMs all three.
QJsonObject nodeFirstParse(int entries) {
    const QString script = QStringLiteral("const text = require('fs').readFileSync(process.argv[1], 'utf8');"
                                          "const start = process.hrtime.bigint();"
                                          "const value = JSON.parse(text);"
                                          "const end = process.hrtime.bigint();"
                                          "console.log(JSON.stringify({ms: Number(end - start) / 1e6,"
                                          " launchMs: Number(end - BigInt(process.argv[2])) / 1e6,"
                                          " entries: value.result.entries.length, failure: ''}));");
    return runFresh(QStandardPaths::findExecutable(QStringLiteral("node")),
                    {QStringLiteral("-e"), script, projectFolder(entries) + QStringLiteral("/reply.json"),
                     QString::number(monotonicNs())},
                    QProcessEnvironment::systemEnvironment());
}

// The application in a fresh process with a home of its own, as on a first start.
QJsonObject firstPaint(int entries) {
    const QString here = projectFolder(entries);
    QFile::remove(here + QStringLiteral("/last-byte"));
    QDir(here + QStringLiteral("/home")).removeRecursively();
    QDir().mkpath(here + QStringLiteral("/home"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), here + QStringLiteral("/home"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), here + QStringLiteral("/home/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), here + QStringLiteral("/home/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), here + QStringLiteral("/home/cache"));
    return runFresh(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--measure"), here, QString::number(monotonicNs())}, environment);
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool succeeded(const QJsonObject &result) {
    return result.value("ms").toDouble(-1) >= 0 && result.value("failure").toString().isEmpty();
}

bool failed(benchmark::State &state, const QJsonObject &result) {
    if (succeeded(result))
        return false;
    state.SkipWithError(
        ("a fresh process failed: " + QJsonDocument(result).toJson(QJsonDocument::Compact).toStdString())
            .c_str());
    return true;
}

const char *const breakdown[] = {"transfer", "decode", "apply",  "lists",  "snapshot", "screens",
                                 "layout",   "paint",  "timers", "queued", "other",    "idle"};

// Node and the application at 20,000 entries, then at 100, in turn in every round.
void BM_FirstPaint(benchmark::State &state) {
    if (!prepare(largeProject) || !prepare(smallProject)) {
        state.SkipWithError("could not record the stand-in core's snapshot");
        return;
    }
    std::map<std::string, std::vector<double>> samples;
    for (auto _ : state) {
        const QJsonObject node = nodeFirstParse(largeProject);
        const QJsonObject large = firstPaint(largeProject);
        const QJsonObject nodeSmall = nodeFirstParse(smallProject);
        const QJsonObject small = firstPaint(smallProject);
        if (failed(state, node) || failed(state, large) || failed(state, nodeSmall) || failed(state, small))
            return;
        samples["nodeMs"].push_back(node.value("ms").toDouble());
        samples["nodeLaunchMs"].push_back(node.value("launchMs").toDouble());
        samples["nodeSmallMs"].push_back(nodeSmall.value("ms").toDouble());
        samples["paintedMs"].push_back(large.value("ms").toDouble());
        samples["launchMs"].push_back(large.value("launchMs").toDouble());
        samples["smallMs"].push_back(small.value("ms").toDouble());
        samples["smallLaunchMs"].push_back(small.value("launchMs").toDouble());
        for (const char *phase : breakdown)
            samples[phase].push_back(large.value(QLatin1String(phase)).toDouble());
        state.SetIterationTime(large.value("ms").toDouble() / 1e3);
    }
    for (const auto &[name, values] : samples)
        state.counters[name] = median(values);
    const double node = median(samples["nodeMs"]);
    const double painted = median(samples["paintedMs"]);
    const double small = median(samples["smallMs"]);
    state.counters["ratio"] = painted / node;
    state.counters["sizeRatio"] = (painted - small) / node;
    state.counters["launchRatio"] = median(samples["launchMs"]) / median(samples["nodeLaunchMs"]);
    std::printf(
        "painted outline %.1f ms at %d entries, %.1f ms at %d: %.1f ms grows with the project, "
        "%.2fx node's first JSON.parse of %.1f ms; the whole painted outline %.2fx; launch to painted "
        "outline %.1f ms against node's start and parse %.1f ms, %.2fx (medians of %zu)\n",
        painted, largeProject, small, smallProject, painted - small, (painted - small) / node, node,
        painted / node, median(samples["launchMs"]), median(samples["nodeLaunchMs"]),
        median(samples["launchMs"]) / median(samples["nodeLaunchMs"]), samples["nodeMs"].size());
    std::printf("main thread at %d entries (ms):", largeProject);
    for (const char *phase : breakdown)
        std::printf(" %s %.1f", phase, median(samples[phase]));
    std::printf("\n");
}
BENCHMARK(BM_FirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

} // namespace

int main(int argc, char **argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--serve") == 0) {
        QCoreApplication application(argc, argv);
        return serve();
    }
    if (argc >= 4 && std::strcmp(argv[1], "--measure") == 0) {
        kelm::keepLargeListsInHeap(); // as the application's main() does
        const QString here = QString::fromLocal8Bit(argv[2]);
        const qint64 launchedAt = QByteArray(argv[3]).toLongLong();
        return measure(argc, argv, here, launchedAt);
    }
    QCoreApplication application(argc, argv);
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty()) {
        std::fprintf(stderr, "node is not on PATH\n");
        return 1;
    }
    if (argc >= 3 && std::strcmp(argv[1], "--prepare") == 0) {
        preparedIn() = QString::fromLocal8Bit(argv[2]);
        return prepare(largeProject) && prepare(smallProject) ? 0 : 1;
    }
    return kelm::bench::runBenchmarks(argc, argv);
}
