// The dialog that chooses a folder. A folder path typed into its name field is taken with Return whether
// or not it ends in "/", as it is read (a leading "~" is the home folder); the toolkit's own dialog may
// take such a path as a place to go to instead. As the dialog closes, the keyboard goes back to the control
// that opened it, in its window, so a sheet that opened it is never left with nothing focused.
#pragma once

#include <QString>

#include <functional>

class QFileDialog;
class QWidget;

namespace kelm::ui {

// Opens the dialog, window-modal over `opener`'s window, starting at `start` when it is a folder.
// `chosen` gets the folder taken, once.
QFileDialog *openFolderDialog(QWidget &opener, const QString &title, const QString &start,
                              std::function<void(const QString &folder)> chosen);

// The existing folder `typed` names, read against `base` where it is relative; empty when it names none.
QString typedFolder(const QString &typed, const QString &base);

} // namespace kelm::ui
