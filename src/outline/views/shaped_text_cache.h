// Single-line texts that rows draw on every paint: shaping a title with HarfBuzz, and shaping it again to
// elide it, costs more than the rest of a row. Each text is elided and laid out once for a font, size and
// device and kept; later paints draw the kept layout's line the way QPainter::drawText draws its own, at
// the place drawText puts it and with the same clip, so the pixels are the same.
//
// Kept texts live in two generations: a text not drawn during the last two fillings of the newer one is
// dropped, so a scrolled-through collection of thousands of rows keeps only about a screenful or two.
#pragma once

#include <QFont>
#include <QHash>
#include <QRect>
#include <QString>

#include <memory>
#include <unordered_map>

class QPainter;
class QTextLayout;

namespace kelm {

class ShapedTextCache {
public:
    ShapedTextCache();
    ~ShapedTextCache();
    ShapedTextCache(const ShapedTextCache &) = delete;
    ShapedTextCache &operator=(const ShapedTextCache &) = delete;

    // Draws as painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, shown) in the painter's font and
    // pen, where `shown` is `text` or, with `elide`, `text` elided at the right to the rect's width as the
    // painter's font metrics elide it.
    void drawLeft(QPainter *painter, const QRect &rect, const QString &text, bool elide);

    void clear();
    // How many texts are kept.
    qsizetype size() const { return qsizetype(m_newer.size() + m_older.size()); }

    // Texts the newer generation takes before it becomes the older one.
    static constexpr std::size_t generationSize = 256;

private:
    struct Key {
        QString text;
        QFont font;
        QSize size;
        int dpi = 0;
        qreal ratio = 1.0;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        bool elide = false;
        bool operator==(const Key &other) const {
            return text == other.text && size == other.size && dpi == other.dpi && ratio == other.ratio &&
                   direction == other.direction && elide == other.elide && font == other.font;
        }
    };
    struct KeyHash {
        std::size_t operator()(const Key &key) const {
            return qHashMulti(0, key.text, key.font, key.size.width(), key.size.height(), key.dpi, key.ratio,
                              int(key.direction), key.elide);
        }
    };
    struct Prepared {
        // Null where drawText is called with `shown` instead (text breaking into lines) or nothing is
        // drawn (`shown` empty).
        std::unique_ptr<QTextLayout> layout;
        QString shown;
        qreal top = 0;     // the line's top, from the rect's top
        bool clip = false; // the line reaches past the rect, which drawText then clips to
    };

    Prepared prepare(QPainter *painter, const QRect &rect, const QString &text, bool elide) const;

    std::unordered_map<Key, Prepared, KeyHash> m_newer;
    std::unordered_map<Key, Prepared, KeyHash> m_older;
};

} // namespace kelm
