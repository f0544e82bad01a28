#include "outline/views/shape_image_cache.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

using namespace kelm;

namespace {

// A translucent rounded band, and a text button's antialiased hairline frame at half-pixel offsets: the
// shapes the outline rows copy from the cache.
void drawBand(QPainter &into, const QRect &rect) {
    QPainterPath band;
    band.addRoundedRect(QRectF(rect), 5, 5);
    into.fillPath(band, QColor(10, 132, 255, 23));
}

void drawFrame(QPainter &into, const QRect &rect) {
    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect).adjusted(0.5, 2.5, -0.5, -2.5), 5, 5);
    into.setPen(QPen(QColor(60, 60, 67, 76), 1));
    into.setBrush(Qt::NoBrush);
    into.drawPath(frame);
}

// A text button: its outline and its title.
void drawButton(QPainter &into, const QRect &rect) {
    drawFrame(into, rect);
    QFont font = QApplication::font();
    font.setPointSizeF(11);
    into.setFont(font);
    into.setPen(QColor(60, 60, 67, 153));
    into.drawText(rect, Qt::AlignCenter, QStringLiteral("Mark as task"));
}

QImage canvas(QImage::Format format, QColor ground) {
    QImage image(QSize(240, 60), format);
    image.fill(ground);
    return image;
}

int differingPixels(const QImage &a, const QImage &b) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    }
    return count;
}

} // namespace

// Copies from the cache, drawn twice so the second comes from the cache, give the pixels of drawing the
// shape in place: over a transparent ground or composed with a known one, on the backing store's formats.
TEST(ShapeImageCacheTest, CopiesGiveThePixelsOfDrawingInPlace) {
    struct Case {
        const char *name;
        void (*draw)(QPainter &, const QRect &);
        bool onGround;
        QImage::Format format;
    };
    const Case cases[] = {
        {"band, translucent copy", drawBand, false, QImage::Format_ARGB32_Premultiplied},
        {"band on its ground", drawBand, true, QImage::Format_ARGB32_Premultiplied},
        {"band on its ground, RGB32", drawBand, true, QImage::Format_RGB32},
        {"frame on its ground", drawFrame, true, QImage::Format_RGB32},
        {"button on its ground", drawButton, true, QImage::Format_RGB32},
        {"button on its ground, premultiplied", drawButton, true, QImage::Format_ARGB32_Premultiplied},
    };
    const QColor ground(255, 255, 255);
    const QRect rect(13, 7, 200, 28);
    for (const Case &c : cases) {
        QImage expected = canvas(c.format, ground);
        {
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::Antialiasing);
            c.draw(painter, rect);
        }
        ShapeImageCache cache;
        for (int round = 0; round < 2; ++round) {
            QImage actual = canvas(c.format, ground);
            QPainter painter(&actual);
            painter.setRenderHint(QPainter::Antialiasing);
            const auto draw = [&](QPainter &into) { c.draw(into, rect); };
            if (c.onGround)
                cache.paintOnGround(&painter, rect, 0, 1, 0, ground.rgba(), draw);
            else
                cache.paint(&painter, rect, 0, 1, 0, draw);
            painter.end();
            EXPECT_EQ(differingPixels(actual, expected), 0) << c.name << ", round " << round;
        }
    }
}

// A translucent ground or a fractional translation can't be copied: the shape is drawn in place.
TEST(ShapeImageCacheTest, DrawsInPlaceWhereACopyWouldDiffer) {
    const QRect rect(13, 7, 200, 28);
    int drawn = 0;
    ShapeImageCache cache;
    QImage image = canvas(QImage::Format_ARGB32_Premultiplied, QColor(255, 255, 255));
    QPainter painter(&image);
    painter.translate(0.5, 0);
    for (int round = 0; round < 2; ++round)
        cache.paintOnGround(&painter, rect, 0, 1, 0, qRgb(255, 255, 255), [&](QPainter &) { ++drawn; });
    EXPECT_EQ(drawn, 2);
}
