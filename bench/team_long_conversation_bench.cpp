// A conversation of long replies in the application's own window, over the stand-in core: what typing
// meets while another long reply (about 1 MB of Markdown with tables and code, streamed in 16 deltas)
// arrives, and what memory is left once the conversation is closed. Each figure comes from a fresh
// process pinned to two cores (its core's node process too), off screen unless QT_QPA_PLATFORM says
// otherwise.
//
// Typing: a conversation that already holds six long replies is opened and a seventh is asked for through
// the composer; a helper thread then posts a key to the composer's editor every 80 ms until two seconds
// after the reply is complete, the turn is over and the transcript has nothing left to do. Every event the
// main thread handles at the outermost level is timed: worst_step_ms is the longest, against the floor of a
// frame at 60 Hz (floor_ms, 16.7 ms) and their ratio (step_ratio). key_max_ms and key_median_ms are how long
// a key waited between being posted and reaching the editor; quiet_step_ms and quiet_key_max_ms are the same
// for three seconds of typing into the open conversation before the send, with nothing arriving. The memory
// the replies left is given back only once the typing pauses: returns_while_typing counts the returns made
// from the send to the last key (none is due), and the run fails if none follows within ten seconds of it.
//
// Memory: a new conversation receives four long replies (rss_replies_mb, resident memory after them);
// its chip is closed and, once the screen has gone, rss_closed_mb is read; a fresh process then opens the
// same conversation (rss_fresh_mb, the floor). closed_ratio = rss_closed_mb / rss_fresh_mb. With
// KELM_BENCH_MEMORY_DETAIL set, each reading also tells on standard error where the memory lies: the
// allocator's own count (in use, free but kept) and the resident size of the mappings by kind; with
// KELM_BENCH_MALLOC_INFO=PATH too, each heap's report goes to PATH.replies, PATH.closed and PATH.fresh.
//
//     team_long_conversation_bench                       both, once
//     team_long_conversation_bench --typing FOLDER       one typing run over a prepared folder
//     team_long_conversation_bench --memory FOLDER N     N replies into FOLDER's conversation, then closed
//     team_long_conversation_bench --fresh FOLDER        FOLDER's conversation opened in a fresh process
//     team_long_conversation_bench --prepare FOLDER N    a folder whose conversation holds N long replies
//
// In the child modes the process prints one JSON object, with "failure" naming what did not happen.
#include "bench_main.h"
#include "core/core_client.h"
#include "core/huge_pages.h"
#include "platform/defaults.h"
#include "platform/freed_memory.h"
#include "platform/web_content.h"
#include "shell/application.h"
#include "shell/application_rules.h"
#include "shell/main_window.h"
#include "state/app_model.h"
#include "team/composer/team_composer_view.h"
#include "team/composer/team_message_editor.h"
#include "team/conversation/team_chat_view.h"
#include "team/conversation/team_transcript_panel.h"
#include "team/model/team_model.h"
#include "ui/markdown/team_markdown_view.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <sched.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <malloc.h>

namespace {

using namespace std::chrono_literals;

constexpr int typingPriorReplies = 6;
constexpr int memoryReplies = 4;
constexpr auto keyInterval = 80ms;
constexpr double frameMs = 1000.0 / 60;
const QString askForLongReply = QStringLiteral("Please give me a very long reply");

qint64 monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

double residentMb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1 << 20) : 0;
}

// Where resident memory lies: the allocator's own count (in use, free but kept) and the process's
// mappings by kind. Only with KELM_BENCH_MEMORY_DETAIL set, to standard error.
void memoryDetail(const char *when) {
    if (qEnvironmentVariableIsEmpty("KELM_BENCH_MEMORY_DETAIL"))
        return;
    const struct mallinfo2 info = ::mallinfo2();
    std::fprintf(
        stderr,
        "[%s] malloc: arena %.1f MB, mmapped %.1f MB (%zu), in use %.1f MB, free %.1f MB, top %.1f MB\n",
        when, double(info.arena) / 1048576, double(info.hblkhd) / 1048576, info.hblks,
        double(info.uordblks) / 1048576, double(info.fordblks) / 1048576, double(info.keepcost) / 1048576);
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return;
    QHash<QString, double> rss;
    QHash<QString, double> huge;
    QString kind;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.isEmpty() || fields[0].isEmpty())
            continue;
        if (fields[0].contains('-') && !fields[0].endsWith(':')) {
            const QString name = fields.size() >= 6 ? QString::fromUtf8(fields[5]) : QString();
            if (name.isEmpty())
                kind = QStringLiteral("anonymous");
            else if (name.startsWith('['))
                kind = name;
            else if (name.contains(QLatin1String(".so")))
                kind = QStringLiteral("libraries");
            else if (name.contains(QLatin1String("font")) || name.endsWith(QLatin1String(".ttf")) ||
                     name.endsWith(QLatin1String(".otf")) || name.contains(QLatin1String("cache")))
                kind = QStringLiteral("fonts and caches");
            else if (name.startsWith(QLatin1String("/memfd")) || name.startsWith(QLatin1String("/dev/shm")) ||
                     name.contains(QLatin1String("SYSV")))
                kind = QStringLiteral("shared memory");
            else
                kind = QStringLiteral("other files: ") + name.section('/', -1);
        } else if (fields[0] == "Rss:") {
            rss[kind] += fields[1].toDouble() / 1024;
        } else if (fields[0] == "AnonHugePages:") {
            huge[kind] += fields[1].toDouble() / 1024;
        }
    }
    for (auto it = rss.cbegin(); it != rss.cend(); ++it)
        if (it.value() >= 1)
            std::fprintf(stderr, "[%s]   %-40s rss %7.1f MB, huge pages %6.1f MB\n", when,
                         qPrintable(it.key()), it.value(), huge.value(it.key()));
    if (const char *file = std::getenv("KELM_BENCH_MALLOC_INFO")) {
        if (FILE *out = std::fopen((std::string(file) + "." + when).c_str(), "w")) {
            ::malloc_info(0, out);
            std::fclose(out);
        }
    }
}

// Spins the event loop until `done` holds or `limit` passes; returns done().
bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds limit) {
    const qint64 end = monotonicNs() + qint64(limit.count()) * 1'000'000;
    while (!done()) {
        if (monotonicNs() > end)
            return false;
        QEventLoop loop;
        QTimer::singleShot(10ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void spinFor(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

template <typename T> std::optional<T> await(QCoro::Task<T> &&task) {
    std::optional<T> value;
    QCoro::waitFor([](QCoro::Task<T> inner, std::optional<T> &value) -> QCoro::Task<> {
        try {
            value.emplace(co_await std::move(inner));
        } catch (...) {
        }
    }(std::move(task), value));
    return value;
}

QString nodeProgram() {
    return QStandardPaths::findExecutable(QStringLiteral("node"));
}

QString corePath() {
    return QStringLiteral(KELM_LOCALCORE_DIR "/core.cjs");
}

std::optional<QJsonObject> callObject(kelm::CoreClient &client, const QString &method,
                                      const QJsonObject &params) {
    const std::optional<QByteArray> bytes = await(client.call(method, params));
    if (!bytes)
        return std::nullopt;
    return QJsonDocument::fromJson(*bytes).object();
}

// What the prepared folder's conversation is.
struct Conversation {
    QString memberID;
    QString conversationID;

    bool read(const QString &folder) {
        QFile file(folder + QStringLiteral("/conversation.json"));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        memberID = object.value("memberId").toString();
        conversationID = object.value("conversationId").toString();
        return !memberID.isEmpty() && !conversationID.isEmpty();
    }
    bool write(const QString &folder) const {
        QFile file(folder + QStringLiteral("/conversation.json"));
        return file.open(QIODevice::WriteOnly) &&
               file.write(
                   QJsonDocument(QJsonObject{{"memberId", memberID}, {"conversationId", conversationID}})
                       .toJson()) > 0;
    }
    QString link() const {
        return QStringLiteral("kelm://team/") + memberID + QLatin1Char('/') + conversationID;
    }
};

int completedLongReplies(const QJsonObject &state) {
    int count = 0;
    for (const QJsonValue &value : state.value("messages").toArray()) {
        const QJsonObject message = value.toObject();
        if (message.value("kind").toString() == QLatin1String("agentMessage") &&
            message.value("status").toString() == QLatin1String("completed") &&
            message.value("text").toString().size() > 500'000)
            ++count;
    }
    return count;
}

// A member of a new project whose conversation holds `replies` long replies, made quickly (the core's
// steps 5 ms apart) in `folder`.
bool prepare(const QString &folder, int replies) {
    QDir().mkpath(folder + QStringLiteral("/core"));
    QDir().mkpath(folder + QStringLiteral("/repository"));
    qputenv("KELM_TEAM_STEP_MS", "5");
    auto client =
        std::make_shared<kelm::CoreClient>(nodeProgram(), corePath(), folder + QStringLiteral("/core"));
    qunsetenv("KELM_TEAM_STEP_MS");
    const std::optional<QJsonObject> project =
        callObject(*client, "project.create", {{"name", "Website"}, {"timezone", "Europe/Berlin"}});
    if (!project)
        return false;
    const std::optional<QJsonObject> member =
        callObject(*client, "team.save",
                   {{"projectId", project->value("id")},
                    {"role", "project_member"},
                    {"name", "Ada"},
                    {"instructions", ""},
                    {"emoji", QJsonValue::Null},
                    {"repositoryPath", folder + QStringLiteral("/repository")},
                    {"networkAccess", false},
                    {"model", ""},
                    {"reasoningEffort", QJsonValue::Null},
                    {"executionAccess", "restricted"},
                    {"capabilities", QJsonArray{"project.read"}}});
    if (!member)
        return false;
    Conversation conversation;
    conversation.memberID = member->value("memberId").toString();
    const std::optional<QJsonObject> first =
        callObject(*client, "team.state", {{"memberId", conversation.memberID}});
    if (!first)
        return false;
    conversation.conversationID = first->value("conversationId").toString();
    for (int reply = 1; reply <= replies; ++reply) {
        if (!callObject(*client, "team.send",
                        {{"memberId", conversation.memberID},
                         {"conversationId", conversation.conversationID},
                         {"text", askForLongReply}}))
            return false;
        const bool done = spinUntil(
            [&] {
                const std::optional<QJsonObject> state = callObject(
                    *client, "team.state",
                    {{"memberId", conversation.memberID}, {"conversationId", conversation.conversationID}});
                return state && state->value("status").toString() == QLatin1String("ready") &&
                       completedLongReplies(*state) == reply;
            },
            120s);
        if (!done)
            return false;
    }
    client->stop();
    return conversation.write(folder);
}

// --- the measured process ----------------------------------------------------------------------------

// Times every event the main thread handles at the outermost level, and notes when a posted key reaches
// the editor.
class ProbedApplication : public QApplication {
public:
    using QApplication::QApplication;

    struct Step {
        double ms = 0;
        QString what;
    };

    bool recording = false;
    Step worst;
    std::vector<double> keyDelays;
    QObject *keyTarget = nullptr;

    void postKey() {
        const std::lock_guard lock(m_mutex);
        m_posted.push_back(monotonicNs());
        QCoreApplication::postEvent(keyTarget,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
        QCoreApplication::postEvent(keyTarget,
                                    new QKeyEvent(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a"));
    }
    void resetFigures() {
        worst = Step{};
        keyDelays.clear();
    }

    bool notify(QObject *receiver, QEvent *event) override {
        if (QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        if (event->type() == QEvent::KeyPress && receiver == keyTarget) {
            const std::lock_guard lock(m_mutex);
            if (!m_posted.empty()) {
                if (recording)
                    keyDelays.push_back(double(monotonicNs() - m_posted.front()) / 1e6);
                m_posted.pop_front();
            }
        }
        if (m_depth > 0 || !recording) {
            ++m_depth;
            const bool result = QApplication::notify(receiver, event);
            --m_depth;
            return result;
        }
        const int type = event->type(); // the event may be gone once handled
        const char *name = receiver->metaObject()->className();
        const qint64 start = monotonicNs();
        ++m_depth;
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        const double ms = double(monotonicNs() - start) / 1e6;
        if (ms > worst.ms)
            worst = Step{ms, QStringLiteral("%1 to %2").arg(type).arg(QLatin1String(name))};
        return result;
    }

private:
    int m_depth = 0;
    std::mutex m_mutex;
    std::deque<qint64> m_posted;
};

// Posts a key to the editor every keyInterval while it lives.
class Typist {
public:
    explicit Typist(ProbedApplication &application)
        : m_thread([this, &application] {
            while (!m_stop.load()) {
                application.postKey();
                std::this_thread::sleep_for(keyInterval);
            }
        }) {}
    ~Typist() {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool markdownPending(QWidget &root) {
    const QList<kelm::TeamMarkdownView *> views = root.findChildren<kelm::TeamMarkdownView *>();
    return std::any_of(views.begin(), views.end(),
                       [](kelm::TeamMarkdownView *view) { return view->workPending(); });
}

// The application over the folder's core, its window showing the folder's conversation.
class Session {
public:
    Session(const QString &folder, const Conversation &conversation)
        : m_conversation(conversation)
        , m_defaults(folder + QStringLiteral("/defaults.json")) {
        settings.defaults = &m_defaults;
        settings.workspace = QStringLiteral("bench");
        client =
            std::make_shared<kelm::CoreClient>(nodeProgram(), corePath(), folder + QStringLiteral("/core"));
        app = std::make_unique<kelm::CorvantaKelmApp>(client, settings, QJsonObject(),
                                                      kelm::DevelopmentContext{});
        app->presentMainWindow();
    }
    ~Session() {
        app->model().stop();
        client->stop();
    }

    kelm::AppModel &model() const { return app->model(); }
    kelm::TeamModel &team() const { return app->model().team(); }
    kelm::TeamChatView *chat() const {
        kelm::MainWindow *window = app->mainWindow();
        return window ? window->findChild<kelm::TeamChatView *>() : nullptr;
    }
    kelm::TeamConversationKey key() const { return {m_conversation.memberID, m_conversation.conversationID}; }

    // The conversation on screen with `replies` long replies, every row it shows worked out.
    bool open(int replies) {
        if (!spinUntil([&] { return !model().loading() && model().connected(); }, 60s))
            return false;
        model().openTeamSession(m_conversation.link());
        return settled(replies);
    }
    bool settled(int replies) {
        return spinUntil(
            [&] {
                kelm::TeamChatView *view = chat();
                const std::optional<kelm::TeamState> &state = team().state();
                if (!view || !state || team().loading() || state->status != QLatin1String("ready"))
                    return false;
                int complete = 0;
                for (const kelm::TeamMessage &message : state->messages)
                    complete += message.kind == QLatin1String("agentMessage") &&
                                message.status == QLatin1String("completed") && message.text.size() > 500'000;
                return complete == replies && !view->transcript()->workPending() && !markdownPending(*view);
            },
            120s);
    }
    bool send() {
        kelm::TeamChatView *view = chat();
        if (!view)
            return false;
        view->composer()->editor()->setPlainText(askForLongReply);
        team().editDraft(key(), askForLongReply);
        view->composer()->sendDraft();
        return true;
    }

    kelm::AppModelSettings settings;
    std::shared_ptr<kelm::CoreClient> client;
    std::unique_ptr<kelm::CorvantaKelmApp> app;

private:
    Conversation m_conversation;
    kelm::Defaults m_defaults;
};

void print(const QJsonObject &out) {
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

int typing(ProbedApplication &application, const QString &folder) {
    Conversation conversation;
    QJsonObject out;
    if (!conversation.read(folder)) {
        out.insert("failure", "the folder holds no prepared conversation");
        print(out);
        return 1;
    }
    Session session(folder, conversation);
    if (!session.open(typingPriorReplies)) {
        out.insert("failure", "the conversation with six long replies did not settle on screen");
        print(out);
        return 1;
    }
    kelm::TeamMessageEditor *editor = session.chat()->composer()->editor();
    editor->setFocus();
    application.keyTarget = editor;
    {
        // Typing with nothing arriving.
        Typist typist(application);
        spinFor(500ms);
        application.resetFigures();
        application.recording = true;
        spinFor(3s);
        application.recording = false;
    }
    out.insert("quiet_step_ms", application.worst.ms);
    out.insert("quiet_key_max_ms",
               application.keyDelays.empty()
                   ? 0.0
                   : *std::max_element(application.keyDelays.begin(), application.keyDelays.end()));
    application.resetFigures();
    application.recording = true;
    bool settled = false;
    const quint64 returnsBefore = kelm::freedMemoryReturns();
    {
        Typist typist(application);
        if (session.send())
            settled = session.settled(typingPriorReplies + 1);
        // What the reply left to do once it settled falls in the typing too.
        spinFor(2s);
    }
    application.recording = false;
    const quint64 returnsWhileTyping = kelm::freedMemoryReturns() - returnsBefore;
    if (!settled) {
        out.insert("failure", "the seventh long reply did not complete and settle within two minutes");
        print(out);
        return 1;
    }
    if (!spinUntil(
            [&] { return kelm::freedMemoryReturns() > returnsBefore && !kelm::freedMemoryReturnPending(); },
            10s)) {
        out.insert("failure", "the memory the replies left was not given back once the typing paused");
        print(out);
        return 1;
    }
    out.insert("returns_while_typing", qint64(returnsWhileTyping));
    const std::vector<double> &delays = application.keyDelays;
    out.insert("worst_step_ms", application.worst.ms);
    out.insert("worst_step", application.worst.what);
    out.insert("floor_ms", frameMs);
    out.insert("step_ratio", application.worst.ms / frameMs);
    out.insert("keys", qint64(delays.size()));
    out.insert("key_max_ms", delays.empty() ? 0.0 : *std::max_element(delays.begin(), delays.end()));
    out.insert("key_median_ms", median(delays));
    out.insert("rss_mb", residentMb());
    out.insert("failure", QString());
    print(out);
    return 0;
}

int memory(const QString &folder, int replies) {
    Conversation conversation;
    QJsonObject out;
    if (!conversation.read(folder)) {
        out.insert("failure", "the folder holds no prepared conversation");
        print(out);
        return 1;
    }
    Session session(folder, conversation);
    if (!session.open(0)) {
        out.insert("failure", "the empty conversation did not open");
        print(out);
        return 1;
    }
    out.insert("rss_open_mb", residentMb());
    for (int reply = 1; reply <= replies; ++reply) {
        if (!session.send() || !session.settled(reply)) {
            out.insert("failure", QStringLiteral("long reply %1 did not complete and settle").arg(reply));
            print(out);
            return 1;
        }
    }
    spinFor(2s);
    out.insert("rss_replies_mb", residentMb());
    memoryDetail("replies");
    const quint64 returnsBeforeClosing = kelm::freedMemoryReturns();
    session.model().closeConversationTab(session.key().tabID());
    if (!spinUntil([&] { return session.chat() == nullptr; }, 30s)) {
        out.insert("failure", "the conversation's screen stayed after its chip was closed");
        print(out);
        return 1;
    }
    // Read once the return the closing asked for has run, as a person would a while later.
    if (!spinUntil(
            [&] {
                return kelm::freedMemoryReturns() > returnsBeforeClosing && !kelm::freedMemoryReturnPending();
            },
            30s)) {
        out.insert("failure", "no return of freed memory followed the closing within 30 s");
        print(out);
        return 1;
    }
    spinFor(3s);
    out.insert("rss_closed_mb", residentMb());
    memoryDetail("closed");
    out.insert("failure", QString());
    print(out);
    return 0;
}

int fresh(const QString &folder, int replies) {
    Conversation conversation;
    QJsonObject out;
    if (!conversation.read(folder)) {
        out.insert("failure", "the folder holds no prepared conversation");
        print(out);
        return 1;
    }
    Session session(folder, conversation);
    if (!session.open(replies)) {
        out.insert("failure", "the conversation did not settle on screen");
        print(out);
        return 1;
    }
    spinFor(3s);
    out.insert("rss_fresh_mb", residentMb());
    memoryDetail("fresh");
    out.insert("failure", QString());
    print(out);
    return 0;
}

// --- the harness -------------------------------------------------------------------------------------

// The first two processors this process may use, for the child and everything it starts.
void pinToTwoCores() {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return;
    cpu_set_t two;
    CPU_ZERO(&two);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    sched_setaffinity(0, sizeof two, &two);
}

QJsonObject runChild(const QStringList &arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setChildProcessModifier(&pinToTwoCores);
    process.start(QCoreApplication::applicationFilePath(), arguments);
    if (!process.waitForFinished(600'000)) {
        process.kill();
        process.waitForFinished();
    }
    const QJsonObject result = QJsonDocument::fromJson(process.readAllStandardOutput().trimmed()).object();
    if (result.isEmpty())
        return {{"failure", QStringLiteral("%1 printed no result").arg(arguments.join(' '))}};
    return result;
}

bool failed(benchmark::State &state, const QJsonObject &result) {
    if (result.value("failure").toString().isEmpty())
        return false;
    state.SkipWithError(
        ("a fresh process failed: " + result.value("failure").toString().toStdString()).c_str());
    return true;
}

void BM_TypingWhileSeventhLongReplyStreams(benchmark::State &state) {
    QTemporaryDir folder;
    if (!prepare(folder.path(), typingPriorReplies)) {
        state.SkipWithError("could not prepare a conversation of six long replies");
        return;
    }
    for (auto _ : state) {
        const QJsonObject result = runChild({QStringLiteral("--typing"), folder.path()});
        if (failed(state, result))
            return;
        for (const char *name :
             {"worst_step_ms", "floor_ms", "step_ratio", "key_max_ms", "key_median_ms", "keys",
              "quiet_step_ms", "quiet_key_max_ms", "returns_while_typing", "rss_mb"})
            state.counters[name] = result.value(QLatin1String(name)).toDouble();
        std::printf("worst main-thread step %.1f ms (%s), floor a frame %.1f ms, ratio %.2f; keys %d, "
                    "longest wait %.1f ms, median %.1f ms; with nothing arriving: worst step %.1f ms, "
                    "longest key wait %.1f ms; memory given back %d times while typing\n",
                    result.value("worst_step_ms").toDouble(),
                    qPrintable(result.value("worst_step").toString()), frameMs,
                    result.value("step_ratio").toDouble(), result.value("keys").toInt(),
                    result.value("key_max_ms").toDouble(), result.value("key_median_ms").toDouble(),
                    result.value("quiet_step_ms").toDouble(), result.value("quiet_key_max_ms").toDouble(),
                    result.value("returns_while_typing").toInt());
    }
}
BENCHMARK(BM_TypingWhileSeventhLongReplyStreams)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemoryAfterClosingLongReplies(benchmark::State &state) {
    QTemporaryDir folder;
    if (!prepare(folder.path(), 0)) {
        state.SkipWithError("could not prepare an empty conversation");
        return;
    }
    for (auto _ : state) {
        const QJsonObject streamed =
            runChild({QStringLiteral("--memory"), folder.path(), QString::number(memoryReplies)});
        if (failed(state, streamed))
            return;
        const QJsonObject opened =
            runChild({QStringLiteral("--fresh"), folder.path(), QString::number(memoryReplies)});
        if (failed(state, opened))
            return;
        const double closed = streamed.value("rss_closed_mb").toDouble();
        const double floor = opened.value("rss_fresh_mb").toDouble();
        state.counters["rss_open_mb"] = streamed.value("rss_open_mb").toDouble();
        state.counters["rss_replies_mb"] = streamed.value("rss_replies_mb").toDouble();
        state.counters["rss_closed_mb"] = closed;
        state.counters["rss_fresh_mb"] = floor;
        state.counters["closed_ratio"] = closed / floor;
        std::printf("resident memory: %.0f MB with the conversation open, %.0f MB after %d long replies, "
                    "%.0f MB once closed; a fresh process showing it %.0f MB (the floor); ratio %.2f\n",
                    streamed.value("rss_open_mb").toDouble(), streamed.value("rss_replies_mb").toDouble(),
                    memoryReplies, closed, floor, closed / floor);
    }
}
BENCHMARK(BM_MemoryAfterClosingLongReplies)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    const auto mode = [&](const char *name, int count) {
        return argc >= count && std::strcmp(argv[1], name) == 0;
    };
    if (mode("--typing", 3) || mode("--memory", 4) || mode("--fresh", 3)) {
        kelm::keepLargeListsInHeap(); // as the application's main() does
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        kelm::prepareWebContent(); // as the application does before its application object
        ProbedApplication application(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        kelm::installApplicationRules(); // as the application does before its first window
        const QString folder = QString::fromLocal8Bit(argv[2]);
        int status = 1;
        if (mode("--typing", 3))
            status = typing(application, folder);
        else if (mode("--memory", 4))
            status = memory(folder, std::atoi(argv[3]));
        else
            status = fresh(folder, argc >= 4 ? std::atoi(argv[3]) : memoryReplies);
        std::_Exit(status); // the core was stopped; the window and the model go with the process
    }
    if (nodeProgram().isEmpty()) {
        std::fprintf(stderr, "node is not on PATH\n");
        return 1;
    }
    if (mode("--prepare", 4)) {
        QCoreApplication application(argc, argv);
        return prepare(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3])) ? 0 : 1;
    }
    return kelm::bench::runWidgetBenchmarks(argc, argv);
}
