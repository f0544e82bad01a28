#include "ui/focus/scroll_focus.h"

#include "ui/application/application_filter.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPointer>

namespace kelm::ui {

namespace {

class FocusInView : public QObject {
public:
    using QObject::QObject;

protected:
    KELM_SEES_EVERY_OBJECT bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::FocusIn || !watched->isWidgetType())
            return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // A click lands on a control that shows already; coming back to the window or from a menu, the
        // focus returns where the person left it, and the view stays where they scrolled it.
        if (reason == Qt::MouseFocusReason || reason == Qt::ActiveWindowFocusReason ||
            reason == Qt::PopupFocusReason)
            return false;
        auto *control = static_cast<QWidget *>(watched);
        // Innermost first, so that an area inside another is scrolled before the outer one shows it.
        for (QWidget *at = control->parentWidget(); at && !at->isWindow(); at = at->parentWidget()) {
            auto *area = qobject_cast<QScrollArea *>(at);
            if (area && area->widget() && area->widget()->isAncestorOf(control))
                area->ensureWidgetVisible(control);
        }
        return false;
    }
};

} // namespace

void keepFocusInView() {
    installApplicationFilter<FocusInView>();
}

} // namespace kelm::ui
