/*
 * Finds the program that a desktop entry starts. The lookup goes through the application folders
 * in order, takes the Exec value out of the entry, cuts it down to its first word and turns that
 * into a path. A folder that fails at one of these steps is passed over, and an empty string means
 * none was left.
 */
#include "integrations/model/access_application.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

namespace kelm {

namespace {

const QString kAccessDesktopFile = QStringLiteral("app.corvanta.desktop.desktop");

// The Exec value of the [Desktop Entry] group, or empty.
QString accessExecValue(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream stream(&file);
    // Exec lines in other groups, such as "[Desktop Action new]", are passed over.
    bool inEntry = false;
    while (!stream.atEnd()) {
        const QString line = stream.readLine().trimmed();
        if (line.startsWith(u'[')) {
            inEntry = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (inEntry && line.startsWith(QStringLiteral("Exec"))) {
            const qsizetype equals = line.indexOf(u'=');
            // "Exec = /opt/a %U" has its equals sign at 5 and gives "/opt/a %U"; "Execute=x"
            // passes the prefix test but fails here.
            if (equals > 0 && line.left(equals).trimmed() == QStringLiteral("Exec"))
                return line.mid(equals + 1).trimmed();
        }
    }
    return {};
}

} // namespace

QString desktopExecProgram(const QString &exec) {
    QString program;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == u'\\' && i + 1 < exec.size()) {
                // Inside quotes a backslash is dropped and the character after it kept, even a
                // quote. Outside quotes a backslash is an ordinary character.
                program.append(exec[++i]);
            } else if (c == u'"') {
                quoted = false;
            } else {
                program.append(c);
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c.isSpace()) {
            // Leading spaces are skipped; the first space after the program ends it, so "/opt/My
            // App/run" in quotes followed by %U gives /opt/My App/run.
            if (!program.isEmpty())
                break;
        } else {
            program.append(c);
        }
    }
    return program;
}

QString accessInstalledPath(const QStringList &applicationFolders) {
    for (const QString &folder : applicationFolders) {
        const QString entry = QDir(folder).filePath(kAccessDesktopFile);
        if (!QFileInfo::exists(entry))
            continue;
        const QString program = desktopExecProgram(accessExecValue(entry));
        if (program.isEmpty())
            continue;
        if (QFileInfo(program).isAbsolute())
            return program;
        // A bare name is searched for in PATH.
        const QString found = QStandardPaths::findExecutable(program);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

QString accessInstalledPath() {
    return accessInstalledPath(QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation));
}

} // namespace kelm
