#include "ui/accessibility/popup_focus.h"

#include "ui/application/application_filter.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <utility>

namespace kelm::ui {

namespace {

constexpr std::chrono::milliseconds kWindowFromMenu{250};

// The focus a pop-up handed back, while its events wait to see whether a window opens.
struct FocusBack {
    QPointer<QWidget> widget;
    quint64 windowsShownBefore = 0;
    QList<QPair<QPointer<QObject>, int>> events; // each event's object and child
    bool checking = false;
};

FocusBack &focusBack() {
    static FocusBack back;
    return back;
}

quint64 &windowsShown() {
    static quint64 shown = 0;
    return shown;
}

// The window shown last that the window manager has not activated yet: it is about to take the keyboard.
QPointer<QWidget> &windowComing() {
    static QPointer<QWidget> coming;
    return coming;
}

bool takesKeyboardAsItShows(const QWidget &window) {
    const Qt::WindowType type = window.windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen && type != Qt::Tool &&
           !window.testAttribute(Qt::WA_ShowWithoutActivating) && !window.isActiveWindow();
}

class PopupFocusWatch : public QObject {
public:
    using QObject::QObject;

    KELM_SEES_EVERY_OBJECT bool eventFilter(QObject *watched, QEvent *event) override {
        if (!watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::FocusIn &&
            static_cast<QFocusEvent *>(event)->reason() == Qt::PopupFocusReason) {
            FocusBack &back = focusBack();
            if (!back.checking) {
                back.widget = widget;
                back.windowsShownBefore = windowsShown();
                back.events.clear();
                // Only the focus events of this handing back are held: forgotten unless one comes at once.
                QTimer::singleShot(0, qApp, [] {
                    if (!focusBack().checking)
                        focusBack() = FocusBack{};
                });
            }
        } else if (event->type() == QEvent::Show && widget->isWindow() && widget->windowType() != Qt::Popup &&
                   widget->windowType() != Qt::ToolTip) {
            ++windowsShown();
            if (takesKeyboardAsItShows(*widget)) {
                windowComing() = widget;
                // A window the window manager never activates does not hold focus events back for long.
                QTimer::singleShot(1000, widget, [widget] {
                    if (windowComing() == widget)
                        windowComing() = nullptr;
                });
            }
        } else if ((event->type() == QEvent::WindowActivate || event->type() == QEvent::Hide) &&
                   windowComing() == widget) {
            windowComing() = nullptr;
        }
        return false;
    }
};

// Whether `object` is a control of a window a modal sheet shown over it blocks: the keyboard cannot be
// there, whatever its window hands its focus widget as it is activated again.
bool underModalSheet(const QObject *object) {
    if (!object || !object->isWidgetType())
        return false;
    const QWidget *window = static_cast<const QWidget *>(object)->window();
    const QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || modal == window)
        return false;
    if (modal->windowModality() == Qt::ApplicationModal)
        return true;
    // A window-modal sheet blocks the window it was opened over.
    return modal->parentWidget() && modal->parentWidget()->window() == window;
}

void tellOrDrop(void (*send)(QAccessibleEvent *)) {
    FocusBack &back = focusBack();
    const QList<QPair<QPointer<QObject>, int>> events = std::exchange(back.events, {});
    const bool told = back.widget && QApplication::focusWidget() == back.widget &&
                      windowsShown() == back.windowsShownBefore && !underModalSheet(back.widget);
    back = FocusBack{};
    if (!told)
        return;
    for (const auto &[object, child] : events) {
        if (!object)
            continue;
        QAccessibleEvent focus(object, QAccessible::Focus);
        focus.setChild(child);
        send(&focus);
    }
}

} // namespace

void watchFocusBackFromPopups() {
    installApplicationFilter<PopupFocusWatch>();
}

bool holdFocusBackFromPopup(QAccessibleEvent *event, void (*send)(QAccessibleEvent *)) {
    if (!event || event->type() != QAccessible::Focus)
        return false;
    // Its window activated again under a sheet that opened, or while one that opened is about to take the
    // keyboard: dropped.
    if (underModalSheet(event->object()))
        return true;
    if (const QWidget *coming = windowComing(); coming && coming->isVisible() && event->object() &&
                                                event->object()->isWidgetType() &&
                                                static_cast<QWidget *>(event->object())->window() != coming)
        return true;
    FocusBack &back = focusBack();
    if (!back.widget)
        return false;
    // The control itself, or a part of it told with it (an item view's current row).
    QObject *object = event->object();
    if (object != back.widget)
        return false;
    back.events.append({object, event->child()});
    if (!back.checking) {
        back.checking = true;
        // Long enough for the window a menu's command opens to show, on a busy machine too: the command may
        // build it a few turns after the menu closed.
        QTimer::singleShot(kWindowFromMenu, qApp, [send] { tellOrDrop(send); });
    }
    return true;
}

} // namespace kelm::ui
