// Antialiased shapes that rows draw again and again at one size and colour (the selection band, the
// frame of a text button): rasterising their curves for every row of every paint costs more than the
// rest of the row. Each is drawn once into an image and copied after. A shape drawn alone onto a clear
// image and copied at whole device pixels gives exactly the pixels of drawing it in place (one source-
// over of the same premultiplied colour), so the copy is used only under a whole-pixel translation;
// any other transform draws the shape directly.
#pragma once

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <QTransform>

#include <cmath>
#include <functional>

namespace kelm {

class ShapeImageCache {
public:
    // Draws what `draw` paints inside `rect` (in the painter's coordinates, unclipped but never beyond
    // `rect`); `kind` and `colours` name everything else the drawing depends on.
    void paint(QPainter *painter, const QRect &rect, int kind, QRgb first, QRgb second,
               const std::function<void(QPainter &)> &draw) {
        const QTransform device = painter->deviceTransform();
        const bool wholePixels = device.type() <= QTransform::TxTranslate &&
                                 device.dx() == std::floor(device.dx()) &&
                                 device.dy() == std::floor(device.dy());
        if (!wholePixels || rect.isEmpty()) {
            draw(*painter);
            return;
        }
        const Key key{kind, rect.size(), first, second};
        auto found = m_images.constFind(key);
        if (found == m_images.cend()) {
            if (m_images.size() >= maxImages)
                m_images.clear();
            QImage image(rect.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter into(&image);
            into.setRenderHints(painter->renderHints());
            into.translate(-rect.topLeft());
            draw(into);
            into.end();
            found = m_images.insert(key, image);
        }
        painter->drawImage(rect.topLeft(), *found);
    }

private:
    static constexpr qsizetype maxImages = 64;

    struct Key {
        int kind;
        QSize size;
        QRgb first, second;
        bool operator==(const Key &other) const {
            return kind == other.kind && size == other.size && first == other.first && second == other.second;
        }
    };
    friend size_t qHash(const Key &key, size_t seed = 0) {
        return qHashMulti(seed, key.kind, key.size.width(), key.size.height(), key.first, key.second);
    }

    QHash<Key, QImage> m_images;
};

} // namespace kelm
