// What a link clicked in agent text does outside the view that shows it, and how its diagrams are drawn.
// "kelm:" links open in the application, never on the desktop; files and web links go to the desktop unless
// a test passes fakes.
#pragma once

#include <QUrl>

#include <functional>

class QClipboard;
class QObject;
class QWidget;

namespace kelm {

struct TeamLinkActions {
    // "kelm:" links, exactly as written (a URL type would fold the scheme's letter case, which decides
    // whether the link is valid): the application's conversation and entry opener.
    std::function<void(const QString &)> openSession;
    // Whether the desktop opened the file.
    std::function<bool(const QUrl &)> openFile;
    std::function<void(const QUrl &)> revealFile;
    // Web and mail links.
    std::function<void(const QUrl &)> openExternal;
    // Target of the code copy buttons; the application clipboard when null.
    QClipboard *clipboard = nullptr;
    // "mermaid" code blocks: draws one, and draws it again for new source. The diagram renderer lives
    // above the shared widgets, so its hosts pass it; without it a diagram shows as its source.
    std::function<QWidget *(const QString &source, QWidget *parent)> drawDiagram;
    std::function<void(QWidget *diagram, const QString &source)> redrawDiagram;

    // Application links to the opener the application set, everything else to the desktop; diagrams drawn
    // the way the application set.
    static TeamLinkActions application();

    // The application's opener of "kelm:" links, used by every view that shows links; it lasts while
    // `owner` does. Setting another replaces it.
    static void setApplicationOpener(QObject *owner, std::function<void(const QString &)> open);
    static void openInApplication(const QString &link);
    // How every view built with application() draws its diagrams, while `owner` lasts; takes the drawing
    // of `actions`.
    static void setApplicationDiagrams(QObject *owner, const TeamLinkActions &actions);
};

} // namespace kelm
