/*
 * Holds a JSON object in memory and lets a worker thread carry its changes to disk. Setters update
 * memory and a pending set under one mutex and schedule a write. The worker takes that set,
 * releases the mutex and merges the keys into the file's current content before replacing the
 * file. Keys of a failed write go back into the pending set, and counters of changes and finished
 * writes tell flush() when its own changes have been tried. A registry of the process's stores
 * lets a newly opened one flush the others on the same path before it reads.
 */
#include "platform/defaults.h"

#include "platform/log_areas.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLockFile>
#include <QMultiHash>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace kelm {

namespace {

// Another copy holds the lock for the few milliseconds of its own write; longer means it hangs.
constexpr int kLockWaitMs = 10000;

void reportWriteFailure(const QString &path, const QString &reason) {
    qCWarning(logSettings, "cannot write the user defaults %s: %s", qPrintable(path), qPrintable(reason));
}

// The rename that replaced the file is durable only once its folder is synced.
void syncFolder(const QString &folder) {
    // A folder that cannot be opened is skipped, and neither outcome changes the result of
    // write(), since the new file is already in place.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// The stores of this process by file, so that opening one first writes what the others hold.
struct OpenStores {
    std::mutex mutex;
    QMultiHash<QString, Defaults *> byPath;
};

OpenStores &openStores() {
    // The standard() store calls this inside its constructor, so the registry is complete first
    // and destroyed last, and that store's destructor can still use it at exit.
    static OpenStores stores;
    return stores;
}

QString storeKey(const QString &path) {
    // A relative path and its absolute form must give the same key, or two stores on one file
    // would not find each other.
    return QFileInfo(path).absoluteFilePath();
}

} // namespace

Defaults::Defaults(QString filePath, std::chrono::milliseconds writeDelay, Access access)
    : m_path(std::move(filePath))
    , m_writeDelay(writeDelay)
    , m_access(access) {
    // The registry stays locked from flushing the others to loading, so no store on this path can
    // register or unregister in between.
    OpenStores &stores = openStores();
    std::lock_guard lock(stores.mutex);
    const QString key = storeKey(m_path);
    for (Defaults *other : stores.byPath.values(key))
        other->flush();
    stores.byPath.insert(key, this);
    load();
}

Defaults::~Defaults() {
    // Flushes while still registered: a store being opened either finds this one and flushes it,
    // or comes after its changes were tried.
    flush();
    {
        OpenStores &stores = openStores();
        std::lock_guard lock(stores.mutex);
        stores.byPath.remove(storeKey(m_path), this);
    }
    {
        // The mutex is released again before join(), because the worker needs it to see m_stopping
        // and return.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_worker.joinable())
        m_worker.join();
}

QString Defaults::standardPath() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME counts as unset, so the file's place never depends on the working
    // directory.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/corvanta-kelm/defaults.json");
}

Defaults &Defaults::standard() {
    static Defaults store(standardPath());
    return store;
}

void Defaults::load() {
    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(logSettings, "cannot read the user defaults %s: %s", qPrintable(m_path),
                  qPrintable(file.errorString()));
        m_startedUnreadable = true;
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // A file that parses but holds something else at the top, such as the array [1], counts as
    // unreadable too.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qCWarning(logSettings, "the user defaults %s are not a JSON object; starting empty",
                  qPrintable(m_path));
        m_startedUnreadable = true;
        return;
    }
    m_values = document.object();
}

// The caller holds m_mutex. An undefined value records a removal.
void Defaults::change(const QString &key, const QJsonValue &value) {
    m_pending.insert(key, value);
    ++m_changes;
    // The due time is not pushed back, so steady changes cannot postpone a write for ever: with a
    // delay of 500 ms, changes at 0 and 300 ms are both written at 500 ms.
    if (m_writeAt)
        return; // joins the write already due
    m_writeAt = Clock::now() + m_writeDelay;
    if (!m_worker.joinable())
        m_worker = std::thread([this] { runWorker(); });
    m_wake.notify_one();
}

void Defaults::runWorker() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_pending.isEmpty() || !m_writeAt) {
            // Stopping ends the thread only when no write is due. Keys left by a failed write have
            // no due time, so they do not keep it alive.
            if (m_stopping)
                return;
            m_wake.wait(lock);
            continue;
        }
        if (!m_stopping && Clock::now() < *m_writeAt) {
            m_wake.wait_until(lock, *m_writeAt);
            continue;
        }
        m_writeAt.reset();
        // Set, snapshot and count are taken under the same lock, so all three describe the same
        // moment; changes made from here on belong to the next write.
        const QHash<QString, QJsonValue> changes = std::exchange(m_pending, {});
        const QJsonObject memory = m_values;
        const quint64 covered = m_changes;
        // Disk work runs unlocked, so readers and setters never wait for it.
        lock.unlock();
        const bool ok = write(changes, memory);
        {
            // Told before a flush waiting on this write returns.
            const std::lock_guard observing(m_observerMutex);
            // m_mutex is free here, so the observer may read and set values. It must not call
            // flush(), which could wait for this very thread.
            if (m_observer)
                m_observer(ok);
        }
        lock.lock();
        if (ok) {
            ++m_writes;
        } else {
            // Tried again with the next write; a newer change of the same key wins.
            for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
                if (!m_pending.contains(it.key()))
                    m_pending.insert(it.key(), it.value());
            }
        }
        // Moves on after a failure as well, so a waiting flush() returns false and does not hang.
        m_attempted = covered;
        ++m_finishedWrites;
        m_lastWriteOk = ok;
        m_written.notify_all();
    }
}

bool Defaults::write(const QHash<QString, QJsonValue> &changes, const QJsonObject &memory) {
    const QString folder = QFileInfo(m_path).absolutePath();
    QDir().mkpath(folder);
    // Held until the function returns, so reading, merging and replacing are one step to other
    // copies. It is a separate file because the data file itself is replaced.
    QLockFile lock(m_path + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockWaitMs)) {
        reportWriteFailure(m_path, lock.error() == QLockFile::LockFailedError
                                       ? QStringLiteral("another program keeps its lock file")
                                       : QStringLiteral("its lock file cannot be made"));
        return false;
    }

    QJsonObject merged;
    QFile current(m_path);
    if (current.exists()) {
        if (!current.open(QIODevice::ReadOnly)) {
            reportWriteFailure(m_path, current.errorString()); // writing blind would drop the others' keys
            return false;
        }
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(current.readAll(), &error);
        current.close();
        if (error.error == QJsonParseError::NoError && document.isObject()) {
            merged = document.object();
        } else {
            // Keep what cannot be read beside the new file instead of overwriting it; this store's keys
            // are all there is to go on.
            const QString aside = m_path + QStringLiteral(".unreadable");
            // QFile::rename() does not overwrite, so an older set-aside file has to go first; only
            // the latest is kept.
            QFile::remove(aside);
            QFile::rename(m_path, aside);
            merged = memory;
        }
    }
    // Only changed keys are touched: with {a:1, b:2} on disk and a set to 3 here, the result is
    // {a:3, b:2}, even if another copy wrote b.
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (it.value().isUndefined())
            merged.remove(it.key());
        else
            merged.insert(it.key(), it.value());
    }

    // Writes to a temporary file that commit() renames over the old one, so an interrupted write
    // leaves the old content whole.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        reportWriteFailure(m_path, file.errorString());
        return false;
    }
    // Set on the new file before anything is written to it, so the text is never readable by others.
    if (m_access == Access::OwnerOnly &&
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        reportWriteFailure(m_path, file.errorString());
        file.cancelWriting();
        return false;
    }
    // The result needs no check here: QSaveFile remembers a write error and commit() then fails.
    file.write(QJsonDocument(merged).toJson(QJsonDocument::Indented));
    if (!file.commit()) { // syncs the new file before it replaces the old
        reportWriteFailure(m_path, file.errorString());
        return false;
    }
    syncFolder(folder);
    return true;
}

void Defaults::observeWrites(std::function<void(bool written)> observer) {
    // Waits for a running observer to end, so it must not be called from inside one.
    const std::lock_guard observing(m_observerMutex);
    m_observer = std::move(observer);
}

bool Defaults::flush() {
    std::unique_lock lock(m_mutex);
    const quint64 target = m_changes;
    const bool toWrite = !m_pending.isEmpty();
    // A failed write puts its keys back into m_pending, so an empty set with every change
    // attempted means success.
    if (!toWrite && m_attempted >= target)
        return true; // written, or nothing ever changed
    const quint64 finishedBefore = m_finishedWrites;
    if (toWrite) {
        m_writeAt = Clock::now();
        m_wake.notify_one();
    }
    // Without anything pending, a write in progress covers the rest.
    m_written.wait(lock,
                   [&] { return m_attempted >= target && (!toWrite || m_finishedWrites > finishedBefore); });
    return m_lastWriteOk;
}

int Defaults::writeCount() const {
    std::lock_guard lock(m_mutex);
    return m_writes;
}

std::optional<QJsonValue> Defaults::value(const QString &key) const {
    // The value is copied out under the lock. A stored null comes back as a null value, a missing
    // key as nullopt.
    std::lock_guard lock(m_mutex);
    const auto found = m_values.constFind(key);
    if (found == m_values.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<QString> Defaults::string(const QString &key) const {
    const auto found = value(key);
    if (!found || !found->isString())
        return std::nullopt;
    return found->toString();
}

std::optional<bool> Defaults::boolean(const QString &key) const {
    const auto found = value(key);
    if (!found || !found->isBool())
        return std::nullopt;
    return found->toBool();
}

std::optional<double> Defaults::number(const QString &key) const {
    const auto found = value(key);
    // JSON has one number type here, so whole numbers pass this test too.
    if (!found || !found->isDouble())
        return std::nullopt;
    return found->toDouble();
}

std::optional<QJsonObject> Defaults::object(const QString &key) const {
    const auto found = value(key);
    if (!found || !found->isObject())
        return std::nullopt;
    return found->toObject();
}

std::optional<QJsonArray> Defaults::array(const QString &key) const {
    const auto found = value(key);
    if (!found || !found->isArray())
        return std::nullopt;
    return found->toArray();
}

bool Defaults::contains(const QString &key) const {
    std::lock_guard lock(m_mutex);
    return m_values.contains(key);
}

QStringList Defaults::keys() const {
    std::lock_guard lock(m_mutex);
    return m_values.keys();
}

void Defaults::setValue(const QString &key, const QJsonValue &value) {
    // Handled before locking, since remove() takes the same non-recursive mutex.
    if (value.isUndefined()) {
        remove(key);
        return;
    }
    std::lock_guard lock(m_mutex);
    if (m_values.contains(key) && m_values.value(key) == value)
        return; // unchanged: nothing to write
    m_values.insert(key, value);
    change(key, value);
}

void Defaults::remove(const QString &key) {
    std::lock_guard lock(m_mutex);
    if (!m_values.contains(key))
        return;
    m_values.remove(key);
    change(key, QJsonValue(QJsonValue::Undefined));
}

bool Defaults::setDurably(const QString &key, const QJsonValue &value) {
    {
        // The inner scope releases the mutex before flush() locks it again.
        std::lock_guard lock(m_mutex);
        m_values.insert(key, value);
        change(key, value); // even when unchanged here: it may still be pending, or gone from disk
    }
    return flush();
}

} // namespace kelm
