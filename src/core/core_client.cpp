/*
 * Passes work from callers to a connection object that lives on a thread of its own. The
 * constructor settles the paths, data directory and child environment, then moves the connection
 * to that thread and starts it; the child itself is launched only when a call is submitted. Calls,
 * callback setters and stop() are queued there in order and return without waiting, while end()
 * and the destructor block until the connection is done with the child.
 */
#include "core/core_client.h"

#include "core/call_completion.h"
#include "core/core_child_environment.h"
#include "core/core_connection.h"
#include "core/integration_token_store.h"
#include "platform/bundle_paths.h"
#include "platform/freed_memory.h"
#include "platform/later_turn.h"

#include <QDir>

namespace kelm {

CoreClient::CoreClient(std::optional<QString> nodePath, std::optional<QString> corePath,
                       std::optional<QString> dataDirectory, CoreClientOptions options) {
    const BundlePaths bundle = BundlePaths::current();
    m_nodePath = nodePath.value_or(bundle.helpersDirectory() + QStringLiteral("/node"));
    m_corePath = corePath.value_or(bundle.resourcesDirectory() + QStringLiteral("/core.cjs"));

    // Neither the process environment nor the bundle's Info.json is read when the options give them.
    const Environment environment =
        options.environment ? *std::move(options.environment) : DevelopmentContext::processEnvironment();
    // A directory passed in wins over the given context's, which wins over one resolved from the
    // environment. The winner also replaces any KELM_DATA_DIR the child would have inherited.
    if (dataDirectory)
        m_dataDirectory = std::move(dataDirectory);
    else if (options.developmentContext)
        m_dataDirectory = options.developmentContext->dataDirectory;
    else
        m_dataDirectory =
            DevelopmentContext::resolve(environment, bundle.info(), QDir::homePath()).dataDirectory;

    CoreConnection::Setup setup;
    setup.runtime = m_nodePath;
    setup.script = m_corePath;
    setup.environment = coreChildEnvironment(environment, m_dataDirectory);
    setup.timeouts = options.timeouts;
    setup.tokenStore = options.tokenStore ? options.tokenStore : IntegrationTokenStore::shared();

    // Created without a parent, since Qt refuses to move an object that has one to another thread.
    m_connection = new CoreConnection(std::move(setup));
    m_connection->moveToThread(&m_thread);
    // The ending thread still carries out this deferred delete, so the connection dies on its own
    // thread and the destructor deletes nothing.
    QObject::connect(&m_thread, &QThread::finished, m_connection, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("app.corvanta.kelm.core"));
    m_thread.start();
    // The thread reads every reply, a long one's parse in megabytes of its own heap.
    returnHeapTopOfThreadOf(m_connection);
}

CoreClient::~CoreClient() {
    Q_ASSERT(QThread::currentThread() != &m_thread);
    forgetHeapTopOfThreadOf(m_connection);
    CoreConnection *connection = m_connection;
    // Work posted earlier runs first, so its calls are failed by shutdown() too. Blocking like
    // this on the client's own thread would deadlock, hence the assertion.
    QMetaObject::invokeMethod(
        connection, [connection] { connection->shutdown(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    // A QThread must not be destroyed while it is still running.
    m_thread.wait();
}

template <typename Work> void CoreClient::post(Work &&work) {
    QMetaObject::invokeMethod(m_connection, std::forward<Work>(work), Qt::QueuedConnection);
}

QCoro::Task<QByteArray> CoreClient::call(QString method, QJsonObject params) {
    auto completion = std::make_shared<CallCompletion>();
    // Taken before the completion is moved into the queued work.
    QFuture<QByteArray> future = completion->future();
    post([connection = m_connection, method = std::move(method), params = std::move(params),
          completion = std::move(completion)] { connection->submit(method, params, completion); });
    // The caller resumes on this thread, in a later turn even when the core answered at once; nothing below
    // touches the client, which may be gone by then.
    QCoro::Task<QByteArray> reply = inALaterTurn(std::move(future));
    co_return co_await std::move(reply);
}

void CoreClient::setOnChange(Callback callback) {
    post([connection = m_connection, callback = std::move(callback)]() mutable {
        connection->setOnChange(std::move(callback));
    });
}

void CoreClient::setOnTeamChange(Callback callback) {
    post([connection = m_connection, callback = std::move(callback)]() mutable {
        connection->setOnTeamChange(std::move(callback));
    });
}

void CoreClient::setOnExit(ExitCallback callback) {
    post([connection = m_connection, callback = std::move(callback)]() mutable {
        connection->setOnExit(std::move(callback));
    });
}

void CoreClient::stop() {
    post([connection = m_connection] { connection->stop(); });
}

// The bound counts from the first stop(): with 5000 ms, asked 2000 ms ago, 3000 ms are left before
// the kill. With no child running the answer is true.
bool CoreClient::end(std::chrono::milliseconds bound) {
    Q_ASSERT(QThread::currentThread() != &m_thread);
    bool byItself = false;
    QMetaObject::invokeMethod(
        m_connection, [connection = m_connection, bound] { return connection->end(bound); },
        Qt::BlockingQueuedConnection, &byItself);
    return byItself;
}

} // namespace kelm
