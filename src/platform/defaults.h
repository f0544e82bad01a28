// User defaults: one JSON object in a file, written atomically on every change.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QString>

#include <optional>

namespace kelm {

// Keys are used verbatim (they may hold "/" or "|"); values keep their JSON types. A typed read of a
// value of another type answers absent for that key alone. Safe to use from any thread.
class Defaults {
public:
    // A store over `filePath`; the file is read once, here. A missing file is an empty store.
    explicit Defaults(QString filePath);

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

    // Each change is saved at once; a save that fails keeps the value in memory and says so on
    // standard error.
    void setValue(const QString &key, const QJsonValue &value);
    void remove(const QString &key);

private:
    void load();
    void save();

    QString m_path;
    mutable QMutex m_mutex;
    QJsonObject m_values;
    bool m_unreadable = false; // the file held something other than a JSON object
};

} // namespace kelm
