/*
 * Elides, lays out and draws single-line texts, keeping each layout so that a repeated paint only
 * has to draw it. drawLeft() builds a key from the text, the font, the rect's size and the device,
 * looks in the newer map, then in the older one, and calls prepare() only when both miss. What
 * prepare() returns is relative to the rect, so one entry serves rows at different places.
 * Painters and fonts it does not handle go straight to drawText.
 */
#include "outline/views/shaped_text_cache.h"

#include "ui/text/elided_label.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>

namespace kelm {

namespace {

constexpr int alignment = Qt::AlignLeft | Qt::AlignVCenter;

// Characters drawText turns into line breaks or reads as length variants: such a text is handed to it.
bool breaksLines(const QString &text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n' || u == 0x9c || u == QChar::LineSeparator || u == QChar::ParagraphSeparator)
            return true;
    }
    return false;
}

} // namespace

// Defined here, where QTextLayout is a complete type: the maps destroy it through unique_ptr, and
// the header only declares it.
ShapedTextCache::ShapedTextCache() = default;
ShapedTextCache::~ShapedTextCache() = default;

void ShapedTextCache::clear() {
    m_newer.clear();
    m_older.clear();
}

ShapedTextCache::Prepared ShapedTextCache::prepare(QPainter *painter, const QRect &rect, const QString &text,
                                                   bool elide) const {
    Prepared result;
    result.shown = elide ? ui::ElidedLabel::elided(text, painter->fontMetrics(), rect.width()) : text;
    if (result.shown.isEmpty() || breaksLines(result.shown))
        return result;

    // The line drawText lays out: its carriage returns and tabs are spaces, its width unbounded.
    QString line = result.shown;
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\t'), QLatin1Char(' '));
    auto layout = std::make_unique<QTextLayout>(line, painter->font());
    layout->setCacheEnabled(true);
    QTextOption option;
    option.setTextDirection(painter->layoutDirection());
    option.setAlignment(Qt::AlignLeft);
    layout->setTextOption(option);
    layout->beginLayout();
    QTextLine first = layout->createLine();
    if (first.isValid()) {
        first.setLineWidth(0x01000000);
        first.setPosition(QPointF(0, 0));
    }
    // A valid second line means the text broke after all; the layout then stays null and
    // drawLeft() hands the text to drawText.
    const bool oneLine = first.isValid() && !layout->createLine().isValid();
    layout->endLayout();
    if (!oneLine)
        return result;

    // drawText's own vertical placement, with its rounding, and its clip where the line reaches out.
    const QRectF bounds = painter->boundingRect(QRectF(rect), alignment, result.shown);
    // Kept relative because the key holds no position: with bounds starting at 42 in a rect
    // starting at 40, top is 2, and a row at 100 draws its line at 102.
    result.top = bounds.top() - rect.top();
    result.clip = !QRectF(rect).contains(
        QRectF(rect.left(), rect.top() + result.top, first.naturalTextWidth(), bounds.height()));
    result.layout = std::move(layout);
    return result;
}

void ShapedTextCache::drawLeft(QPainter *painter, const QRect &rect, const QString &text, bool elide) {
    // Right-to-left painting aligns to the other edge, and a scaled or turned painter rounds the line's
    // place otherwise; neither happens in rows, so such paints are not kept.
    const QPaintDevice *device = painter->device();
    const QFont &font = painter->font();
    if (!device || painter->layoutDirection() == Qt::RightToLeft ||
        painter->worldTransform().type() > QTransform::TxTranslate || font.underline() || font.overline() ||
        font.strikeOut()) {
        painter->drawText(rect, alignment,
                          elide ? ui::ElidedLabel::elided(text, painter->fontMetrics(), rect.width()) : text);
        return;
    }

    // Position and pen are left out of the key: the line is placed from the rect and drawn with
    // the painter's current pen, so neither needs an entry of its own.
    Key key{text,
            font,
            rect.size(),
            device->logicalDpiY(),
            device->devicePixelRatioF(),
            painter->layoutDirection(),
            elide};
    auto found = m_newer.find(key);
    if (found == m_newer.end()) {
        auto older = m_older.find(key);
        Prepared prepared =
            older != m_older.end() ? std::move(older->second) : prepare(painter, rect, text, elide);
        // Erased before the turnover below, which replaces m_older and would leave this iterator
        // dangling.
        if (older != m_older.end())
            m_older.erase(older);
        // With 256 entries here, the next text moves them all into the older map, dropping what
        // that held, so at most 512 are kept.
        if (m_newer.size() >= generationSize) {
            m_older = std::move(m_newer);
            m_newer.clear();
        }
        found = m_newer.emplace(std::move(key), std::move(prepared)).first;
    }

    const Prepared &prepared = found->second;
    // The elided text is kept even without a layout, so this path does not elide again.
    if (!prepared.layout) {
        if (!prepared.shown.isEmpty())
            painter->drawText(rect, alignment, prepared.shown);
        return;
    }
    const QPointF origin(rect.left(), rect.top() + prepared.top);
    const QTextLine line = prepared.layout->lineAt(0);
    if (prepared.clip) {
        painter->save();
        painter->setClipRect(QRectF(rect), Qt::IntersectClip);
        line.draw(painter, origin);
        painter->restore();
    } else {
        line.draw(painter, origin);
    }
}

} // namespace kelm
