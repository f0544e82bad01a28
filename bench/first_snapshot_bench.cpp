// The first snapshot of a fresh process, on cold memory. A fresh process starts a child through the
// core client; the child writes a 14 MB "system.snapshot" reply of 20,000 entries, and the fresh process
// reads and decodes it or, in the second variant, has a fresh AppModel refresh from it. Both are timed
// from the moment the child's last write returned to the decoded or applied snapshot, and the minor
// page faults of the fresh process are counted from the call on. The floor is a fresh node process's
// first JSON.parse of the same bytes, run in turn with the two in every round, its page faults counted
// over the parse. Both sides start from bytes already read (node's text from the file, ours mostly from
// the pipe while the child still wrote), and both run on the one core the harness is given.
//
//     first_snapshot_bench                     nine rounds of the three, and the ratios of the medians
//     first_snapshot_bench --write-reply FILE  only writes the reply line
#include "snapshot_generator.h"

#include "bench_main.h"
#include "core/core_client.h"
#include "model/decode_core_response.h"
#include "model/snapshot.h"
#include "platform/defaults.h"
#include "state/app_model.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

const QByteArray placeholderId = "00000000-0000-4000-8000-000000000000";

qint64 monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now); // node's process.hrtime uses the same clock
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// About 14 MB: the entries of a large workspace with the runs and activity of a busy one.
QByteArray replyLine() {
    kelm::bench::SnapshotSize size;
    size.entries = 20000;
    size.runs = 2000;
    size.activity = 1000;
    return "{\"id\":\"" + placeholderId +
           "\",\"ok\":true,\"result\":" + kelm::bench::SnapshotGenerator::generate(size) + "}\n";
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

// Answers "system.snapshot" with the reply in $KELM_DATA_DIR/reply.json and anything else with {}; after
// the snapshot's last write it leaves the time in $KELM_DATA_DIR/last-byte.
int serve() {
    const QString folder = qEnvironmentVariable("KELM_DATA_DIR");
    QFile file(folder + QStringLiteral("/reply.json"));
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    QByteArray reply = file.readAll();
    const qsizetype idAt = reply.indexOf(placeholderId);
    std::string line;
    char chunk[4096];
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
            if (request.find("\"method\":\"system.snapshot\"") == std::string::npos) {
                const std::string empty = "{\"id\":\"" + id + "\",\"ok\":true,\"result\":{}}\n";
                writeAll(1, empty.data(), empty.size());
                continue;
            }
            std::memcpy(reply.data() + idAt, id.data(), id.size());
            if (!writeAll(1, reply.constData(), size_t(reply.size())))
                return 3;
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

struct Measured {
    double ms = -1;
    long faults = 0;
    qsizetype entries = 0;
    QString failure;
};

qint64 lastByteNs(const QString &folder) {
    QFile file(folder + QStringLiteral("/last-byte"));
    for (int tries = 0; tries < 2000 && !file.exists(); ++tries)
        QThread::msleep(1);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().toLongLong();
}

QCoro::Task<> measureDecoded(kelm::CoreClient &client, Measured &out) {
    try {
        // As the application's refresh does it; each task made in a statement of its own (GCC 12).
        QCoro::Task<QByteArray> call = client.call(QStringLiteral("system.snapshot"), QJsonObject());
        const QByteArray bytes = co_await std::move(call);
        QCoro::Task<kelm::Snapshot> decoding = kelm::decodeCoreResponse<kelm::Snapshot>(bytes);
        const kelm::Snapshot snapshot = co_await std::move(decoding);
        out.ms = double(monotonicNs()) / 1e6;
        out.entries = snapshot.entries.size();
    } catch (const std::exception &error) {
        out.failure = QString::fromUtf8(error.what());
    }
}

QCoro::Task<> measureApplied(kelm::AppModel &model, Measured &out) {
    QCoro::Task<void> refresh = model.refresh();
    co_await std::move(refresh);
    out.ms = double(monotonicNs()) / 1e6;
    out.entries = model.snapshot().entries.size();
    if (out.entries == 0)
        out.failure = model.errorMessage().value_or(QStringLiteral("nothing was applied"));
}

int measure(const QString &folder, bool apply) {
    kelm::CoreClientOptions options;
    options.environment = kelm::Environment{};
    options.developmentContext = kelm::DevelopmentContext{};
    auto client = std::make_shared<kelm::CoreClient>(QCoreApplication::applicationFilePath(),
                                                     QStringLiteral("--serve"), folder, options);
    kelm::Defaults defaults(folder + QStringLiteral("/defaults.json"));
    kelm::AppModelSettings settings;
    settings.defaults = &defaults;
    settings.workspace = QStringLiteral("bench");
    settings.workSummaryDelay = std::chrono::hours(1);
    settings.periodicRefresh = std::chrono::hours(1);
    settings.teamRefreshDelay = std::chrono::hours(1);
    std::unique_ptr<kelm::AppModel> model;
    if (apply)
        model = std::make_unique<kelm::AppModel>(client, nullptr, settings);

    Measured out;
    const long faultsBefore = minorFaults();
    QCoro::waitFor(apply ? measureApplied(*model, out) : measureDecoded(*client, out));
    out.faults = minorFaults() - faultsBefore;
    if (out.failure.isEmpty())
        out.ms -= double(lastByteNs(folder)) / 1e6;
    std::printf("%s\n", QJsonDocument(QJsonObject{{"ms", out.ms},
                                                  {"faults", qint64(out.faults)},
                                                  {"entries", qint64(out.entries)},
                                                  {"failure", out.failure}})
                            .toJson(QJsonDocument::Compact)
                            .constData());
    std::fflush(stdout);
    // The records and the child are left to the end of the process, as the measured moment has passed.
    std::_Exit(out.failure.isEmpty() ? 0 : 1);
}

// --- the harness -------------------------------------------------------------------------------------

QTemporaryDir &folder() {
    static QTemporaryDir dir;
    return dir;
}

void prepare() {
    QFile file(folder().filePath(QStringLiteral("reply.json")));
    if (file.exists())
        return;
    if (!file.open(QIODevice::WriteOnly) || file.write(replyLine()) < 0)
        std::abort();
}

QJsonObject runFresh(const QString &program, const QStringList &arguments) {
    QFile::remove(folder().filePath(QStringLiteral("last-byte")));
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    process.waitForFinished(120000);
    return QJsonDocument::fromJson(process.readAllStandardOutput().trimmed()).object();
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QJsonObject nodeFirstParse() {
    const QString script = QStringLiteral(
        "const text = require('fs').readFileSync(process.argv[1], 'utf8');"
        "const faultsBefore = process.resourceUsage().minorPageFault;"
        "const start = process.hrtime.bigint();"
        "const value = JSON.parse(text);"
        "const ms = Number(process.hrtime.bigint() - start) / 1e6;"
        "const faults = process.resourceUsage().minorPageFault - faultsBefore;"
        "console.log(JSON.stringify({ms, faults, entries: value.result.entries.length, failure: ''}));");
    return runFresh(QStandardPaths::findExecutable(QStringLiteral("node")),
                    {QStringLiteral("-e"), script, folder().filePath(QStringLiteral("reply.json"))});
}

QJsonObject firstSnapshot(const char *mode) {
    return runFresh(QCoreApplication::applicationFilePath(), {QString::fromLatin1(mode), folder().path()});
}

// Node, then the decoded and the applied variants, in turn in every iteration, so that whatever else
// the machine does weighs on all three alike; the ratios are those of the medians.
void BM_FirstSnapshot(benchmark::State &state) {
    prepare();
    std::vector<double> node, decoded, applied, nodeFaults, decodedFaults, appliedFaults;
    for (auto _ : state) {
        const QJsonObject results[] = {nodeFirstParse(), firstSnapshot("--measure-decoded"),
                                       firstSnapshot("--measure-applied")};
        for (const QJsonObject &result : results) {
            if (result.value("ms").toDouble(-1) < 0 || !result.value("failure").toString().isEmpty()) {
                state.SkipWithError(("a fresh process failed: " +
                                     QJsonDocument(result).toJson(QJsonDocument::Compact).toStdString())
                                        .c_str());
                return;
            }
        }
        node.push_back(results[0].value("ms").toDouble());
        decoded.push_back(results[1].value("ms").toDouble());
        applied.push_back(results[2].value("ms").toDouble());
        nodeFaults.push_back(results[0].value("faults").toDouble());
        decodedFaults.push_back(results[1].value("faults").toDouble());
        appliedFaults.push_back(results[2].value("faults").toDouble());
        state.SetIterationTime(decoded.back() / 1e3);
    }
    state.counters["nodeMs"] = median(node);
    state.counters["decodedMs"] = median(decoded);
    state.counters["appliedMs"] = median(applied);
    state.counters["decodedRatio"] = median(decoded) / median(node);
    state.counters["appliedRatio"] = median(applied) / median(node);
    state.counters["nodeFaults"] = median(nodeFaults);
    state.counters["decodedFaults"] = median(decodedFaults);
    state.counters["appliedFaults"] = median(appliedFaults);
    std::printf("node's first JSON.parse %.1f ms, %.0f minor faults; decoded %.1f ms (%.2fx), %.0f minor "
                "faults; applied %.1f ms (%.2fx), %.0f minor faults (medians of %zu)\n",
                median(node), median(nodeFaults), median(decoded), median(decoded) / median(node),
                median(decodedFaults), median(applied), median(applied) / median(node), median(appliedFaults),
                node.size());
}
BENCHMARK(BM_FirstSnapshot)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

} // namespace

int main(int argc, char **argv) {
    kelm::keepLargeListsInHeap(); // as the application's main() does, in the fresh process too
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() >= 2 && arguments.at(1) == QStringLiteral("--serve"))
        return serve();
    if (arguments.size() >= 3 && arguments.at(1) == QStringLiteral("--measure-decoded"))
        return measure(arguments.at(2), false);
    if (arguments.size() >= 3 && arguments.at(1) == QStringLiteral("--measure-applied"))
        return measure(arguments.at(2), true);
    if (arguments.size() >= 3 && arguments.at(1) == QStringLiteral("--write-reply")) {
        QFile file(arguments.at(2));
        return file.open(QIODevice::WriteOnly) && file.write(replyLine()) > 0 ? 0 : 1;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty()) {
        std::fprintf(stderr, "node is not on PATH\n");
        return 1;
    }
    return kelm::bench::runBenchmarks(argc, argv);
}
