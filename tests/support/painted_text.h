// What a widget and its children paint as text, read from the painter's own calls: whatever draws the text
// (a style, a delegate, a paintEvent of our own, a text layout), it reaches the paint engine as text items.
// Items drawn side by side on one baseline are read as one line, so a mnemonic's underlined letter, drawn
// as an item of its own, is read with the word it belongs to.
#pragma once

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QStringList>
#include <QTextItem>
#include <QTransform>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kelm::test {

class TextRecordingEngine : public QPaintEngine {
public:
    struct Item {
        QPointF at;
        qreal width;
        QString text;
    };

    TextRecordingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    void updateState(const QPaintEngineState &state) override {
        if (state.state() & QPaintEngine::DirtyTransform)
            m_transform = state.transform();
    }
    void drawTextItem(const QPointF &at, const QTextItem &item) override {
        const QPointF mapped = m_transform.map(at);
        m_items.append({mapped, item.width() * std::abs(m_transform.m11()), item.text()});
    }
    // Everything else is drawn nowhere.
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override {}
    void drawPath(const QPainterPath &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
    void drawLines(const QLineF *, int) override {}
    void drawLines(const QLine *, int) override {}
    void drawRects(const QRectF *, int) override {}
    void drawRects(const QRect *, int) override {}
    void drawEllipse(const QRectF &) override {}
    void drawPoints(const QPointF *, int) override {}

    // The items read as lines: by baseline, then from the left; an item that starts where the one before
    // it ends continues its line.
    QStringList lines() const {
        QList<Item> items = m_items;
        std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
            if (std::abs(a.at.y() - b.at.y()) > 0.5)
                return a.at.y() < b.at.y();
            return a.at.x() < b.at.x();
        });
        QStringList lines;
        const Item *previous = nullptr;
        for (const Item &item : items) {
            const bool continues = previous && std::abs(previous->at.y() - item.at.y()) <= 0.5 &&
                                   std::abs(previous->at.x() + previous->width - item.at.x()) < 1.5;
            if (continues)
                lines.last().append(item.text);
            else
                lines.append(item.text);
            previous = &item;
        }
        return lines;
    }

private:
    QTransform m_transform;
    QList<Item> m_items;
};

class TextRecordingDevice : public QPaintDevice {
public:
    explicit TextRecordingDevice(const QSize &size)
        : m_size(size) {}
    ~TextRecordingDevice() override = default;

    QPaintEngine *paintEngine() const override { return &m_engine; }
    const TextRecordingEngine &engine() const { return m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    QSize m_size;
    mutable TextRecordingEngine m_engine;
};

// The lines of text `widget` and its shown children paint.
inline QStringList paintedLines(QWidget &widget) {
    TextRecordingDevice device(widget.size().expandedTo(QSize(1, 1)));
    widget.render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    return device.engine().lines();
}

} // namespace kelm::test
