// Keeps integration tokens from being orphaned. A token lives in the keyring while the record that uses it
// lives in the core, and no change updates both at once. Before any step that could leave a token behind,
// its reference is tracked in a list kept in the user defaults; each reconciliation then settles the list
// against the references the core's connections use: a used one is only dropped from the list, an unused
// one has its token deleted first. Every integration change and reconciliation runs under one
// first-in first-out lock, so none runs in the middle of another.
#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace kelm {

class AwaitableEvent;
class CoreCalling;
class Defaults;

class IntegrationCredentialJournal {
public:
    using Remover = std::function<QCoro::Task<void>(QString reference)>;
    using Action = std::function<QCoro::Task<void>()>;

    // A journal over `defaults` under the key "integrationCredentialCleanup." + `workspace`. `remove`
    // deletes one token; the application's token store when empty.
    IntegrationCredentialJournal(Defaults &defaults, const QString &workspace, Remover remove = {});
    IntegrationCredentialJournal(const IntegrationCredentialJournal &) = delete;
    IntegrationCredentialJournal &operator=(const IntegrationCredentialJournal &) = delete;

    // The process's journal: the standard defaults, and the data folder of a development workspace (or
    // "default") as its workspace, so each workspace keeps a list of its own.
    static IntegrationCredentialJournal &shared();

    QString key() const { return m_key; }
    // The references whose fate is open. A missing or malformed value is none.
    QSet<QString> listed() const;
    bool locked() const { return m_locked; }

    // Lists `reference` and returns once the list is on disk. A reference that is not a UUID names no
    // keyring item and is not listed. Call it inside mutation(), right before the step that could leave
    // the token behind.
    QCoro::Task<void> track(QString reference);

    // Runs `action` under the lock, with a reconciliation before it (whose failure is thrown and keeps the
    // action from running) and one after it (whose failure is left to the next one). Throws the action's
    // failure. The action must not call mutation() or reconcile(client): the lock is not re-entrant.
    QCoro::Task<void> mutation(CoreCalling &client, Action action);
    // One reconciliation under the lock; its failure is thrown.
    QCoro::Task<void> reconcile(CoreCalling &client);
    // Settles every listed reference against `used`. Stops at the first token that cannot be deleted,
    // leaving it and those not yet visited listed. References that are not UUIDs are dropped untouched.
    QCoro::Task<void> reconcile(QSet<QString> used);

private:
    QCoro::Task<void> acquire();
    void release();
    QCoro::Task<void> reconcileCurrent(CoreCalling &client);
    QCoro::Task<void> store(QSet<QString> references);

    Defaults *m_defaults;
    QString m_key;
    Remover m_remove;
    bool m_locked = false;
    QList<AwaitableEvent *> m_waiters; // each waiter's own event, oldest first
};

} // namespace kelm
