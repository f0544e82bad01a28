/*
 * Tests windows by Qt's own state: a null, hidden or minimised window does not count as shown, and
 * the scan over top-level windows needs only one that does.
 */
#include "platform/window_visibility.h"

#include <QGuiApplication>
#include <QWindow>

#include <algorithm>

namespace kelm {

bool windowShown(const QWindow *window) {
    return window && window->isVisible() && !(window->windowStates() & Qt::WindowMinimized);
}

bool anyWindowShown() {
    const QWindowList windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.cbegin(), windows.cend(), [](const QWindow *window) {
        const Qt::WindowType type = window->type();
        return type != Qt::ToolTip && type != Qt::Popup && windowShown(window);
    });
}

} // namespace kelm
