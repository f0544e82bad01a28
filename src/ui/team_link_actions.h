// What a link clicked in agent text does outside the view that shows it. Hosts pass their own
// conversation opener; files and web links go to the desktop unless a test passes fakes.
#pragma once

#include <QUrl>

#include <functional>

class QClipboard;

namespace kelm {

struct TeamLinkActions {
    // "kelm:" links: the application's conversation and entry opener.
    std::function<void(const QUrl &)> openSession;
    // Whether the desktop opened the file.
    std::function<bool(const QUrl &)> openFile;
    std::function<void(const QUrl &)> revealFile;
    // Web and mail links.
    std::function<void(const QUrl &)> openExternal;
    // Target of the code copy buttons; the application clipboard when null.
    QClipboard *clipboard = nullptr;

    // The desktop for everything, a kelm link included (the application's own handler receives it).
    static TeamLinkActions desktop();
    // Selects the file in the file manager (org.freedesktop.FileManager1 ShowItems), or opens its
    // folder when no file manager answers.
    static void revealInFileManager(const QUrl &file);
};

} // namespace kelm
