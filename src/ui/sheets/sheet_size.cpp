/*
 * Caps a sheet, width and height separately, at the smaller of kSmallestWindow and the screen's
 * available area less a window frame. windowFrame() and screenOf() feed roomOnScreen(),
 * sheetRoom() applies the cap, and both setters use it before calling fitToScreenOnceFramed().
 */
#include "ui/sheets/sheet_size.h"

#include "ui/sheets/window_on_screen.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace kelm::ui {

namespace {

// Null margins mean not known yet: there is no native handle before the window is created.
QMargins ownFrame(const QWidget &window) {
    const QWindow *handle = window.windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

QScreen *screenOf(const QWidget &window) {
    if (const QWidget *parent = window.parentWidget())
        return parent->window()->screen();
    return window.screen();
}

} // namespace

QMargins windowFrame(const QWidget &window) {
    // A window not yet shown has no frame of its own: it will have the one the application's other windows
    // have.
    if (const QMargins own = ownFrame(window); !own.isNull())
        return own;
    if (const QWidget *parent = window.parentWidget())
        if (const QMargins over = ownFrame(*parent->window()); !over.isNull())
            return over;
    // Frameless windows report null margins too, so they are passed over.
    for (const QWidget *top : QApplication::topLevelWidgets())
        if (const QMargins other = ownFrame(*top); !other.isNull())
            return other;
    return {};
}

QSize roomOnScreen(const QWidget &window) {
    const QScreen *screen = screenOf(window);
    // With no screen the room is Qt's largest widget size, leaving kSmallestWindow to decide.
    if (!screen)
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // A 1280x700 area with a frame 30 high on top leaves 1280x670.
    return screen->availableGeometry().size().shrunkBy(windowFrame(window));
}

QSize sheetRoom(const QWidget &sheet) {
    return kSmallestWindow.boundedTo(roomOnScreen(sheet));
}

void holdToSmallestWindow(QWidget &sheet) {
    // Bounding the present maximum keeps a tighter one set earlier.
    sheet.setMaximumSize(sheet.maximumSize().boundedTo(sheetRoom(sheet)));
    fitToScreenOnceFramed(sheet);
}

void setSheetSize(QWidget &sheet, QSize size) {
    sheet.setFixedSize(size.boundedTo(sheetRoom(sheet)));
    fitToScreenOnceFramed(sheet);
}

} // namespace kelm::ui
