// What a link clicked in agent text does outside the view that shows it, and how its diagrams are drawn.
// Hosts pass their own conversation opener; files and web links go to the desktop unless a test passes
// fakes.
#pragma once

#include <QUrl>

#include <functional>

class QClipboard;
class QWidget;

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
    // "mermaid" code blocks: draws one, and draws it again for new source. The diagram renderer lives
    // above the shared widgets, so its hosts pass it; without it a diagram shows as its source.
    std::function<QWidget *(const QString &source, QWidget *parent)> drawDiagram;
    std::function<void(QWidget *diagram, const QString &source)> redrawDiagram;

    // The desktop for everything, a kelm link included (the application's own handler receives it).
    static TeamLinkActions desktop();
};

} // namespace kelm
