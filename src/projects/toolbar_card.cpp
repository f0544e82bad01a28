/*
 * Pads a widget and paints a translucent rounded panel behind it, in palette colours read at each
 * paint.
 */
#include "projects/toolbar_card.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace kelm {

ToolbarCard::ToolbarCard(QWidget *content, QWidget *parent)
    : QFrame(parent)
    , m_content(content) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 7, 10, 7);
    layout->addWidget(content);
}

void ToolbarCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1 px outline whole: at width 100 it runs from 0.5 to 99.5 and
    // covers pixels 0 and 99.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(frame, 12, 12);
    QColor fill = palette().color(QPalette::Base);
    fill.setAlphaF(0.7f);
    painter.fillPath(path, fill);
    QColor stroke = palette().color(QPalette::WindowText);
    stroke.setAlphaF(0.08f);
    painter.setPen(QPen(stroke, 1));
    painter.drawPath(path);
}

} // namespace kelm
