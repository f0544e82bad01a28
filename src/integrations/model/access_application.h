// Where Corvanta Access is installed: the program that its desktop entry starts.
#pragma once

#include <QString>
#include <QStringList>

namespace kelm {

// The program named by the Exec line of "app.corvanta.desktop.desktop" in the desktop's application
// folders, or the folder of the running bundle when there is none. Looked up anew at each call.
QString accessInstalledPath();
// The same over the given application folders, with `fallback` when none has the entry.
QString accessInstalledPath(const QStringList &applicationFolders, const QString &fallback);

// The program of a desktop entry's Exec value: its first word, quotes removed; empty when none.
QString desktopExecProgram(const QString &exec);

} // namespace kelm
