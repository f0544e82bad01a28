#include "platform/defaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstdio>

namespace kelm {

namespace {

void reportWriteFailure(const QString &path, const QString &reason) {
    std::fprintf(stderr, "kelm: cannot write the user defaults %s: %s\n", qPrintable(path),
                 qPrintable(reason));
}

} // namespace

Defaults::Defaults(QString filePath)
    : m_path(std::move(filePath)) {
    load();
}

QString Defaults::standardPath() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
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
        std::fprintf(stderr, "kelm: cannot read the user defaults %s: %s\n", qPrintable(m_path),
                     qPrintable(file.errorString()));
        m_unreadable = true;
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        std::fprintf(stderr, "kelm: the user defaults %s are not a JSON object; starting empty\n",
                     qPrintable(m_path));
        m_unreadable = true;
        return;
    }
    m_values = document.object();
}

void Defaults::save() {
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    if (m_unreadable) {
        // Keep what could not be read beside the new file instead of overwriting it.
        const QString aside = m_path + QStringLiteral(".unreadable");
        QFile::remove(aside);
        QFile::rename(m_path, aside);
        m_unreadable = false;
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        reportWriteFailure(m_path, file.errorString());
        return;
    }
    file.write(QJsonDocument(m_values).toJson(QJsonDocument::Indented));
    if (!file.commit())
        reportWriteFailure(m_path, file.errorString());
}

std::optional<QJsonValue> Defaults::value(const QString &key) const {
    QMutexLocker lock(&m_mutex);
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
    QMutexLocker lock(&m_mutex);
    return m_values.contains(key);
}

void Defaults::setValue(const QString &key, const QJsonValue &value) {
    QMutexLocker lock(&m_mutex);
    if (m_values.value(key) == value && m_values.contains(key))
        return; // each save syncs the file to disk; an unchanged value needs none
    m_values.insert(key, value);
    save();
}

void Defaults::remove(const QString &key) {
    QMutexLocker lock(&m_mutex);
    if (!m_values.contains(key))
        return;
    m_values.remove(key);
    save();
}

} // namespace kelm
