// User defaults: one JSON object in a file that copies of the application running side by side share.
#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace kelm {

// Keys are used verbatim (they may hold "/" or "|"); values keep their JSON types. A typed read of a
// value of another type answers absent for that key alone. Safe to use from any thread.
//
// The file is read once, when the store opens; after that memory answers every read. Changes are written
// by a worker thread within `writeDelay`, those made meanwhile together: only the keys that changed, merged
// into the file as it is on disk at that moment under a lock file, so another copy's keys survive. A write
// that fails says so on standard error and is tried again with the next one.
class Defaults {
public:
    static constexpr std::chrono::milliseconds kWriteDelay{500};

    // Who may read the file: the shared defaults keep the umask's mode, a file of what a person typed is
    // written readable by its owner alone (0600), whatever mode it was found with.
    enum class Access { Shared, OwnerOnly };

    // A store over `filePath`; a missing file is an empty store. What other stores of this process still
    // hold for the same file is written first, so the new one reads the newest.
    explicit Defaults(QString filePath, std::chrono::milliseconds writeDelay = kWriteDelay,
                      Access access = Access::Shared);
    ~Defaults(); // writes what is still pending
    Defaults(const Defaults &) = delete;
    Defaults &operator=(const Defaults &) = delete;

    // The process's store: $XDG_CONFIG_HOME/corvanta-kelm/defaults.json (~/.config when unset).
    static Defaults &standard();
    static QString standardPath();

    QString filePath() const { return m_path; }

    std::optional<QJsonValue> value(const QString &key) const;
    std::optional<QString> string(const QString &key) const;
    std::optional<bool> boolean(const QString &key) const;
    std::optional<double> number(const QString &key) const;
    std::optional<QJsonObject> object(const QString &key) const;
    std::optional<QJsonArray> array(const QString &key) const;
    bool contains(const QString &key) const;
    QStringList keys() const;

    // Never wait for the disk.
    void setValue(const QString &key, const QJsonValue &value);
    void remove(const QString &key);

    // setValue() that is on disk when it returns, for the few keys whose loss would orphan a secret kept
    // elsewhere. Waits for the disk; false when the write failed (the value stays in memory).
    bool setDurably(const QString &key, const QJsonValue &value);

    // Writes every pending change now and waits for it; at quit. False when the write failed.
    bool flush();

    // How many times the file has been written.
    int writeCount() const;

    // The file was there when the store opened and could not be read: the store started empty, and the
    // first write sets the file aside (FILE.unreadable) rather than over it.
    bool startedUnreadable() const { return m_startedUnreadable; }
    // Told after each write, on the writer's thread, whether it reached the disk; an empty function stops it.
    void observeWrites(std::function<void(bool written)> observer);

private:
    using Clock = std::chrono::steady_clock;

    void load();
    void change(const QString &key, const QJsonValue &value);
    void runWorker();
    bool write(const QHash<QString, QJsonValue> &changes, const QJsonObject &memory);

    const QString m_path;
    const std::chrono::milliseconds m_writeDelay;
    const Access m_access;

    mutable std::mutex m_mutex;
    QJsonObject m_values;
    // Keys changed since the last write; an undefined value removes the key.
    QHash<QString, QJsonValue> m_pending;
    std::optional<Clock::time_point> m_writeAt; // none: nothing to write until the next change or flush
    quint64 m_changes = 0;                      // changes made so far
    quint64 m_attempted = 0;                    // changes the last finished write covered
    quint64 m_finishedWrites = 0;               // writes finished, failed ones too
    bool m_lastWriteOk = true;
    bool m_startedUnreadable = false;
    int m_writes = 0;
    std::mutex m_observerMutex; // held while the observer runs, so that one removed is never called after
    std::function<void(bool)> m_observer;
    bool m_stopping = false;
    std::condition_variable m_wake;    // the worker: a change, a flush, or stopping
    std::condition_variable m_written; // flush(): a write finished
    std::thread m_worker;              // started with the first change
};

} // namespace kelm
