// Showing a file in the desktop's file manager.
#pragma once

#include <QUrl>

namespace kelm {

// Selects the file in the file manager (org.freedesktop.FileManager1 ShowItems), or opens its folder when
// no file manager answers. Never waits: a desktop without the service must not stall the window.
void revealInFileManager(const QUrl &file);

} // namespace kelm
