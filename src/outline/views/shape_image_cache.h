// Antialiased shapes that rows draw again and again at one size and colour (the selection band):
// rasterising their curves for every row of every paint costs more than the rest of the row. Each is
// drawn once into an image and copied after, only under a whole-pixel translation; any other transform
// draws the shape directly. A filled shape copied this way gives exactly the pixels of drawing it in
// place; a translucent hairline does not (its coverage rounds twice), so such strokes stay uncached.
//
// Over a known opaque ground (a view's plain background fill) a shape can instead be kept composed
// with it: the copy is then opaque, a plain copy of pixels rather than a blend, and gives the same
// pixels as drawing the shape onto that ground.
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
#include <optional>

namespace kelm {

class ShapeImageCache {
public:
    // Draws what `draw` paints inside `rect` (in the painter's coordinates, unclipped but never beyond
    // `rect`); `kind` and `colours` name everything else the drawing depends on.
    void paint(QPainter *painter, const QRect &rect, int kind, QRgb first, QRgb second,
               const std::function<void(QPainter &)> &draw) {
        paintOver(painter, rect, kind, first, second, std::nullopt, draw);
    }

    // As paint(), where everything under `rect` is known to be `ground` (opaque).
    void paintOnGround(QPainter *painter, const QRect &rect, int kind, QRgb first, QRgb second, QRgb ground,
                       const std::function<void(QPainter &)> &draw) {
        const bool plain = qAlpha(ground) == 255 && painter->opacity() == 1.0 &&
                           painter->compositionMode() == QPainter::CompositionMode_SourceOver;
        paintOver(painter, rect, kind, first, second, plain ? std::optional(ground) : std::nullopt, draw);
    }

private:
    void paintOver(QPainter *painter, const QRect &rect, int kind, QRgb first, QRgb second,
                   std::optional<QRgb> ground, const std::function<void(QPainter &)> &draw) {
        const QTransform device = painter->deviceTransform();
        const bool wholePixels = device.type() <= QTransform::TxTranslate &&
                                 device.dx() == std::floor(device.dx()) &&
                                 device.dy() == std::floor(device.dy());
        if (!wholePixels || rect.isEmpty()) {
            draw(*painter);
            return;
        }
        const Key key{kind, rect.size(), first, second, ground.value_or(0), ground.has_value()};
        auto found = m_images.constFind(key);
        if (found == m_images.cend()) {
            if (m_images.size() >= maxImages)
                m_images.clear();
            QImage image(rect.size(), ground ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
            image.fill(ground ? QColor::fromRgba(*ground) : QColor(Qt::transparent));
            // Text sized in points comes out at the size it has on the painter's own device.
            if (const QPaintDevice *target = painter->device()) {
                image.setDotsPerMeterX(qRound(target->logicalDpiX() / 0.0254));
                image.setDotsPerMeterY(qRound(target->logicalDpiY() / 0.0254));
            }
            QPainter into(&image);
            into.setRenderHints(painter->renderHints());
            into.translate(-rect.topLeft());
            draw(into);
            into.end();
            found = m_images.insert(key, image);
        }
        painter->drawImage(rect.topLeft(), *found);
    }

    static constexpr qsizetype maxImages = 64;

    struct Key {
        int kind;
        QSize size;
        QRgb first, second, ground;
        bool onGround;
        bool operator==(const Key &other) const {
            return kind == other.kind && size == other.size && first == other.first &&
                   second == other.second && ground == other.ground && onGround == other.onGround;
        }
    };
    friend size_t qHash(const Key &key, size_t seed = 0) {
        return qHashMulti(seed, key.kind, key.size.width(), key.size.height(), key.first, key.second,
                          key.ground, key.onGround);
    }

    QHash<Key, QImage> m_images;
};

} // namespace kelm
