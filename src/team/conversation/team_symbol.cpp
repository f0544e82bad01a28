/*
 * Gives an icon for a symbol name in a chosen colour. teamSymbol() takes the bundled drawing when
 * there is one and otherwise has draw() paint the symbol by hand with a few strokes. A name that
 * neither knows comes out as a plain circle, so the caller gets a drawn icon in any case.
 */
#include "team/conversation/team_symbol.h"

#include "platform/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kelm {

namespace {

// A circle outline (or disc) with an optional mark inside, in `colour`, at 2x for sharp edges.
QPixmap draw(const QString &symbol, const QColor &colour) {
    // The shapes below are placed on a grid of 32 by 32 real pixels, with the centre at 16, 16.
    constexpr int size = 32;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    // The inset of 3 leaves room for the pen: half of its 2.6 width lies outside the ring, so the
    // stroke reaches out to 1.7 and is not cut off at the edge.
    const QRectF ring(3, 3, size - 6, size - 6);
    const QPointF centre = ring.center();
    if (symbol == QLatin1String("circle")) {
        painter.drawEllipse(ring);
    } else if (symbol == QLatin1String("largecircle.fill.circle")) {
        painter.drawEllipse(ring);
        painter.setBrush(colour);
        painter.drawEllipse(centre, 7, 7);
    } else if (symbol == QLatin1String("checkmark.circle.fill")) {
        painter.setBrush(colour);
        painter.drawEllipse(ring);
        // The tick is white because the disc beneath it is already filled with the symbol's
        // colour.
        painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF{{10, 16.5}, {14.5, 21}, {22.5, 11.5}});
    } else if (symbol == QLatin1String("exclamationmark.circle")) {
        painter.drawEllipse(ring);
        painter.drawLine(QPointF(16, 9), QPointF(16, 18));
        // With a round cap a single point comes out as a dot as wide as the pen.
        painter.drawPoint(QPointF(16, 23));
    } else if (symbol == QLatin1String("stop.circle")) {
        painter.drawEllipse(ring);
        painter.setBrush(colour);
        painter.drawRect(QRectF(11.5, 11.5, 9, 9));
    } else if (symbol == QLatin1String("minus.circle")) {
        painter.drawEllipse(ring);
        painter.drawLine(QPointF(10, 16), QPointF(22, 16));
    } else if (symbol == QLatin1String("stop.fill")) {
        painter.setBrush(colour);
        painter.drawRoundedRect(QRectF(7, 7, 18, 18), 3, 3);
    } else if (symbol == QLatin1String("arrow.down")) {
        painter.drawLine(QPointF(16, 5), QPointF(16, 26));
        painter.drawPolyline(QPolygonF{{8, 18}, {16, 26}, {24, 18}});
    } else if (symbol == QLatin1String("terminal")) {
        painter.drawRoundedRect(QRectF(3, 5, 26, 22), 4, 4);
        painter.drawPolyline(QPolygonF{{9, 12}, {13, 16}, {9, 20}});
        painter.drawLine(QPointF(16, 21), QPointF(22, 21));
    } else if (symbol == QLatin1String("doc.text")) {
        painter.drawRoundedRect(QRectF(7, 3, 18, 26), 3, 3);
        for (qreal y : {11.0, 16.0, 21.0})
            painter.drawLine(QPointF(11, y), QPointF(21, y));
    } else if (symbol.startsWith(QLatin1String("bubble"))) {
        // Any name that begins with "bubble" gets this one outline with a tail at the lower left.
        QPainterPath path;
        path.addRoundedRect(QRectF(3, 5, 26, 17), 6, 6);
        painter.drawPath(path);
        painter.drawPolyline(QPolygonF{{9, 22}, {8, 28}, {15, 22}});
    } else if (symbol == QLatin1String("hand.raised")) {
        painter.drawRoundedRect(QRectF(8, 12, 16, 17), 6, 6);
        for (qreal x : {10.0, 14.0, 18.0, 22.0})
            painter.drawLine(QPointF(x, 13), QPointF(x, 5));
    } else {
        painter.drawEllipse(ring);
    }
    // Painting has to end before the pixmap is changed and handed on.
    painter.end();
    // Set after painting, so the coordinates above stay real pixels; the 32 pixels then show as 16
    // logical ones.
    pixmap.setDevicePixelRatio(2);
    return pixmap;
}

} // namespace

QIcon teamSymbol(const QString &symbol, const QColor &colour) {
    if (Icons::hasBundled(symbol))
        return Icons::tinted(symbol, colour);
    return QIcon(draw(symbol, colour));
}

} // namespace kelm
