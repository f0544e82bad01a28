#include "shell/main_window_frame.h"

#include "platform/defaults.h"
#include "shell/main_window.h"
#include "ui/sheets/sheet_size.h"
#include "ui/sheets/window_on_screen.h"

#include <QEvent>
#include <QGuiApplication>
#include <QJsonObject>
#include <QScreen>
#include <QWidget>

namespace kelm {

namespace {

const QString frameKey = QStringLiteral("mainWindow.size");
const QString placeKey = QStringLiteral("mainWindow.place");
const QString maximizedKey = QStringLiteral("mainWindow.maximized");

std::optional<QSize> savedSize(const Defaults &defaults) {
    const std::optional<QJsonObject> saved = defaults.object(frameKey);
    if (!saved)
        return std::nullopt;
    const int width = saved->value(QStringLiteral("width")).toInt();
    const int height = saved->value(QStringLiteral("height")).toInt();
    if (width <= 0 || height <= 0)
        return std::nullopt;
    return QSize(width, height);
}

std::optional<QPoint> savedPlace(const Defaults &defaults) {
    const std::optional<QJsonObject> saved = defaults.object(placeKey);
    if (!saved || !saved->value(QStringLiteral("x")).isDouble() ||
        !saved->value(QStringLiteral("y")).isDouble())
        return std::nullopt;
    return QPoint(saved->value(QStringLiteral("x")).toInt(), saved->value(QStringLiteral("y")).toInt());
}

// A place on a screen there is now: a screen since removed would open the window out of sight.
bool onAScreen(QPoint place) {
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().contains(place))
            return true;
    }
    return false;
}

bool keptAsGiven(const QWidget &window) {
    return window.isVisible() && !ui::fittingToScreen(window) &&
           !(window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

class FrameKeeper : public QObject {
public:
    FrameKeeper(QWidget &window, Defaults &defaults)
        : QObject(&window)
        , m_window(&window)
        , m_defaults(&defaults) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // A size the window takes before it shows, or to fit its screen once framed, is the one it opens at,
        // not one a person gave it.
        if (watched != m_window)
            return false;
        if (event->type() == QEvent::Resize && keptAsGiven(*m_window)) {
            const QSize size = m_window->size();
            if (savedSize(*m_defaults) != size)
                m_defaults->setValue(frameKey, QJsonObject{{QStringLiteral("width"), size.width()},
                                                           {QStringLiteral("height"), size.height()}});
        }
        // Where it stands too, the window manager's first placing included: the sheets open over it, and
        // would open elsewhere after a restart were it placed anew.
        if (event->type() == QEvent::Move && keptAsGiven(*m_window)) {
            const QPoint place = m_window->pos();
            if (savedPlace(*m_defaults) != place)
                m_defaults->setValue(placeKey, QJsonObject{{QStringLiteral("x"), place.x()},
                                                           {QStringLiteral("y"), place.y()}});
        }
        if (event->type() == QEvent::WindowStateChange && m_window->isVisible() &&
            !(m_window->windowState() & Qt::WindowMinimized))
            m_defaults->setValue(maximizedKey, bool(m_window->windowState() & Qt::WindowMaximized));
        return false;
    }

private:
    QWidget *m_window;
    Defaults *m_defaults;
};

} // namespace

MainWindowFrame mainWindowFrame(std::optional<QSize> saved, QSize available) {
    const QSize minimum = MainWindow::kMinimumSize.boundedTo(available);
    return {saved.value_or(MainWindow::kDefaultSize).expandedTo(minimum).boundedTo(available), minimum};
}

void keepMainWindowFrame(QWidget &window, Defaults &defaults) {
    // The frame is the one another window of the application has, where one shows already; else the window
    // is brought within its screen once it is framed.
    const QSize room = window.screen() ? ui::roomOnScreen(window) : MainWindow::kDefaultSize;
    const MainWindowFrame frame = mainWindowFrame(savedSize(defaults), room);
    window.setMinimumSize(frame.minimum);
    window.resize(frame.size);
    if (const std::optional<QPoint> place = savedPlace(defaults); place && onAScreen(*place))
        window.move(*place);
    if (defaults.boolean(maximizedKey).value_or(false))
        ui::maximizeOnceFramed(window);
    else
        ui::fitToScreenOnceFramed(window);
    new FrameKeeper(window, defaults);
}

} // namespace kelm
