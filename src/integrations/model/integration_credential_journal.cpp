/*
 * Keeps the clean-up list in the defaults and works it off against the connections the core
 * reports. The list is not cached here: a change reads it with listed(), edits the copy and hands
 * the whole set to store(). mutation() and reconcile(client) take the lock and go through
 * reconcileCurrent(), which asks the core and passes the used references to reconcile(used). That
 * overload and track() take no lock of their own, so they belong inside work that already holds
 * it.
 */
#include "integrations/model/integration_credential_journal.h"

#include "platform/log_areas.h"

#include "core/core_calling.h"
#include "core/development_context.h"
#include "core/integration_token_store.h"
#include "core/uuid_text.h"
#include "model/integration_connection.h"
#include "platform/awaitable_event.h"
#include "platform/background_pool.h"
#include "platform/defaults.h"
#include "platform/later_turn.h"

#include <QFuture>
#include <QJsonArray>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>
#include <exception>

namespace kelm {

IntegrationCredentialJournal::IntegrationCredentialJournal(Defaults &defaults, const QString &workspace,
                                                           Remover remove)
    : m_defaults(&defaults)
    , m_key(QStringLiteral("integrationCredentialCleanup.") + workspace)
    , m_remove(std::move(remove)) {
    if (!m_remove) {
        m_remove = [](QString reference) -> QCoro::Task<void> {
            // The token store is looked up when a token is removed, not when the journal is built.
            // The shared pointer stays in the coroutine's frame and keeps the store alive across
            // the wait.
            const std::shared_ptr<IntegrationTokenStore> tokens = IntegrationTokenStore::shared();
            QCoro::Task<void> removing = tokens->remove(reference);
            co_await std::move(removing);
        };
    }
}

IntegrationCredentialJournal &IntegrationCredentialJournal::shared() {
    static IntegrationCredentialJournal journal(
        Defaults::standard(), DevelopmentContext::current().workspaceSuffix(QStringLiteral("default")));
    return journal;
}

QSet<QString> IntegrationCredentialJournal::listed() const {
    QSet<QString> references;
    const std::optional<QJsonArray> array = m_defaults->array(m_key);
    if (!array)
        return references;
    for (const QJsonValue &item : *array) {
        // One item that is not a string discards the whole list, including references already
        // read.
        if (!item.isString())
            return {};
        references.insert(item.toString());
    }
    return references;
}

// The list changes in memory at once; the wait is for the disk alone, on a worker thread. The worker writes
// whatever the list holds by then, so a write that finishes late never puts back an older list.
QCoro::Task<void> IntegrationCredentialJournal::store(QSet<QString> references) {
    QStringList sorted(references.begin(), references.end());
    sorted.sort();
    m_defaults->setValue(m_key, QJsonArray::fromStringList(sorted));
    // The worker gets copies of the pointer and the key instead of the journal itself; the
    // defaults have to outlive the write.
    Defaults *defaults = m_defaults;
    const QString key = m_key;
    QFuture<bool> writing = QtConcurrent::run(&backgroundPool(), [defaults, key] {
        return defaults->setDurably(key, defaults->value(key).value_or(QJsonValue(QJsonArray())));
    });
    QCoro::Task<bool> wrote = inALaterTurn(std::move(writing));
    const bool written = co_await std::move(wrote);
    // A failed write is logged and not thrown, so the caller carries on with the list as it stands
    // in memory.
    if (!written)
        qCWarning(logIntegrations, "the integration clean-up list could not be written to disk");
}

QCoro::Task<void> IntegrationCredentialJournal::track(QString reference) {
    if (!isUuidText(reference))
        co_return;
    QSet<QString> references = listed();
    references.insert(reference);
    co_await store(references);
}

QCoro::Task<void> IntegrationCredentialJournal::acquire() {
    // Nothing suspends between the test and the assignment, so one caller gets the free lock. The
    // flag is a plain bool: callers have to share a thread.
    if (!m_locked) {
        m_locked = true;
        co_return;
    }
    // The queue holds the address of an event in this coroutine's frame, so the frame has to live
    // until release() has taken it out.
    AwaitableEvent turn;
    m_waiters.append(&turn);
    const bool handed = co_await turn.wait();
    Q_UNUSED(handed); // the lock passes straight to this caller
}

void IntegrationCredentialJournal::release() {
    if (m_waiters.isEmpty()) {
        m_locked = false;
        return;
    }
    // m_locked stays true during the hand-over. A caller arriving before the waiter resumes
    // therefore queues up instead of taking the lock ahead of it.
    m_waiters.takeFirst()->notify();
}

QCoro::Task<void> IntegrationCredentialJournal::mutation(CoreCalling &client, Action action) {
    co_await acquire();
    // Failures are held here so that release() is reached on each path, and are rethrown after it;
    // an exception escaping earlier would leave the lock taken for good.
    std::exception_ptr failure;
    try {
        QCoro::Task<void> before = reconcileCurrent(client);
        co_await std::move(before);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // A failure is kept, not thrown yet, because an action that broke off halfway may have
        // left a tracked token for the pass below.
        try {
            QCoro::Task<void> running = action();
            co_await std::move(running);
        } catch (...) {
            failure = std::current_exception();
        }
        // Deletes what the change tracked and left unused, or replaced; a failure here waits for the next.
        try {
            QCoro::Task<void> after = reconcileCurrent(client);
            co_await std::move(after);
        } catch (...) {
        }
    }
    release();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> IntegrationCredentialJournal::reconcile(CoreCalling &client) {
    co_await acquire();
    std::exception_ptr failure;
    try {
        QCoro::Task<void> pass = reconcileCurrent(client);
        co_await std::move(pass);
    } catch (...) {
        failure = std::current_exception();
    }
    release();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> IntegrationCredentialJournal::reconcileCurrent(CoreCalling &client) {
    QCoro::Task<QByteArray> listing = client.call(QStringLiteral("team.integrations.list"), QJsonObject());
    const QByteArray reply = co_await std::move(listing);
    // A reply without connections must not pass for an empty list: used would be empty, and every
    // tracked UUID would have its token deleted.
    const QList<IntegrationConnection> connections = decodeIntegrationList(reply, MissingConnections::Refuse);
    QSet<QString> used;
    for (const IntegrationConnection &connection : connections)
        used.insert(connection.credentialRef);
    QCoro::Task<void> settling = reconcile(used);
    co_await std::move(settling);
}

QCoro::Task<void> IntegrationCredentialJournal::reconcile(QSet<QString> used) {
    const QSet<QString> pending = listed();
    for (const QString &reference : pending) {
        // A reference that is no UUID names no item: the keyring would refuse it on every pass, and no
        // change could ever go through again.
        if (isUuidText(reference) && !used.contains(reference)) {
            // Deletion comes before the entry is dropped. In the other order a failed deletion
            // would leave a token that no list names.
            QCoro::Task<void> removing = m_remove(reference);
            co_await std::move(removing);
        }
        // Read afresh, since pending is the list from before the loop: with a and b pending,
        // storing pending without b would put the settled a back.
        QSet<QString> current = listed();
        current.remove(reference);
        co_await store(current);
    }
}

} // namespace kelm
