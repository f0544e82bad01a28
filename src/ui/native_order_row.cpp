/*
 * A sidebar row that can be clicked, dragged to a new place and dropped onto, with the effects
 * left to callbacks in its configuration. A left press arms m_tracking; then either a move of at
 * least kDragDistance starts a drag, or a release nearer than that counts as a click. As a drop
 * target the row takes only move drags that the configuration accepts. The drag events keep
 * m_marker on the edge where the item would land, and paintEvent draws it.
 */
#include "ui/native_order_row.h"

#include "platform/pasteboard_types.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace kelm {

// The base class is initialised before m_config, so the symbol and title are read before the
// configuration is moved from. The body must use m_config.
NativeOrderRow::NativeOrderRow(NativeOrderRowConfig config, const QString &tag, QWidget *parent)
    : SidebarRow(config.symbol, config.title, tag, parent)
    , m_config(std::move(config)) {
    setToolTip(toolTipFor(m_config.type));
    setAcceptDrops(true);
    menuBuilder = [this](QMenu &menu) {
        if (!m_config.menuItems)
            return;
        // Asked for on every run of the builder, so the menu shows the items as they are at that
        // moment.
        const QList<NativeRowMenuItem> items = m_config.menuItems();
        for (const NativeRowMenuItem &item : items) {
            if (item.kind == NativeRowMenuItem::Kind::Separator) {
                menu.addSeparator();
                continue;
            }
            QAction *action = menu.addAction(item.title);
            action->setEnabled(item.enabled);
            // Copied into the connection, because the item list is gone once the builder returns.
            const auto perform = item.perform;
            connect(action, &QAction::triggered, this, [perform] {
                if (perform)
                    perform();
            });
        }
    };
}

QString NativeOrderRow::toolTipFor(const QString &type) {
    if (type == projectPasteboardType)
        return QStringLiteral("Drag to reorder projects.");
    return QStringLiteral("Drag to reorder. Drop an item onto a collection to move it.");
}

void NativeOrderRow::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        m_pressPosition = event->position().toPoint();
        m_tracking = true;
    }
    SidebarRow::mousePressEvent(event);
}

void NativeOrderRow::mouseMoveEvent(QMouseEvent *event) {
    // The distance is the sum of both axes: 3 pixels across and 4 down count as 7.
    if (m_tracking && m_config.draggable && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - m_pressPosition).manhattanLength() >= kDragDistance) {
        // Disarmed before the drag starts, so a release that arrives afterwards is not taken for a
        // click.
        m_tracking = false;
        setPressed(false);
        startDrag();
        return;
    }
    SidebarRow::mouseMoveEvent(event);
}

void NativeOrderRow::mouseReleaseEvent(QMouseEvent *event) {
    // Worked out before m_tracking is cleared below.
    const bool click = m_tracking && event->button() == Qt::LeftButton &&
                       (event->position().toPoint() - m_pressPosition).manhattanLength() < kDragDistance;
    m_tracking = false;
    setPressed(false);
    if (!click)
        return;
    emit chosen();
    if (m_config.select)
        m_config.select();
}

void NativeOrderRow::startDrag() {
    auto *mime = new QMimeData;
    mime->setData(m_config.type, m_config.id.toUtf8());
    mime->setText(m_config.id);

    const QFontMetrics metrics(font());
    // Allocated in device pixels and then given the ratio, so the painting below uses logical
    // coordinates. A title 100 wide and 16 high at ratio 2 gets 232 by 48 pixels.
    QPixmap image(QSize(metrics.horizontalAdvance(title()) + 16, metrics.height() + 8) * devicePixelRatioF());
    image.setDevicePixelRatio(devicePixelRatioF());
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap goes to the drag.
        QPainter painter(&image);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRect(QPoint(8, 4), metrics.size(0, title())), Qt::AlignLeft, title());
    }

    // exec runs an event loop of its own, in which a drop may rebuild the list and delete this
    // row. The guard keeps dragFinished from being emitted on a deleted object.
    QPointer<NativeOrderRow> self(this);
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(image);
    drag->setHotSpot(QPoint(8, metrics.height() / 2 + 4));
    emit dragStarted();
    drag->exec(Qt::MoveAction);
    if (self)
        emit self->dragFinished();
}

// Without an `accepts` callback the row refuses every drop.
bool NativeOrderRow::acceptable(const QDropEvent *event) const {
    if (!(event->possibleActions() & Qt::MoveAction))
        return false;
    return m_config.accepts && m_config.accepts(event->mimeData());
}

void NativeOrderRow::dragEnterEvent(QDragEnterEvent *event) {
    if (!acceptable(event)) {
        event->ignore();
        return;
    }
    // The action is set explicitly because the proposed one may be another, such as a copy.
    event->setDropAction(Qt::MoveAction);
    event->accept();
    m_marker = dropsAfter(event->position().toPoint().y()) ? Marker::After : Marker::Before;
    update();
}

void NativeOrderRow::dragMoveEvent(QDragMoveEvent *event) {
    if (!acceptable(event)) {
        event->ignore();
        m_marker = Marker::None;
        update();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    const Marker marker = dropsAfter(event->position().toPoint().y()) ? Marker::After : Marker::Before;
    // Move events come in quick succession; the row repaints only when the pointer crosses to its
    // other half.
    if (marker != m_marker) {
        m_marker = marker;
        update();
    }
}

void NativeOrderRow::dragLeaveEvent(QDragLeaveEvent *event) {
    m_marker = Marker::None;
    update();
    SidebarRow::dragLeaveEvent(event);
}

void NativeOrderRow::dropEvent(QDropEvent *event) {
    // Qt sends no leave event after a drop, so the marker has to be cleared here. The side is
    // therefore taken again from the drop position.
    m_marker = Marker::None;
    update();
    if (!acceptable(event) || !m_config.drop) {
        event->ignore();
        return;
    }
    const bool after = dropsAfter(event->position().toPoint().y());
    if (m_config.drop(event->mimeData(), after)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void NativeOrderRow::paintEvent(QPaintEvent *event) {
    // The base row is painted first so that the marker lies on top of it.
    SidebarRow::paintEvent(event);
    if (m_marker == Marker::None)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = palette().color(QPalette::Highlight);
    const QRect area = selectionRect();
    const int y = m_marker == Marker::After ? area.bottom() : area.top();
    painter.setPen(QPen(colour, 2));
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawLine(area.left() + 6, y, area.right(), y);
    // The circle spans the first 6 pixels of the area and the line starts where it ends: with a
    // left edge of 10, the circle runs from 10 to 16 and the line from 16.
    painter.drawEllipse(QPointF(area.left() + 3, y), 3, 3);
}

} // namespace kelm
