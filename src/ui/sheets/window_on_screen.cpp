#include "ui/sheets/window_on_screen.h"

#include "ui/sheets/sheet_size.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace kelm::ui {

namespace {

constexpr const char *kFitting = "kelmFittingToScreen";

// Brings `window` within the free area of its screen with its frame around it, now that the frame is
// known; returns whether it was known.
bool fitFramedWindow(QWidget &window) {
    const QWindow *handle = window.windowHandle();
    const QScreen *screen = window.screen();
    if (!handle || !screen || handle->frameMargins().isNull())
        return false;
    if (window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return true;
    window.setProperty(kFitting, true);
    const QSize room = roomOnScreen(window);
    if (window.width() > room.width() || window.height() > room.height()) {
        window.setMinimumSize(window.minimumSize().boundedTo(room));
        // A window held to a size is held to the room; one free to grow stays free, for a larger screen.
        if (window.maximumWidth() < QWIDGETSIZE_MAX || window.maximumHeight() < QWIDGETSIZE_MAX)
            window.setMaximumSize(window.maximumSize().boundedTo(room));
        window.resize(window.size().boundedTo(room));
    }
    const QRect available = screen->availableGeometry();
    const QRect frame = window.frameGeometry();
    if (!available.contains(frame))
        window.move(std::max(available.left(), std::min(frame.x(), available.right() + 1 - frame.width())),
                    std::max(available.top(), std::min(frame.y(), available.bottom() + 1 - frame.height())));
    window.setProperty(kFitting, false);
    return true;
}

// Whether `window`, framed, stands within the free area of its screen; one maximized or not yet framed does.
bool withinScreen(const QWidget &window) {
    const QWindow *handle = window.windowHandle();
    const QScreen *screen = window.screen();
    if (!handle || !screen || handle->frameMargins().isNull() ||
        (window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        return true;
    return screen->availableGeometry().contains(window.frameGeometry());
}

class FramedFit : public QObject {
public:
    explicit FramedFit(QWidget &window)
        : QObject(&window)
        , m_window(&window) {
        setObjectName(QStringLiteral("framedFit"));
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // The frame comes with the window manager's answer to the mapping, which moves or resizes the window.
        // The show event comes before the window is mapped: the fit is tried again once it is.
        // A window fitted once is fitted again when the window manager places it past the screen after the
        // frame was known, and a sheet when it grows past it (a section opened, a kept text offered again),
        // where its buttons would be out of reach. A main window a person makes larger than the screen stays
        // so, for a larger one.
        // The window manager may also frame it without moving it: it is exposed and made active only once
        // framed.
        const QEvent::Type type = event->type();
        if (type == QEvent::Hide)
            m_fitted = false;
        else if (type == QEvent::Show) {
            m_shown.start();
            QMetaObject::invokeMethod(this, &FramedFit::fit, Qt::QueuedConnection);
            if (QWindow *handle = m_window->windowHandle(); handle && handle != m_handle) {
                m_handle = handle;
                handle->installEventFilter(this);
            }
        }
        if (watched == m_handle && type == QEvent::Expose && m_handle->isExposed())
            QMetaObject::invokeMethod(this, &FramedFit::fit, Qt::QueuedConnection);
        if (watched != m_window)
            return false;
        if (type == QEvent::WindowActivate)
            fit();
        const bool grew = type == QEvent::Resize && m_window->parentWidget();
        // A move past the screen is the window manager's placement only as the window maps; one later is
        // the person's (a window dragged partly off the screen stays where they put it).
        const bool placed = type == QEvent::Move && m_shown.isValid() && m_shown.elapsed() < kPlacementTime;
        if ((grew || placed) && m_fitted && !m_fitting && !withinScreen(*m_window))
            m_fitted = false;
        if (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize)
            fit();
        return false;
    }

public:
    void maximizeOnceFitted() {
        m_maximize = true;
        if (m_fitted && m_window->isVisible())
            maximize();
    }

private:
    void fit() {
        if (m_fitted || !m_window->isVisible())
            return;
        m_fitted = true; // the fit's own resize and move come back here
        m_fitting = true;
        m_fitted = fitFramedWindow(*m_window);
        m_fitting = false;
        if (m_fitted && m_maximize)
            maximize();
    }

    void maximize() {
        m_maximize = false;
        m_window->setWindowState(m_window->windowState() | Qt::WindowMaximized);
    }

    // How long after showing the window manager may still be placing the window, on a loaded machine.
    static constexpr qint64 kPlacementTime = 3000;

    QWidget *m_window;
    QPointer<QWindow> m_handle;
    QElapsedTimer m_shown;
    bool m_fitted = false;
    bool m_fitting = false;
    bool m_maximize = false;
};

FramedFit &framedFit(QWidget &window) {
    if (auto *fit = window.findChild<FramedFit *>(QStringLiteral("framedFit"), Qt::FindDirectChildrenOnly))
        return *fit;
    return *new FramedFit(window);
}

} // namespace

bool fittingToScreen(const QWidget &window) {
    return window.property(kFitting).toBool();
}

void fitToScreenOnceFramed(QWidget &window) {
    framedFit(window);
}

void maximizeOnceFramed(QWidget &window) {
    framedFit(window).maximizeOnceFitted();
}

} // namespace kelm::ui
