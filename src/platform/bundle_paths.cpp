/*
 * Finds the application's directories and files from where the running program lies, and reads its
 * information file.
 */
#include "platform/bundle_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace kelm {

BundlePaths::BundlePaths(QString contentsDirectory)
    : m_contents(std::move(contentsDirectory)) {}

BundlePaths BundlePaths::current() {
    // Works before a QCoreApplication exists: /proc/self/exe is what the loader ran.
    QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (program.isEmpty() && QCoreApplication::instance())
        program = QCoreApplication::applicationFilePath();
    QDir dir = QFileInfo(program).absoluteDir();
    // Up from the program's own folder: /opt/kelm/bin/program gives /opt/kelm as the contents
    // directory.
    dir.cdUp();
    return BundlePaths(dir.absolutePath());
}

QString BundlePaths::resourcesDirectory() const {
    return m_contents + QStringLiteral("/Resources");
}

QString BundlePaths::helpersDirectory() const {
    return m_contents + QStringLiteral("/Helpers");
}

QString BundlePaths::resourceBundleDirectory() const {
    return resourcesDirectory() + QStringLiteral("/CorvantaKelm_CorvantaKelm.bundle");
}

QString BundlePaths::infoFilePath() const {
    return m_contents + QStringLiteral("/Info.json");
}

QJsonObject BundlePaths::info() const {
    QFile file(infoFilePath());
    // A file that cannot be opened gives an empty object, and so does one that is not valid JSON
    // or whose root is not an object.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QString BundlePaths::resourceFile(const QString &subfolder, const QString &file) const {
    const QString path = resourceBundleDirectory() + QLatin1Char('/') + subfolder + QLatin1Char('/') + file;
    // An empty string tells the caller that nothing is there; a directory of that name counts as
    // missing too.
    return QFileInfo(path).isFile() ? path : QString();
}

} // namespace kelm
