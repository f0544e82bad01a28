#include "ui/focus/opening_focus.h"

#include "ui/application/application_filter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace kelm::ui {

namespace {

bool takesTab(const QWidget *widget, const QWidget *window) {
    return widget->window() == window && (widget->focusPolicy() & Qt::TabFocus) &&
           widget->isVisibleTo(window) && widget->isEnabled();
}

// Sheets, dialogs and windows of their own; not the main window, which keeps the keyboard where the person
// left it, nor pop-ups, tool tips and menus, which hand it on in their own way.
bool opensOnAControl(const QWidget *window) {
    const Qt::WindowType type = window->windowType();
    return (type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet) &&
           !qobject_cast<const QMainWindow *>(window);
}

// The control each window opened on, until the keyboard goes elsewhere in it.
const char *const openedOnProperty = "kelmOpenedOn";

class OpeningFocusRule : public QObject {
public:
    explicit OpeningFocusRule(QObject *parent)
        : QObject(parent) {
        if (auto *application = qobject_cast<QApplication *>(QCoreApplication::instance())) {
            connect(application, &QApplication::focusChanged, this, [](QWidget *, QWidget *now) {
                if (!now)
                    return; // the window went inactive; it gets its focus back as it was
                QWidget *window = now->window();
                const auto opened = window->property(openedOnProperty).value<QPointer<QWidget>>();
                if (opened && opened != now)
                    window->setProperty(openedOnProperty, QVariant());
            });
        }
    }

protected:
    KELM_SEES_EVERY_OBJECT bool eventFilter(QObject *watched, QEvent *event) override {
        // Sent once the window's own code for showing has run, and before the window manager activates it.
        if (event->type() == QEvent::ShowToParent && watched->isWidgetType()) {
            auto *window = static_cast<QWidget *>(watched);
            if (window->isWindow() && opensOnAControl(window)) {
                // A control the window's own code chose is as little the person's choice as one chosen here.
                QWidget *control = window->focusWidget();
                if (!control && (control = openingControl(*window)))
                    control->setFocus(Qt::OtherFocusReason);
                if (control)
                    window->setProperty(openedOnProperty, QVariant::fromValue(QPointer<QWidget>(control)));
            }
        }
        return false;
    }
};

} // namespace

void keepOpeningFocus() {
    installApplicationFilter<OpeningFocusRule>();
}

bool holdsOpeningFocus(const QWidget &control) {
    const QWidget *window = control.window();
    const auto opened = window->property(openedOnProperty).value<QPointer<QWidget>>();
    return opened == &control && window->focusWidget() == &control;
}

QWidget *openingControl(QWidget &window) {
    QWidget *first = nullptr;
    for (QWidget *at = window.nextInFocusChain(); at && at != &window; at = at->nextInFocusChain()) {
        if (takesTab(at, &window)) {
            first = at;
            break;
        }
    }
    if (qobject_cast<QDialog *>(&window) && qobject_cast<QPushButton *>(first)) {
        for (QPushButton *button : window.findChildren<QPushButton *>()) {
            if (button->isDefault() && takesTab(button, &window))
                return button;
        }
    }
    return first;
}

} // namespace kelm::ui
