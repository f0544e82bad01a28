#include "core/keychain_token_store.h"

#include "core/core_error.h"
#include "core/utf8_text.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <chrono>
#include <future>

namespace kelm {

namespace {

struct ReadOutcome {
    int status = QKeychain::OtherError;
    QByteArray data;
};

// The keychain library queues its jobs in one object that is not
// thread-safe and answers through the thread's event loop, so every job is
// started on the application's thread.
void startRead(const QString &reference, const std::shared_ptr<std::promise<ReadOutcome>> &promise) {
    auto *job = new QKeychain::ReadPasswordJob(KeychainTokenStore::service());
    job->setAutoDelete(true);
    job->setKey(reference);
    QObject::connect(job, &QKeychain::Job::finished, job, [promise](QKeychain::Job *finished) {
        promise->set_value(
            {finished->error(), static_cast<QKeychain::ReadPasswordJob *>(finished)->binaryData()});
    });
    job->start();
}

[[noreturn]] void throwReadFailure(int status) {
    throw CoreError(QStringLiteral("Could not read the Corvanta token from Keychain (") +
                    QString::number(status) + QStringLiteral(")."));
}

ReadOutcome read(const QString &reference) {
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        throwReadFailure(QKeychain::NoBackendAvailable);

    auto promise = std::make_shared<std::promise<ReadOutcome>>();
    std::future<ReadOutcome> outcome = promise->get_future();

    if (QThread::currentThread() == application->thread()) {
        // Not the intended use, but keep it from deadlocking: wait in a
        // local event loop.
        QEventLoop loop;
        startRead(reference, promise);
        while (outcome.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            loop.processEvents(QEventLoop::WaitForMoreEvents);
        return outcome.get();
    }

    QMetaObject::invokeMethod(
        application, [reference, promise] { startRead(reference, promise); }, Qt::QueuedConnection);
    // The application may quit while we wait; its thread then starts no job.
    while (outcome.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (QCoreApplication::closingDown())
            throwReadFailure(QKeychain::OtherError);
    }
    try {
        return outcome.get();
    } catch (const std::future_error &) {
        throwReadFailure(QKeychain::OtherError);
    }
}

} // namespace

std::optional<QString> KeychainTokenStore::load(const QString &reference) {
    validateReference(reference);
    const ReadOutcome outcome = read(reference);
    if (outcome.status == QKeychain::EntryNotFound)
        return std::nullopt;
    if (outcome.status != QKeychain::NoError)
        throwReadFailure(outcome.status);
    return decodeToken(outcome.data);
}

std::optional<QString> KeychainTokenStore::decodeToken(const QByteArray &bytes) {
    return strictUtf8(bytes);
}

} // namespace kelm
