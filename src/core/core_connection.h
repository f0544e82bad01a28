#pragma once

#include "core/call_completion.h"
#include "core/core_calling.h"
#include "core/core_no_answer.h"
#include "core/core_reader.h"
#include "core/core_request.h"
#include "core/development_context.h"
#include "core/error_tail.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QProcess>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <deque>
#include <memory>

namespace kelm {

class IntegrationTokenStore;

// The inside of the core client: the child process, its streams and the
// waiting calls. Lives on the client's own thread; every member function
// below runs there.
class CoreConnection final : public QObject {
    Q_OBJECT
public:
    struct Setup {
        QString runtime;
        QString script;
        Environment environment; // exactly what the child gets
        CoreTimeouts timeouts;
        std::shared_ptr<IntegrationTokenStore> tokenStore;
    };

    explicit CoreConnection(Setup setup);
    ~CoreConnection() override;

    void submit(const QString &method, const QJsonObject &params,
                const std::shared_ptr<CallCompletion> &completion);
    void setOnChange(DesktopCoreCalling::Callback callback) { m_onChange = std::move(callback); }
    void setOnTeamChange(DesktopCoreCalling::Callback callback) { m_onTeamChange = std::move(callback); }
    void setOnExit(DesktopCoreCalling::ExitCallback callback) { m_onExit = std::move(callback); }
    void stop();
    // Asks the child to end as stop() does and waits until it has, killing it once `bound` has passed since
    // it was first asked. Whether it ended by itself.
    bool end(std::chrono::milliseconds bound);
    // Ends the child and fails every waiting call; nothing reaches the
    // callbacks afterwards. The child is asked to end as stop() asks and
    // waited for up to the exit time-out, then killed.
    void shutdown();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    struct Waiting {
        std::shared_ptr<CallCompletion> completion;
        int timer = 0;
        QString method;
        QJsonObject params;
        QString key; // what the core knows the request by: its id, or the one of the call it repeats
    };
    // A call that got no answer in time, by its id: its late reply goes to whoever waits for it.
    struct Unanswered {
        std::shared_ptr<CallCompletion> late;
        std::shared_ptr<CoreNoAnswer::Late> state;
        QByteArray fingerprint;
        quint64 order = 0;
    };
    // What the same call made again repeats, by fingerprint.
    struct Repeatable {
        QString key;
        QString id; // of the last call sent under the key
        std::chrono::steady_clock::time_point until;
    };
    // What a credential answer on the main thread holds instead of the
    // connection.
    struct Handle {
        QMutex mutex;
        CoreConnection *connection = nullptr;
    };

    void launch();
    void readOutput();
    void readError();
    void writeProgress(qint64 bytes);
    void processError(QProcess::ProcessError error);
    void childEnded(int status, bool signalled);
    void route(CoreMessage &&message);
    void answerCredential(const CoreCredentialRequest &request);
    static QCoro::Task<> readAndAnswer(std::shared_ptr<Handle> handle,
                                       std::shared_ptr<IntegrationTokenStore> store,
                                       CoreCredentialRequest request);
    static void sendCredentialReply(const std::shared_ptr<Handle> &handle, const QJsonObject &params);
    std::shared_ptr<CallCompletion> takeWaiting(const QString &id);
    QString repeatedKey(const QString &method, const QJsonObject &params);
    void leaveUnanswered(const QString &id, Waiting waiting);
    void settleLate(const QString &id, const CoreReply &reply);
    void failAll(const QString &message);

    Setup m_setup;
    QProcess *m_process = nullptr; // set once started, never replaced
    CoreReader m_reader;
    ErrorTail m_errorTail;
    QHash<QString, Waiting> m_pending;
    QHash<int, QString> m_timers;
    QHash<QString, Unanswered> m_unanswered;
    QHash<QByteArray, Repeatable> m_repeatable;
    quint64 m_unansweredCount = 0;
    // Lines handed to the process and not yet written to the pipe, with the
    // running byte count at their end: a failed write fails exactly these.
    std::deque<std::pair<QString, qint64>> m_unwritten;
    qint64 m_bytesQueued = 0;
    qint64 m_bytesWritten = 0;
    QString m_writeError; // set once the pipe to the child broke
    bool m_stopRequested = false;
    QElapsedTimer m_sinceStop; // since the child was asked to end
    DesktopCoreCalling::Callback m_onChange;
    DesktopCoreCalling::Callback m_onTeamChange;
    DesktopCoreCalling::ExitCallback m_onExit;
    std::shared_ptr<Handle> m_handle;
};

} // namespace kelm
