// Where Corvanta Access is installed: the program that its desktop entry starts.
#pragma once

#include <QString>
#include <QStringList>

namespace kelm {

// The program named by the Exec line of "app.corvanta.desktop.desktop" in the desktop's application
// folders; empty when no folder has the entry, as no other place on this computer is known to hold
// Access. Looked up anew at each call.
QString accessInstalledPath();
// The same over the given application folders.
QString accessInstalledPath(const QStringList &applicationFolders);

// The program of a desktop entry's Exec value: its first word, quotes removed; empty when none.
QString desktopExecProgram(const QString &exec);

} // namespace kelm
