/*
 * Retires a widget in three steps, the deletion last; null is ignored.
 */
#include "ui/sheets/discard_widget.h"

#include <QWidget>

namespace kelm::ui {

void discard(QWidget *widget) {
    if (!widget)
        return;
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

} // namespace kelm::ui
