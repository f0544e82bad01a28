#include "core/keychain_token_store.h"

#include "core/core_error.h"
#include "core/utf8_text.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <QThread>

#include <qcoro/qcorofuture.h>
#include <qt6keychain/keychain.h>

#include <memory>

namespace kelm {

namespace {

struct ReadOutcome {
    int status = QKeychain::OtherError;
    QByteArray data;
};

// The one outcome of a read job. It goes with the job's connection, so a
// job destroyed before it finished fails its reader instead of leaving it
// waiting for a signal that never comes.
class ReadWaiter {
public:
    ReadWaiter() { m_promise.start(); }
    ~ReadWaiter() { settle({}); }
    ReadWaiter(const ReadWaiter &) = delete;
    ReadWaiter &operator=(const ReadWaiter &) = delete;

    QFuture<ReadOutcome> future() { return m_promise.future(); }

    void settle(ReadOutcome outcome) {
        if (m_settled)
            return;
        m_settled = true;
        m_promise.addResult(std::move(outcome));
        m_promise.finish();
    }

private:
    QPromise<ReadOutcome> m_promise;
    bool m_settled = false;
};

// The keychain library queues its jobs in one object that is not
// thread-safe and answers through the thread's event loop, so jobs start on
// the application's thread. A job cannot be cancelled (its backend calls
// back into it), so it runs to its end and deletes itself, waited for or not.
QFuture<ReadOutcome> startRead(const QString &reference) {
    auto waiter = std::make_shared<ReadWaiter>();
    QFuture<ReadOutcome> future = waiter->future();
    auto *job = new QKeychain::ReadPasswordJob(KeychainTokenStore::service());
    job->setAutoDelete(true);
    job->setKey(reference);
    QObject::connect(job, &QKeychain::Job::finished, job, [waiter](QKeychain::Job *finished) {
        waiter->settle(
            {finished->error(), static_cast<QKeychain::ReadPasswordJob *>(finished)->binaryData()});
    });
    job->start();
    return future;
}

[[noreturn]] void throwReadFailure(int status) {
    throw CoreError(QStringLiteral("Could not read the Corvanta token from Keychain (") +
                    QString::number(status) + QStringLiteral(")."));
}

} // namespace

QCoro::Task<std::optional<QString>> KeychainTokenStore::read(QString reference) {
    validateReference(reference);
    const QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        throwReadFailure(QKeychain::NoBackendAvailable);
    if (QThread::currentThread() != application->thread())
        throwReadFailure(QKeychain::OtherError);
    QFuture<ReadOutcome> reading = startRead(reference);
    const ReadOutcome outcome = co_await reading;
    // Nothing of the store is touched from here on: it may be gone.
    if (outcome.status == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (outcome.status != QKeychain::NoError)
        throwReadFailure(outcome.status);
    co_return decodeToken(outcome.data);
}

std::optional<QString> KeychainTokenStore::decodeToken(const QByteArray &bytes) {
    return strictUtf8(bytes);
}

} // namespace kelm
