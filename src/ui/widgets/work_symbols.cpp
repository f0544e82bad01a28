/*
 * Builds each named symbol once, as an outline in a unit square, and scales it to wherever it is
 * drawn. shape composes lines, circles and arcs and turns strokes into filled areas, so that a
 * single fillPath in one colour paints the whole symbol. cachedShape keeps the results by name,
 * for unknown names too, and an icon's engine comes back to WorkSymbols::paint for each drawing.
 */
#include "ui/widgets/work_symbols.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPalette>
#include <QPixmap>

namespace kelm {

namespace {

// At 16 pixels this makes a line of about 1.9 pixels.
constexpr qreal kStroke = 0.12; // of the symbol's size

QPainterPath circle(QPointF centre, qreal radius) {
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

QPainterPath polyline(std::initializer_list<QPointF> points) {
    QPainterPath path;
    bool first = true;
    for (const QPointF point : points) {
        // Without the moveTo the path would start with a line from the origin. The path stays
        // open; callers that want a filled triangle close it themselves.
        if (first)
            path.moveTo(point);
        else
            path.lineTo(point);
        first = false;
    }
    return path;
}

// Returns the outline of the line, to be filled. Half the width falls on each side and round caps
// reach as far past the ends, so a circle of radius 0.38 extends to 0.44 and stays inside the unit
// square.
QPainterPath stroked(const QPainterPath &path, qreal width = kStroke) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path);
}

QPainterPath exclamation(qreal top, qreal bottom, qreal dot) {
    QPainterPath path = stroked(polyline({{0.5, top}, {0.5, bottom}}), kStroke * 1.1);
    // addPath is enough because bar and dot do not touch: with 0.6 and 0.84 the bar's cap ends at
    // 0.666 and the dot begins at 0.756. Overlapping parts would leave a hole under the path's
    // odd-even fill.
    path.addPath(circle({0.5, dot}, kStroke * 0.7));
    return path;
}

// The symbol as a filled path in the unit square.
QPainterPath shape(const QString &symbol) {
    const QPointF centre(0.5, 0.5);
    if (symbol == QLatin1String("circle"))
        return stroked(circle(centre, 0.38));
    if (symbol == QLatin1String("play.fill")) {
        QPainterPath path = polyline({{0.27, 0.15}, {0.85, 0.5}, {0.27, 0.85}});
        path.closeSubpath();
        // Adding the triangle's own outline rounds its corners and makes it 0.03 larger on each
        // side.
        return path.united(stroked(path, 0.06));
    }
    if (symbol == QLatin1String("checkmark"))
        return stroked(polyline({{0.17, 0.53}, {0.4, 0.77}, {0.84, 0.24}}));
    if (symbol == QLatin1String("nosign")) {
        QPainterPath path = stroked(circle(centre, 0.38));
        // The bar crosses the ring, so the two are united; merely added, their overlap would be
        // left unfilled.
        return path.united(stroked(polyline({{0.23, 0.77}, {0.77, 0.23}})));
    }
    if (symbol == QLatin1String("forward.end")) {
        QPainterPath path = polyline({{0.15, 0.2}, {0.65, 0.5}, {0.15, 0.8}});
        path.closeSubpath();
        path = path.united(stroked(path, 0.06));
        return path.united(stroked(polyline({{0.8, 0.2}, {0.8, 0.8}})));
    }
    if (symbol == QLatin1String("xmark"))
        return stroked(polyline({{0.22, 0.22}, {0.78, 0.78}}))
            .united(stroked(polyline({{0.78, 0.22}, {0.22, 0.78}})));
    if (symbol == QLatin1String("exclamationmark"))
        return exclamation(0.14, 0.6, 0.84);
    if (symbol == QLatin1String("clock")) {
        QPainterPath path = stroked(circle(centre, 0.4));
        return path.united(stroked(polyline({{0.5, 0.27}, {0.5, 0.5}, {0.67, 0.6}}), 0.1));
    }
    if (symbol == QLatin1String("arrow.clockwise")) {
        QPainterPath arc;
        arc.arcMoveTo(QRectF(0.12, 0.14, 0.76, 0.76), 80);
        // Angles run anticlockwise from three o'clock, so the arc starts just right of the top at
        // 80 degrees and goes clockwise by 320 to 120 degrees. That leaves a gap of 40 degrees at
        // the top, where the arrow head sits.
        arc.arcTo(QRectF(0.12, 0.14, 0.76, 0.76), 80, -320);
        QPainterPath head = polyline({{0.43, 0.04}, {0.6, 0.16}, {0.45, 0.3}});
        head.closeSubpath();
        return stroked(arc).united(head.united(stroked(head, 0.06)));
    }
    if (symbol == QLatin1String("info.circle")) {
        QPainterPath path = stroked(circle(centre, 0.42), 0.09);
        // Ring, bar and dot lie apart from each other, so they need no union.
        path.addPath(stroked(polyline({{0.5, 0.45}, {0.5, 0.72}}), 0.1));
        path.addPath(circle({0.5, 0.3}, 0.06));
        return path;
    }
    if (symbol == QLatin1String("magnifyingglass")) {
        QPainterPath path = stroked(circle({0.42, 0.42}, 0.27), 0.1);
        return path.united(stroked(polyline({{0.62, 0.62}, {0.86, 0.86}}), 0.13));
    }
    if (symbol == QLatin1String("xmark.circle.fill")) {
        const QPainterPath cross = stroked(polyline({{0.34, 0.34}, {0.66, 0.66}}), 0.1)
                                       .united(stroked(polyline({{0.66, 0.34}, {0.34, 0.66}}), 0.1));
        // The cross is cut out of the disc, so the background shows through it and one colour is
        // enough.
        return circle(centre, 0.45).subtracted(cross);
    }
    if (symbol == QLatin1String("exclamationmark.circle")) {
        QPainterPath path = stroked(circle(centre, 0.42), 0.09);
        path.addPath(exclamation(0.27, 0.55, 0.72));
        return path;
    }
    if (symbol == QLatin1String("chevron.right"))
        return stroked(polyline({{0.38, 0.2}, {0.66, 0.5}, {0.38, 0.8}}));
    if (symbol == QLatin1String("chevron.down"))
        return stroked(polyline({{0.2, 0.38}, {0.5, 0.66}, {0.8, 0.38}}));
    // An empty path marks an unknown symbol; has and paint both rely on it.
    return {};
}

// The reference points into the hash, and looking up a new symbol may move its entries, so use it
// before the next lookup. The hash has no lock, so calls must not come from several threads at
// once.
const QPainterPath &cachedShape(const QString &symbol) {
    static QHash<QString, QPainterPath> shapes;
    auto it = shapes.constFind(symbol);
    if (it == shapes.cend())
        it = shapes.insert(symbol, shape(symbol));
    return *it;
}

// Holds just the symbol's name and draws on demand, so the same icon follows a change of palette.
// The disabled mode is fainter; other modes and the on/off state look alike.
class WorkSymbolEngine : public QIconEngine {
public:
    explicit WorkSymbolEngine(QString symbol)
        : m_symbol(std::move(symbol)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override {
        QColor colour = QGuiApplication::palette().color(QPalette::WindowText);
        if (mode == QIcon::Disabled)
            colour.setAlphaF(0.4f);
        WorkSymbols::paint(painter, rect, m_symbol, colour);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        // A new pixmap's content is undefined, so it is cleared before the symbol is drawn over
        // it.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }

    // QIcon calls this when it needs its own copy of the engine, and then owns the result.
    QIconEngine *clone() const override { return new WorkSymbolEngine(m_symbol); }
    QString key() const override { return QStringLiteral("kelm-work-symbol"); }

private:
    QString m_symbol;
};

} // namespace

bool WorkSymbols::has(const QString &symbol) {
    return !cachedShape(symbol).isEmpty();
}

void WorkSymbols::paint(QPainter *painter, const QRectF &rect, const QString &symbol, const QColor &colour) {
    const QPainterPath &path = cachedShape(symbol);
    if (path.isEmpty())
        return;
    // A rect of 20 by 12 at the origin gives a side of 12 and a shift to (4, 0), so the symbol's
    // middle (0.5, 0.5) lands on (10, 6), the middle of the rect.
    const qreal side = qMin(rect.width(), rect.height());
    // The shift, scale and render hint are undone at the end, so the caller can go on painting in
    // its own coordinates.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
    painter->scale(side, side);
    painter->fillPath(path, colour);
    painter->restore();
}

QIcon WorkSymbols::icon(const QString &symbol) {
    // The QIcon takes ownership of the engine.
    return QIcon(new WorkSymbolEngine(symbol));
}

} // namespace kelm
