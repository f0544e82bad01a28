#include "core/keychain_token_store.h"

#include "core/core_error.h"
#include "core/utf8_text.h"
#include "platform/later_turn.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <memory>

namespace kelm {

namespace {

struct KeychainJobOutcome {
    int status = QKeychain::OtherError;
    QByteArray data;
};

// The one outcome of a read job. It goes with the job's connection, so a
// job destroyed before it finished fails its reader instead of leaving it
// waiting for a signal that never comes.
class KeychainJobWaiter {
public:
    KeychainJobWaiter() { m_promise.start(); }
    ~KeychainJobWaiter() { settle({}); }
    KeychainJobWaiter(const KeychainJobWaiter &) = delete;
    KeychainJobWaiter &operator=(const KeychainJobWaiter &) = delete;

    QFuture<KeychainJobOutcome> future() { return m_promise.future(); }

    void settle(KeychainJobOutcome outcome) {
        if (m_settled)
            return;
        m_settled = true;
        m_promise.addResult(std::move(outcome));
        m_promise.finish();
    }

private:
    QPromise<KeychainJobOutcome> m_promise;
    bool m_settled = false;
};

// The keychain library queues its jobs in one object that is not
// thread-safe and answers through the thread's event loop, so jobs start on
// the application's thread. A job cannot be cancelled (its backend calls
// back into it), so it runs to its end and deletes itself, waited for or not.
// Never an insecure fallback: a token goes to the Secret Service or nowhere.
QFuture<KeychainJobOutcome> startKeychainJob(QKeychain::Job *job, const QString &reference) {
    auto waiter = std::make_shared<KeychainJobWaiter>();
    QFuture<KeychainJobOutcome> future = waiter->future();
    job->setAutoDelete(true);
    job->setKey(reference);
    QObject::connect(job, &QKeychain::Job::finished, job, [waiter](QKeychain::Job *finished) {
        QByteArray data;
        if (auto *reading = qobject_cast<QKeychain::ReadPasswordJob *>(finished))
            data = reading->binaryData();
        waiter->settle({finished->error(), data});
    });
    job->start();
    return future;
}

QFuture<KeychainJobOutcome> startKeychainRead(const QString &reference) {
    return startKeychainJob(new QKeychain::ReadPasswordJob(KeychainTokenStore::service()), reference);
}

// Jobs start on the application's thread only; elsewhere the operation fails with `failure`.
void requireKeychainThread(CoreError (*failure)(int)) {
    const QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        throw failure(QKeychain::NoBackendAvailable);
    if (QThread::currentThread() != application->thread())
        throw failure(QKeychain::OtherError);
}

} // namespace

QCoro::Task<std::optional<QString>> KeychainTokenStore::read(QString reference) {
    validateReference(reference);
    requireKeychainThread(&IntegrationTokenStore::readFailure);
    QFuture<KeychainJobOutcome> reading = startKeychainRead(reference);
    QCoro::Task<KeychainJobOutcome> lookingUp = inALaterTurn(std::move(reading));
    const KeychainJobOutcome outcome = co_await std::move(lookingUp);
    // Nothing of the store is touched from here on: it may be gone.
    if (outcome.status == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (outcome.status != QKeychain::NoError)
        throw readFailure(outcome.status);
    co_return decodeToken(outcome.data);
}

QCoro::Task<void> KeychainTokenStore::save(QString token, QString reference) {
    validateReference(reference);
    requireKeychainThread(&IntegrationTokenStore::saveFailure);
    QFuture<KeychainJobOutcome> reading = startKeychainRead(reference);
    QCoro::Task<KeychainJobOutcome> lookingUp = inALaterTurn(std::move(reading));
    const KeychainJobOutcome existing = co_await std::move(lookingUp);
    if (existing.status == QKeychain::NoError)
        throw saveFailure(QKeychain::OtherError); // an item is there already
    if (existing.status != QKeychain::EntryNotFound)
        throw saveFailure(existing.status);
    auto *job = new QKeychain::WritePasswordJob(service());
    job->setBinaryData(token.toUtf8());
    QFuture<KeychainJobOutcome> writing = startKeychainJob(job, reference);
    QCoro::Task<KeychainJobOutcome> wrote = inALaterTurn(std::move(writing));
    const KeychainJobOutcome written = co_await std::move(wrote);
    if (written.status != QKeychain::NoError)
        throw saveFailure(written.status);
}

QCoro::Task<void> KeychainTokenStore::remove(QString reference) {
    validateReference(reference);
    requireKeychainThread(&IntegrationTokenStore::removeFailure);
    QFuture<KeychainJobOutcome> deleting =
        startKeychainJob(new QKeychain::DeletePasswordJob(service()), reference);
    QCoro::Task<KeychainJobOutcome> deleted = inALaterTurn(std::move(deleting));
    const KeychainJobOutcome outcome = co_await std::move(deleted);
    if (outcome.status != QKeychain::NoError && outcome.status != QKeychain::EntryNotFound)
        throw removeFailure(outcome.status);
}

std::optional<QString> KeychainTokenStore::decodeToken(const QByteArray &bytes) {
    return strictUtf8(bytes);
}

} // namespace kelm
