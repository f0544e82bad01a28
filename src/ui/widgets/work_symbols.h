// The small symbols of the Work views (state marks, the details and search glyphs, disclosure chevrons),
// drawn as paths so that they are sharp at any size and take any colour.
#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>

class QPainter;

namespace kelm {

class WorkSymbols {
public:
    // "circle", "play.fill", "checkmark", "nosign", "forward.end", "xmark", "exclamationmark", "clock",
    // "arrow.clockwise", "info.circle", "magnifyingglass", "xmark.circle.fill", "exclamationmark.circle",
    // "chevron.right" and "chevron.down".
    static bool has(const QString &symbol);
    // Draws the symbol centred in the largest square inside `rect`; an unknown symbol draws nothing.
    static void paint(QPainter *painter, const QRectF &rect, const QString &symbol, const QColor &colour);
    // An icon in the palette's text colour, read when it is drawn.
    static QIcon icon(const QString &symbol);
};

} // namespace kelm
