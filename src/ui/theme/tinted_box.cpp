/*
 * Paints a translucent rounded rectangle without an outline over the widget's whole area,
 * replacing any alpha the colour came with.
 */
#include "ui/theme/tinted_box.h"

#include <QPainter>
#include <QWidget>

namespace kelm::ui {

void paintTintedBox(QWidget &widget, QColor colour, qreal alpha, qreal radius) {
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    colour.setAlphaF(float(alpha));
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(widget.rect()), radius, radius);
}

} // namespace kelm::ui
