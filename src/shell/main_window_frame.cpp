#include "shell/main_window_frame.h"

#include "platform/defaults.h"
#include "shell/main_window.h"
#include "ui/sheets/sheet_size.h"
#include "ui/sheets/window_on_screen.h"

#include <QEvent>
#include <QJsonObject>
#include <QScreen>
#include <QWidget>

namespace kelm {

namespace {

const QString frameKey = QStringLiteral("mainWindow.size");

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
        if (watched == m_window && event->type() == QEvent::Resize && m_window->isVisible() &&
            !ui::fittingToScreen(*m_window) &&
            !(m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))) {
            const QSize size = m_window->size();
            if (savedSize(*m_defaults) != size)
                m_defaults->setValue(frameKey, QJsonObject{{QStringLiteral("width"), size.width()},
                                                           {QStringLiteral("height"), size.height()}});
        }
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
    ui::fitToScreenOnceFramed(window);
    new FrameKeeper(window, defaults);
}

} // namespace kelm
