/*
 * Draws one row and turns input on it into calls to its callbacks for selecting, accepting,
 * dropping and listing menu items. A left press selects at once or, on a draggable row, is
 * remembered: release then selects, while enough movement starts a drag that carries the id under
 * the row's type. Drags passing over the row keep their state in m_dropAfter and m_entryTarget,
 * which paintEvent shows as an insertion line or a filled row.
 */
#include "ui/lists/native_order_row.h"

#include "platform/icons.h"
#include "platform/pasteboard_types.h"
#include "ui/text/elided_label.h"
#include "ui/theme/kelm_theme.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

namespace kelm {

NativeOrderRow::NativeOrderRow(QWidget *parent)
    : QWidget(parent) {
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(26);
}

void NativeOrderRow::setTitle(const QString &title) {
    m_title = title;
    setAccessibleName(title);
    update();
}

void NativeOrderRow::setSymbol(const QString &symbol) {
    m_icon = Icons::icon(symbol);
    update();
}

void NativeOrderRow::setSource(const QString &id, const QString &type) {
    m_id = id;
    m_type = type;
    setToolTip(sidebarDragToolTip(type));
}

// Straight-line distance, threshold included: 3 across and 4 down counts as 5.
bool NativeOrderRow::startsDrag(QPoint from, QPoint to) {
    const QPoint delta = to - from;
    return std::hypot(double(delta.x()), double(delta.y())) >= kDragThreshold;
}

void NativeOrderRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Asks whether a drop hovers at all, not which half it is over: the optional is empty without
    // one, false for the top edge and true for the bottom.
    if (m_dropAfter) {
        QColor fill = KelmTheme::accent(palette());
        fill.setAlphaF(m_entryTarget ? 0.22f : 0.8f);
        if (m_entryTarget) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 5, 5);
            painter.fillPath(path, fill);
        } else {
            painter.fillRect(QRect(0, *m_dropAfter ? height() - 2 : 0, width(), 2), fill);
        }
    }
    if (hasFocus()) {
        QColor focus = KelmTheme::accent(palette());
        focus.setAlphaF(0.35f);
        painter.setPen(QPen(focus, 1));
        // A pen one wide is centred on its path, so the half-pixel inset keeps the outline inside
        // the row.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    }
    if (!m_icon.isNull())
        m_icon.paint(&painter, QRect(1, (height() - 18) / 2, 18, 18));
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect text(28, 0, std::max(width() - 28, 0), height());
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                     ui::ElidedLabel::elided(m_title, fontMetrics(), text.width()));
}

void NativeOrderRow::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Ctrl+click selects without starting a drag.
    m_pressAt = (m_draggable && !(event->modifiers() & Qt::ControlModifier))
                    ? std::optional(event->position().toPoint())
                    : std::nullopt;
    // Without a remembered press no release will select, so the selection happens here.
    if (!m_pressAt && m_select)
        m_select();
}

void NativeOrderRow::mouseMoveEvent(QMouseEvent *event) {
    if (!m_pressAt || !(event->buttons() & Qt::LeftButton) ||
        !startsDrag(*m_pressAt, event->position().toPoint()))
        return;
    // Forgotten before the drag runs, so a later move cannot start a second drag and a release
    // does not select.
    m_pressAt.reset();
    auto *mime = new QMimeData;
    mime->setData(m_type, m_id.toUtf8());
    // Sized in device pixels but painted in logical ones: a row of 200 by 26 at ratio 2 gets a
    // pixmap of 400 by 52.
    QPixmap image(size() * devicePixelRatioF());
    image.setDevicePixelRatio(devicePixelRatioF());
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the drag.
        QPainter painter(&image);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QPoint(5, 5 + fontMetrics().ascent()), m_title);
    }
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(image);
    const QPointer<NativeOrderRow> self(this);
    drag->exec(Qt::MoveAction);
    // The drop may have rebuilt the owner's rows, this one among them.
    if (self)
        self->clearDrop();
}

void NativeOrderRow::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && m_pressAt) {
        m_pressAt.reset();
        if (m_select)
            m_select();
    }
}

void NativeOrderRow::keyPressEvent(QKeyEvent *event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
        m_select) {
        m_select();
        return;
    }
    QWidget::keyPressEvent(event);
}

void NativeOrderRow::contextMenuEvent(QContextMenuEvent *event) {
    const QList<NativeRowMenuItem> items = m_menuItems ? m_menuItems() : QList<NativeRowMenuItem>();
    if (items.isEmpty()) {
        // Ignored, the request goes on to the parent widget, which may have a menu of its own.
        event->ignore();
        return;
    }
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const NativeRowMenuItem &item : items) {
        if (item.title.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        // A single ampersand would mark a mnemonic; doubled, a title such as R&D shows as written.
        QAction *action =
            menu->addAction(QString(item.title).replace(QLatin1Char('&'), QStringLiteral("&&")));
        action->setEnabled(item.enabled);
        // With the row as context, the connection ends when the row is destroyed.
        connect(action, &QAction::triggered, this, item.perform);
    }
    // Returns at once while the menu stays open, hence the heap object that deletes itself on
    // closing.
    menu->popup(event->globalPos());
}

// Shared by drag enter and drag move, so acceptance and the marked half are worked out again at
// each move; a refusal also clears the marker.
bool NativeOrderRow::hover(QDropEvent *event) {
    const bool acceptable =
        (event->possibleActions() & Qt::MoveAction) && m_accepts && m_accepts(event->mimeData());
    if (!acceptable) {
        clearDrop();
        return false;
    }
    m_entryTarget = event->mimeData()->hasFormat(entryPasteboardType);
    // In a row 26 high, y 13 still counts as before and 14 as after.
    m_dropAfter = event->position().y() > height() / 2.0;
    update();
    event->setDropAction(Qt::MoveAction);
    event->accept();
    return true;
}

void NativeOrderRow::dragEnterEvent(QDragEnterEvent *event) {
    if (!hover(event))
        event->ignore();
}

void NativeOrderRow::dragMoveEvent(QDragMoveEvent *event) {
    if (!hover(event))
        event->ignore();
}

void NativeOrderRow::dragLeaveEvent(QDragLeaveEvent *) {
    clearDrop();
}

void NativeOrderRow::dropEvent(QDropEvent *event) {
    // Taken from the drop's own position, so clearing the marker below loses nothing.
    const bool after = event->position().y() > height() / 2.0;
    const bool acceptable =
        (event->possibleActions() & Qt::MoveAction) && m_accepts && m_accepts(event->mimeData());
    // Cleared before the callback, which may rebuild the rows and this one with them; after m_drop
    // only the event is touched.
    clearDrop();
    if (acceptable && m_drop && m_drop(event->mimeData(), after)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void NativeOrderRow::clearDrop() {
    m_dropAfter.reset();
    m_entryTarget = false;
    update();
}

} // namespace kelm
