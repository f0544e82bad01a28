// Calls through the core client against the floor of a bare pipe round trip
// to the same echo core, and the output reader of a large reply against a bare
// newline scan and against its fair floor: gathering, scanning and the one
// parse its result needs anyway.

#include "bench_main.h"
#include "core/core_client.h"
#include "core/core_reader.h"
#include "core/core_request.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QStandardPaths>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>
#include <simdjson.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The two call benchmarks send the same "entry.rename" request to a node child running the same
// script, one through CoreClient and one through RawEchoCore, and each makes one exchange before
// its timed loop so that node's start is not counted. The three reader benchmarks take the same
// chunks from largeReplyChunks() and report bytes against totalSize(), so their throughput
// compares directly. main() ignores SIGPIPE, creates the application and checks for node before
// any of them run.
extern char **environ;

namespace {

// __FILE__ is fixed when compiling, so the binary finds the script only while the source tree is
// still where it was built. A relative __FILE__ resolves against the working directory.
QString echoCorePath() {
    return QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/echo_core.cjs");
}

// Empty when node is not found; main() checks for that once, so the benchmarks use the path
// unchecked.
QString nodePath() {
    return QStandardPaths::findExecutable(QStringLiteral("node"));
}

const QJsonObject kParams{{"projectId", "7D4C2B1A-0000-4000-8000-000000000001"},
                          {"entryId", "7D4C2B1A-0000-4000-8000-000000000002"},
                          {"title", "Rename the release checklist"},
                          {"expectedRevision", 12}};

// --- calls ----------------------------------------------------------------

// QCoro::waitFor never returns from a task that throws, so failures come back
// as text.
QString waitForCall(QCoro::Task<QByteArray> &&call) {
    QString failure;
    // The lambda captures nothing: the task moves into the coroutine's own frame as a parameter,
    // where captures would live in the temporary lambda. The reference to failure stays valid
    // because waitFor() blocks until the coroutine ends.
    QCoro::waitFor([](QCoro::Task<QByteArray> inner, QString &failure) -> QCoro::Task<> {
        try {
            benchmark::DoNotOptimize(co_await std::move(inner));
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
    }(std::move(call), failure));
    return failure;
}

void BM_CoreClientCall(benchmark::State &state) {
    kelm::CoreClientOptions options;
    options.environment = kelm::Environment{};
    options.developmentContext = kelm::DevelopmentContext{};
    kelm::CoreClient client(nodePath(), echoCorePath(), std::nullopt, options);
    if (const QString failure = waitForCall(client.call(QStringLiteral("entry.rename"), kParams));
        !failure.isEmpty()) { // starts the child
        state.SkipWithError(failure.toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        if (const QString failure = waitForCall(client.call(QStringLiteral("entry.rename"), kParams));
            !failure.isEmpty()) {
            // SkipWithError() does not leave a range-for loop by itself, so the break is what
            // stops further calls after a failure.
            state.SkipWithError(failure.toStdString().c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
// Most of a round trip is spent waiting for the child, which this thread's CPU time would leave
// out; hence real time.
BENCHMARK(BM_CoreClientCall)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same request lines written and read back over plain blocking pipes.
class RawEchoCore {
public:
    RawEchoCore() {
        int input[2];
        int output[2];
        if (::pipe(input) != 0 || ::pipe(output) != 0)
            std::abort();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        // The child must not inherit the parent's ends. Holding a copy of input[1], it would never
        // see end of input on its stdin, and the destructor's waitpid() would hang.
        posix_spawn_file_actions_addclose(&actions, input[1]);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        // argv points into these two arrays, so they have to live until posix_spawn() returns.
        const QByteArray node = nodePath().toLocal8Bit();
        const QByteArray script = echoCorePath().toLocal8Bit();
        char *argv[] = {const_cast<char *>(node.constData()), const_cast<char *>(script.constData()),
                        nullptr};
        // posix_spawn() does not search PATH, so it needs the full path that nodePath() returns.
        if (posix_spawn(&m_pid, node.constData(), &actions, nullptr, argv, environ) != 0)
            std::abort();
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        // The parent's copies of the child's ends are closed by now, so once the child exits a
        // read returns 0 and roundTrip() aborts instead of blocking.
        m_write = input[1];
        m_read = output[0];
    }
    // Closing the write end comes first because it gives the child the end of input it exits on;
    // waiting before that would leave each process waiting for the other.
    ~RawEchoCore() {
        ::close(m_write);
        ::close(m_read);
        ::waitpid(m_pid, nullptr, 0);
    }

    // Sends one line, which must already end in its newline, and returns the next reply without
    // its newline. Replies are matched by order alone, with no look at the id, so only one request
    // may be outstanding.
    QByteArray roundTrip(const QByteArray &line) {
        // A pipe may accept only part of a line, so the loop continues from the bytes already
        // taken.
        for (qsizetype written = 0; written < line.size();) {
            const ssize_t n = ::write(m_write, line.constData() + written, size_t(line.size() - written));
            if (n <= 0)
                std::abort();
            written += n;
        }
        for (;;) {
            // The buffer is searched before reading, since a reply that has already arrived would
            // otherwise leave read() blocking. With "abc\nde" buffered, "abc" is returned and "de"
            // stays for the next call.
            if (const qsizetype newline = m_buffer.indexOf('\n'); newline >= 0) {
                QByteArray reply = m_buffer.first(newline);
                m_buffer.remove(0, newline + 1);
                return reply;
            }
            char chunk[65536];
            const ssize_t n = ::read(m_read, chunk, sizeof chunk);
            if (n <= 0)
                std::abort();
            m_buffer.append(chunk, n);
        }
    }

private:
    pid_t m_pid = 0;
    int m_write = -1;
    int m_read = -1;
    QByteArray m_buffer;
};

void BM_RawPipeRoundTrip(benchmark::State &state) {
    RawEchoCore core;
    // Waits until node has started and answered once, as the first call in BM_CoreClientCall does.
    core.roundTrip(kelm::CoreRequest::make(QStringLiteral("entry.rename"), kParams).line);
    for (auto _ : state) {
        // Building the line is part of both sides.
        const kelm::CoreRequest request = kelm::CoreRequest::make(QStringLiteral("entry.rename"), kParams);
        benchmark::DoNotOptimize(core.roundTrip(request.line));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawPipeRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// --- reader ---------------------------------------------------------------

QList<QByteArray> largeReplyChunks() {
    QByteArray result = "{\"entries\":[";
    // The size is tested before each entry is added, so the list reaches 8,388,608 bytes and
    // passes that by less than one entry.
    for (int i = 0; result.size() < 8 * 1024 * 1024; ++i) {
        if (i)
            result += ',';
        result += R"({"id":"7D4C2B1A-0000-4000-8000-)" + QByteArray::number(100000000000LL + i) +
                  R"(","title":"Entry number )" + QByteArray::number(i) +
                  R"( with \"quotes\" and caf\u00e9","revision":)" + QByteArray::number(i % 97) +
                  R"(,"done":false,"tags":["a","b"],"note":null})";
    }
    result += "]}";
    // The only newline is the final byte, so no line is complete until the last chunk arrives.
    const QByteArray line =
        R"({"id":"5E0C5C8A-2B1B-4C59-9E43-8B7A63F1D2AA","ok":true,"result":)" + result + "}\n";
    QList<QByteArray> chunks;
    // This gives 128 full chunks and a short last one, which the min() keeps within the line.
    for (qsizetype at = 0; at < line.size(); at += 65536)
        chunks.append(line.sliced(at, std::min<qsizetype>(65536, line.size() - at)));
    return chunks;
}

qint64 totalSize(const QList<QByteArray> &chunks) {
    qint64 total = 0;
    for (const QByteArray &chunk : chunks)
        total += chunk.size();
    return total;
}

void BM_ReaderLargeReply(benchmark::State &state) {
    const QList<QByteArray> chunks = largeReplyChunks();
    // One reader serves every iteration; this works because each round ends on a newline and so
    // leaves no partial line behind.
    kelm::CoreReader reader;
    for (auto _ : state) {
        qsizetype resultBytes = 0;
        for (const QByteArray &chunk : chunks) {
            // resultBytes is read straight after the chunks, so the count relies on consume()
            // calling back before it returns.
            reader.consume(chunk, [&](kelm::CoreMessage &&message) {
                if (auto *reply = std::get_if<kelm::CoreReply>(&message); reply && reply->result)
                    resultBytes = reply->result->size();
            });
        }
        if (resultBytes == 0)
            state.SkipWithError("the reply was not read");
        benchmark::DoNotOptimize(resultBytes);
    }
    state.SetBytesProcessed(state.iterations() * totalSize(chunks));
}
BENCHMARK(BM_ReaderLargeReply)->Unit(benchmark::kMillisecond);

void BM_MemchrLargeReply(benchmark::State &state) {
    const QList<QByteArray> chunks = largeReplyChunks();
    for (auto _ : state) {
        qsizetype newlines = 0;
        for (const QByteArray &chunk : chunks) {
            const char *at = chunk.constData();
            const char *end = at + chunk.size();
            // After the final newline at equals end, and memchr() over zero bytes returns null,
            // which ends the loop.
            while (const void *found = std::memchr(at, '\n', size_t(end - at))) {
                ++newlines;
                at = static_cast<const char *>(found) + 1;
            }
        }
        benchmark::DoNotOptimize(newlines);
    }
    state.SetBytesProcessed(state.iterations() * totalSize(chunks));
}
BENCHMARK(BM_MemchrLargeReply)->Unit(benchmark::kMillisecond);

// The reader's own floor: what it cannot avoid for such a line, gathering the chunks into one padded
// buffer, finding the newline, and the one parse that checks the result (which its decoder then uses).
void BM_GatherAndParseLargeReply(benchmark::State &state) {
    const QList<QByteArray> chunks = largeReplyChunks();
    const qint64 total = totalSize(chunks);
    // Kept across iterations so that the parser can reuse its internal buffers.
    simdjson::dom::parser parser;
    // One buffer for every round, written afresh each time: the floor pays no allocation.
    const std::unique_ptr<char[]> line(new char[size_t(total) + simdjson::SIMDJSON_PADDING]);
    for (auto _ : state) {
        qint64 at = 0;
        for (const QByteArray &chunk : chunks) {
            std::memcpy(line.get() + at, chunk.constData(), size_t(chunk.size()));
            at += chunk.size();
        }
        const auto *end = static_cast<const char *>(std::memchr(line.get(), '\n', size_t(total)));
        simdjson::dom::element root;
        // The false tells simdjson that the padding is already there, so it parses in place
        // without copying; that holds only because the allocation adds SIMDJSON_PADDING. Testing
        // end first keeps a null pointer out of the length.
        if (!end || parser.parse(line.get(), size_t(end - line.get()), false).get(root) != simdjson::SUCCESS)
            state.SkipWithError("the reply was not parsed");
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(state.iterations() * total);
}
BENCHMARK(BM_GatherAndParseLargeReply)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // Without this, writing to a child that has exited would kill the process by signal; now
    // write() fails and the caller's own check handles it.
    std::signal(SIGPIPE, SIG_IGN);
    // Created here and not by runCoreBenchmarks(), which would make a second application object;
    // runBenchmarks() expects one to exist.
    QCoreApplication application(argc, argv);
    if (nodePath().isEmpty()) {
        std::fprintf(stderr, "node is not on PATH\n");
        return 1;
    }
    return kelm::bench::runBenchmarks(argc, argv);
}
