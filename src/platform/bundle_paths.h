#pragma once

#include <QJsonObject>
#include <QString>

namespace kelm {

// Where the application bundle lies on disk. The program sits in
// `<bundle>/Contents/MacOS/`, so its Contents folder is two folders above it.
class BundlePaths {
public:
    explicit BundlePaths(QString contentsDirectory);

    // The bundle of the running program.
    static BundlePaths current();

    QString contentsDirectory() const { return m_contents; }
    QString resourcesDirectory() const;
    QString helpersDirectory() const;
    // The application's own resource bundle inside Resources.
    QString resourceBundleDirectory() const;
    QString infoFilePath() const;

    // The information property list: an empty object when missing or unreadable.
    QJsonObject info() const;

    // `file` inside `subfolder` of the resource bundle, or empty when absent.
    QString resourceFile(const QString &subfolder, const QString &file) const;

private:
    QString m_contents;
};

} // namespace kelm
