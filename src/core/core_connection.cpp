#include "core/core_connection.h"

#include "platform/log_areas.h"

#include "core/core_child_environment.h"
#include "core/core_error.h"
#include "core/core_messages.h"
#include "core/integration_token_store.h"
#include "core/plain_failure.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonValue>
#include <QTimerEvent>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>

namespace kelm {

CoreConnection::CoreConnection(Setup setup)
    : m_setup(std::move(setup))
    , m_handle(std::make_shared<Handle>()) {
    m_handle->connection = this;
}

CoreConnection::~CoreConnection() {
    QMutexLocker lock(&m_handle->mutex);
    m_handle->connection = nullptr;
}

void CoreConnection::submit(const QString &method, const QJsonObject &params,
                            const std::shared_ptr<CallCompletion> &completion) {
    CoreRequest request;
    QString key;
    try {
        key = repeatedKey(method, params);
        request = CoreRequest::make(method, params, key);
    } catch (...) {
        completion->fail(std::current_exception()); // nothing sent, nothing started
        return;
    }

    if (!m_process) {
        try {
            launch();
        } catch (...) {
            completion->fail(std::current_exception());
            return;
        }
    }
    if (m_process->state() != QProcess::Running) {
        completion->fail(core_messages::unavailable());
        return;
    }
    if (!m_writeError.isEmpty()) {
        // The pipe broke earlier; the process would only buffer the line.
        completion->fail(m_writeError);
        return;
    }

    m_pending.insert(request.id, Waiting{completion, 0, method, params, key.isEmpty() ? request.id : key});
    const qint64 accepted = m_process->write(request.line);
    if (accepted != request.line.size()) {
        // The pipe was closed: by the child, or by stop() while it ends.
        m_pending.remove(request.id);
        completion->fail(core_messages::unavailable());
        return;
    }
    if (!m_writeError.isEmpty()) {
        // The pipe broke while the line was handed over.
        m_pending.remove(request.id);
        completion->fail(m_writeError);
        return;
    }
    m_bytesQueued += accepted;
    m_unwritten.emplace_back(request.id, m_bytesQueued);

    const int timer = startTimer(m_setup.timeouts.forMethod(method));
    m_pending[request.id].timer = timer;
    m_timers.insert(timer, request.id);
}

void CoreConnection::launch() {
    const QFileInfo runtime(m_setup.runtime);
    if (!runtime.isFile() || ::access(QFile::encodeName(runtime.absoluteFilePath()).constData(), X_OK) != 0)
        throw CoreError(core_messages::missingRuntime());

    auto process = std::make_unique<QProcess>(this);
    process->setProgram(runtime.absoluteFilePath());
    process->setArguments({m_setup.script});
    process->setProcessEnvironment(toProcessEnvironment(m_setup.environment));
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setInputChannelMode(QProcess::ManagedInputChannel);
    // The core never outlives this process, however it ends (a kill included): the kernel kills the core
    // once the thread that started it is gone, and this thread outlives every core it started. A parent
    // gone before the request took hold is caught by the core's own look at its parent. In a group of its
    // own, Ctrl+C in a terminal reaches this process alone, which ends the core as every quit does.
    process->setChildProcessModifier([parent = ::getpid()] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
    });
    process->start(QIODevice::ReadWrite);
    if (!process->waitForStarted(-1)) {
        // Left unset, so the next call tries again. The platform's reason goes to diagnostics.
        qCWarning(logCore, "the core did not start: %s", qPrintable(process->errorString()));
        throw CoreError(core_messages::runtimeFailed());
    }

    // Connected only now: a child that never started has no end to report.
    QProcess *child = process.get();
    connect(child, &QProcess::readyReadStandardOutput, this, &CoreConnection::readOutput);
    connect(child, &QProcess::readyReadStandardError, this, &CoreConnection::readError);
    connect(child, &QProcess::bytesWritten, this, &CoreConnection::writeProgress);
    connect(child, &QProcess::errorOccurred, this, &CoreConnection::processError);
    connect(child, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus exitStatus) {
        childEnded(exitCode, exitStatus == QProcess::CrashExit);
    });
    m_process = process.release();
}

void CoreConnection::readOutput() {
    // Straight from the process into the line buffer: one copy per byte.
    for (;;) {
        const qint64 available = m_process->bytesAvailable();
        if (available <= 0)
            return;
        const qint64 read = m_process->read(m_reader.reserve(available), available);
        m_reader.commit(std::max<qint64>(read, 0),
                        [this](CoreMessage &&message) { route(std::move(message)); });
        if (read <= 0)
            return;
    }
}

void CoreConnection::readError() {
    m_errorTail.append(m_process->readAllStandardError());
}

void CoreConnection::writeProgress(qint64 bytes) {
    m_bytesWritten += bytes;
    while (!m_unwritten.empty() && m_unwritten.front().second <= m_bytesWritten)
        m_unwritten.pop_front();
}

void CoreConnection::processError(QProcess::ProcessError error) {
    if (error != QProcess::WriteError)
        return;
    // The pipe is gone (the child closed it or ended): every line not yet
    // written fails now. The platform's reason is for diagnostics; the owner
    // reads that the core is gone.
    qCWarning(logCore, "writing to the core failed: %s", qPrintable(m_process->errorString()));
    m_writeError = core_messages::unavailable();
    for (const auto &[id, end] : std::exchange(m_unwritten, {})) {
        if (auto completion = takeWaiting(id))
            completion->fail(m_writeError);
    }
}

void CoreConnection::childEnded(int status, bool signalled) {
    // Output the child wrote just before ending has been read by now; all of it stays for diagnostics.
    const QString written = m_errorTail.text();
    if (!written.isEmpty() && !m_stopRequested)
        qCWarning(logCore, "the core ended writing: %s", qPrintable(written.trimmed()));
    const QString message = coreExitMessage(status, signalled, written);
    m_unwritten.clear();
    // The calls cut short hear of the end first: a sheet that says their failure beside what failed has
    // said it before the end reaches the model, which then does not say it again.
    failAll(message);
    if (m_onExit)
        m_onExit(message);
}

void CoreConnection::route(CoreMessage &&message) {
    if (auto *reply = std::get_if<CoreReply>(&message)) {
        const std::shared_ptr<CallCompletion> completion = takeWaiting(reply->id);
        if (!completion) {
            settleLate(reply->id, *reply);
            return;
        }
        if (reply->result)
            completion->succeed(reply->result->bytes()); // shares the padded storage
        else
            completion->fail(std::make_exception_ptr(CoreRefusal(plainFailure(reply->errorMessage))));
    } else if (std::holds_alternative<CoreChangeEvent>(message)) {
        if (m_onChange)
            m_onChange();
    } else if (std::holds_alternative<CoreTeamChangeEvent>(message)) {
        if (m_onTeamChange)
            m_onTeamChange();
    } else if (auto *request = std::get_if<CoreCredentialRequest>(&message)) {
        answerCredential(*request);
    }
}

namespace {

// The answer to the core's credential request: the token, or null.
QJsonObject credentialReply(const QString &requestId, const std::optional<QString> &token) {
    QJsonObject params;
    params.insert(QStringLiteral("requestId"), requestId);
    params.insert(QStringLiteral("token"), token ? QJsonValue(*token) : QJsonValue(QJsonValue::Null));
    return params;
}

} // namespace

void CoreConnection::answerCredential(const CoreCredentialRequest &request) {
    QCoreApplication *application = QCoreApplication::instance();
    if (!application) {
        sendCredentialReply(m_handle, credentialReply(request.requestId, std::nullopt));
        return;
    }
    // The store is read on the main thread, where the keychain's jobs run,
    // and waited for there without holding any thread; the answer comes back
    // through the handle, which outlives this connection.
    QMetaObject::invokeMethod(
        application,
        [handle = m_handle, store = m_setup.tokenStore, request] {
            QCoro::Task<> answering = readAndAnswer(handle, store, request);
            Q_UNUSED(answering); // runs on by itself: a task let go is not cancelled
        },
        Qt::QueuedConnection);
}

QCoro::Task<> CoreConnection::readAndAnswer(std::shared_ptr<Handle> handle,
                                            std::shared_ptr<IntegrationTokenStore> store,
                                            CoreCredentialRequest request) {
    std::optional<QString> token;
    if (store) {
        try {
            QCoro::Task<std::optional<QString>> reading = store->read(request.reference);
            std::optional<QString> stored = co_await std::move(reading);
            token = std::move(stored);
        } catch (...) {
            token.reset(); // a failed read answers like a missing token
        }
    }
    sendCredentialReply(handle, credentialReply(request.requestId, token));
}

void CoreConnection::sendCredentialReply(const std::shared_ptr<Handle> &handle, const QJsonObject &params) {
    QMutexLocker lock(&handle->mutex);
    CoreConnection *connection = handle->connection;
    if (!connection)
        return;
    // An ordinary request whose outcome nobody waits for.
    QMetaObject::invokeMethod(
        connection,
        [connection, params] {
            connection->submit(QStringLiteral("integration.credential.reply"), params,
                               std::make_shared<CallCompletion>());
        },
        Qt::QueuedConnection);
}

void CoreConnection::timerEvent(QTimerEvent *event) {
    const int timer = event->timerId();
    killTimer(timer);
    const QString id = m_timers.take(timer);
    const auto found = m_pending.find(id);
    if (found == m_pending.end() || found->timer != timer)
        return;
    Waiting waiting = std::move(*found);
    m_pending.erase(found);
    leaveUnanswered(id, std::move(waiting));
}

QString CoreConnection::repeatedKey(const QString &method, const QJsonObject &params) {
    if (m_repeatable.isEmpty())
        return {};
    const auto found = m_repeatable.find(CoreRequest::fingerprint(method, params));
    if (found == m_repeatable.end())
        return {};
    const Repeatable repeated = std::move(*found);
    m_repeatable.erase(found);
    // From here the repeat's own reply tells how the call ended; the first one's late reply tells no one.
    if (auto earlier = m_unanswered.find(repeated.id); earlier != m_unanswered.end()) {
        const std::shared_ptr<CallCompletion> late = earlier->late;
        m_unanswered.erase(earlier);
        late->fail(core_messages::noResponse());
    }
    return repeated.until > std::chrono::steady_clock::now() ? repeated.key : QString();
}

void CoreConnection::leaveUnanswered(const QString &id, Waiting waiting) {
    // The oldest calls still unanswered are given up on first; their repeats are new requests again.
    constexpr qsizetype kKept = 64;
    while (m_unanswered.size() >= kKept) {
        auto oldest = m_unanswered.begin();
        for (auto it = m_unanswered.begin(); it != m_unanswered.end(); ++it) {
            if (it->order < oldest->order)
                oldest = it;
        }
        const QString givenId = oldest.key();
        const Unanswered given = std::move(*oldest);
        m_unanswered.erase(oldest);
        if (auto repeat = m_repeatable.find(given.fingerprint);
            repeat != m_repeatable.end() && repeat->id == givenId)
            m_repeatable.erase(repeat);
        given.late->fail(core_messages::noResponse());
    }
    const auto now = std::chrono::steady_clock::now();
    m_repeatable.removeIf([now](const auto &repeat) { return repeat.value().until <= now; });
    auto state = std::make_shared<CoreNoAnswer::Late>();
    auto late = std::make_shared<CallCompletion>();
    state->answer = late->future();
    QByteArray fingerprint = CoreRequest::fingerprint(waiting.method, waiting.params);
    m_repeatable.insert(fingerprint, Repeatable{waiting.key, id, now + m_setup.timeouts.repeatable});
    m_unanswered.insert(id, Unanswered{late, state, std::move(fingerprint), ++m_unansweredCount});
    waiting.completion->fail(std::make_exception_ptr(CoreNoAnswer(core_messages::noResponse(), state)));
}

void CoreConnection::settleLate(const QString &id, const CoreReply &reply) {
    const auto found = m_unanswered.find(id);
    if (found == m_unanswered.end())
        return; // never sent, or answered by a repeat
    const Unanswered unanswered = std::move(*found);
    m_unanswered.erase(found);
    // A late reply someone takes ends the call, as does a refusal (nothing was done to repeat); one nobody
    // takes leaves the same call made again a repeat, answered with what was done.
    const bool ended = !reply.result || unanswered.state->awaited;
    if (auto repeat = m_repeatable.find(unanswered.fingerprint);
        ended && repeat != m_repeatable.end() && repeat->id == id)
        m_repeatable.erase(repeat);
    if (reply.result)
        unanswered.late->succeed(reply.result->bytes());
    else
        unanswered.late->fail(std::make_exception_ptr(CoreRefusal(plainFailure(reply.errorMessage))));
}

std::shared_ptr<CallCompletion> CoreConnection::takeWaiting(const QString &id) {
    const auto found = m_pending.find(id);
    if (found == m_pending.end())
        return nullptr;
    Waiting waiting = std::move(*found);
    m_pending.erase(found);
    if (waiting.timer) {
        killTimer(waiting.timer);
        m_timers.remove(waiting.timer);
    }
    return waiting.completion;
}

void CoreConnection::failAll(const QString &message) {
    const QHash<QString, Waiting> pending = std::exchange(m_pending, {});
    for (const Waiting &waiting : pending) {
        if (waiting.timer)
            killTimer(waiting.timer);
    }
    m_timers.clear();
    for (const Waiting &waiting : pending)
        waiting.completion->fail(message);
    // No answer comes any more, and a core started again knows none of the keys.
    m_repeatable.clear();
    for (const Unanswered &unanswered : std::exchange(m_unanswered, {}))
        unanswered.late->fail(message);
}

void CoreConnection::stop() {
    if (!m_process || m_stopRequested)
        return;
    m_stopRequested = true;
    m_sinceStop.start();
    m_process->closeWriteChannel();
    if (m_process->state() != QProcess::Running)
        return;
    m_process->terminate();
}

bool CoreConnection::end(std::chrono::milliseconds bound) {
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return true;
    // A core that ends by itself writes its workspace out and lets its folder go (its lock and socket),
    // which killing it would cut short: it is asked to end and given the time to. One that does not within
    // it (stopped, or hung) is killed, so that it holds neither the folder nor the calls waiting on it.
    stop();
    const qint64 left = std::max<qint64>(0, bound.count() - m_sinceStop.elapsed());
    if (m_process->waitForFinished(int(left)))
        return true;
    qCWarning(logCore, "the core did not end within %.1f s of being asked to and is killed",
              double(bound.count()) / 1000.0);
    m_process->kill();
    // A kill ends even a stopped process at once; this only waits for the system to say so.
    m_process->waitForFinished(5000);
    return false;
}

void CoreConnection::shutdown() {
    {
        QMutexLocker lock(&m_handle->mutex);
        m_handle->connection = nullptr;
    }
    m_onChange = nullptr;
    m_onTeamChange = nullptr;
    m_onExit = nullptr;
    if (m_process) {
        m_process->disconnect(this);
        if (m_process->state() != QProcess::NotRunning) {
            QElapsedTimer waited;
            waited.start();
            end(m_setup.timeouts.exit);
            // A quit a person notices names the core when it was the one waited for.
            if (waited.elapsed() >= 300)
                qCWarning(logCore, "the core took %.2f s to end", double(waited.elapsed()) / 1000.0);
        }
    }
    m_unwritten.clear();
    failAll(core_messages::unavailable());
}

} // namespace kelm
