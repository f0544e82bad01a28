#include "outline/views/keyboard_outline.h"

#include "outline/outline_keys.h"
#include "outline/views/outline_accessible.h"
#include "ui/focus/ctrl_tab_focus.h"
#include "ui/keys/key_repeat.h"
#include "ui/lists/steady_scroll_bar.h"
#include "ui/theme/kelm_theme.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QInputMethod>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QtMath>

namespace kelm {

namespace {

constexpr Qt::KeyboardModifiers anyModifier =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

} // namespace

KeyboardOutline::KeyboardOutline(QWidget *parent)
    : QTreeView(parent) {
    setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical, this));
    ui::setCtrlTabMovesFocus(this);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
}

bool KeyboardOutline::emphasized() const {
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == this || isAncestorOf(focus)) && isActiveWindow();
}

void KeyboardOutline::closeTitleEditor(QWidget *editor) {
    if (editor)
        closeEditor(editor, QAbstractItemDelegate::NoHint);
}

int KeyboardOutline::rowsBottom() const {
    if (!model() || model()->rowCount(rootIndex()) == 0)
        return 0;
    QModelIndex last = model()->index(model()->rowCount(rootIndex()) - 1, 0, rootIndex());
    while (isExpanded(last) && model()->rowCount(last) > 0)
        last = model()->index(model()->rowCount(last) - 1, 0, last);
    return visualRect(last).bottom() + 1;
}

std::optional<bool> KeyboardOutline::leavesForward(const QKeyEvent *key) {
    const Qt::KeyboardModifiers modifiers = key->modifiers() & anyModifier;
    if (key->key() == Qt::Key_Tab && modifiers == Qt::ControlModifier)
        return true;
    if ((key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Tab) &&
        modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    return std::nullopt;
}

void KeyboardOutline::leave(bool next) {
    // The title editor lives inside the outline: the edit ends as focus leaves it, and the step is taken
    // from the outline's own place in the focus chain.
    if (QWidget *focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        setFocus(Qt::OtherFocusReason);
    QWidget *window = this->window();
    // Whatever in the chain still lies inside the outline (a closing editor) is stepped over.
    for (int step = 0; step < 8; ++step) {
        if (!QWidget::focusNextPrevChild(next))
            return;
        QWidget *focus = window->focusWidget();
        if (!focus || (focus != this && !isAncestorOf(focus)))
            return;
    }
}

bool KeyboardOutline::event(QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        // Before focus navigation gets them: Tab and Shift+Tab indent and outdent.
        auto *key = static_cast<QKeyEvent *>(event);
        if (const std::optional<bool> forward = leavesForward(key)) {
            leave(*forward);
            return true;
        }
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    } else if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (leavesForward(key) ||
            outlineKeyCommand(key->key(), key->modifiers(), ui::isKeyRepeat(*key)).kind !=
                OutlineKeyResult::Kind::Default) {
            event->accept();
            return true;
        }
    }
    return QTreeView::event(event);
}

void KeyboardOutline::keyPressEvent(QKeyEvent *event) {
    const OutlineKeyResult result =
        outlineKeyCommand(event->key(), event->modifiers(), ui::isKeyRepeat(*event));
    switch (result.kind) {
    case OutlineKeyResult::Kind::Default:
    case OutlineKeyResult::Kind::Cancel:
        QTreeView::keyPressEvent(event);
        return;
    case OutlineKeyResult::Kind::Swallow:
        break;
    case OutlineKeyResult::Kind::Command:
        ui::keyPressActed(*event);
        if (keyboardAction)
            keyboardAction(result.command);
        break;
    }
    event->accept();
}

void KeyboardOutline::mousePressEvent(QMouseEvent *event) {
    m_titlePress = QPersistentModelIndex();
    if (event->button() != Qt::LeftButton) {
        QTreeView::mousePressEvent(event);
        return;
    }
    const QPoint position = event->position().toPoint();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & anyModifier;
    const QModelIndex index = indexAt(position);
    setHovered(index); // a press is over its row even when no move came before it
    if (!index.isValid()) {
        if (emptySpaceAction && modifiers == Qt::NoModifier && viewport()->rect().contains(position) &&
            position.y() >= rowsBottom()) {
            setFocus(Qt::MouseFocusReason);
            emptySpaceAction();
            event->accept();
            return;
        }
        QTreeView::mousePressEvent(event);
        return;
    }
    // Control and Command clicks belong to the outline (menu, selection), never to a button or a title.
    if (!(modifiers & (Qt::ControlModifier | Qt::MetaModifier)) && buttonPress &&
        buttonPress(index, position)) {
        event->accept();
        return;
    }
    if (modifiers == Qt::NoModifier && (index.flags() & Qt::ItemIsEditable) && isOnTitle &&
        isOnTitle(index, position)) {
        // Whether this becomes an edit or a drag is known once the mouse is released or has moved.
        setFocus(Qt::MouseFocusReason);
        m_titlePress = index;
        m_pressPosition = position;
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void KeyboardOutline::mouseMoveEvent(QMouseEvent *event) {
    const QPoint position = event->position().toPoint();
    if (m_titlePress.isValid()) {
        if (!(event->buttons() & Qt::LeftButton)) {
            m_titlePress = QPersistentModelIndex();
        } else {
            const QPoint moved = position - m_pressPosition;
            if (std::hypot(double(moved.x()), double(moved.y())) >= titleDragDistance) {
                const QModelIndex dragged = m_titlePress;
                m_titlePress = QPersistentModelIndex();
                if (titleDragged)
                    titleDragged(dragged);
            }
            event->accept();
            return;
        }
    }
    setHovered(indexAt(position));
    QTreeView::mouseMoveEvent(event);
}

void KeyboardOutline::mouseReleaseEvent(QMouseEvent *event) {
    if (m_titlePress.isValid() && event->button() == Qt::LeftButton) {
        const QModelIndex clicked = m_titlePress;
        m_titlePress = QPersistentModelIndex();
        if (titleClicked)
            titleClicked(clicked, event->position().toPoint());
        event->accept();
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}

void KeyboardOutline::mouseDoubleClickEvent(QMouseEvent *event) {
    // The second click of a double click is no empty-space click, and on a title it belongs to the
    // editor the first click opened.
    if (!indexAt(event->position().toPoint()).isValid()) {
        event->accept();
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

void KeyboardOutline::contextMenuEvent(QContextMenuEvent *event) {
    if (!contextMenuRequested) {
        QTreeView::contextMenuEvent(event);
        return;
    }
    QPoint position = event->pos();
    if (event->reason() == QContextMenuEvent::Keyboard && currentIndex().isValid())
        position = visualRect(currentIndex()).center();
    contextMenuRequested(position);
    event->accept();
}

bool KeyboardOutline::viewportEvent(QEvent *event) {
    switch (event->type()) {
    case QEvent::Leave:
        setHovered(QModelIndex());
        break;
    case QEvent::ToolTip: {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        const QString tip = index.isValid() && toolTipAt ? toolTipAt(index, help->pos()) : QString();
        if (!tip.isEmpty()) {
            QToolTip::showText(help->globalPos(), tip, viewport());
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QTreeView::viewportEvent(event);
}

void KeyboardOutline::showEvent(QShowEvent *event) {
    QTreeView::showEvent(event);
    if (didAttach)
        didAttach();
}

// Without a frame, focus shows only in the rows. The item view's own handling repaints the whole widget,
// scroll bars included, on every focus change, and a title committed with Return moves the focus twice:
// from the field to the outline and on to the new row's field. With a current row that handling does
// nothing else, so only the rows are repainted then.
bool KeyboardOutline::focusShowsOnlyInRows() const {
    return frameShape() == QFrame::NoFrame && currentIndex().isValid();
}

void KeyboardOutline::focusInEvent(QFocusEvent *event) {
    if (focusShowsOnlyInRows())
        setAttribute(Qt::WA_InputMethodEnabled, currentIndex().flags().testFlag(Qt::ItemIsEditable));
    else
        QTreeView::focusInEvent(event);
    // Coming in by the keyboard with nothing selected, the row the focus lands on is selected: it is what
    // the keys act on, what assistive technologies are told has the focus, and what shows it.
    const Qt::FocusReason reason = event->reason();
    if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && currentIndex().isValid() &&
        selectionModel() && !selectionModel()->hasSelection())
        selectionModel()->select(currentIndex(),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    viewport()->update();
    // The outline's own focus is told after this handler returns; its current row is told after that.
    QMetaObject::invokeMethod(
        this, [this] { announceOutlineFocus(this); }, Qt::QueuedConnection);
}

// The tree view tells assistive technologies of these with child numbers that count a header row, which
// the outline's accessible tree has none of: they are told here, counted as that tree counts.
void KeyboardOutline::currentChanged(const QModelIndex &current, const QModelIndex &previous) {
    QAbstractItemView::currentChanged(current, previous);
    announceOutlineFocus(this);
}

void KeyboardOutline::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) {
    QAbstractItemView::selectionChanged(selected, deselected);
    if (const QModelIndex added = selected.indexes().value(0); added.isValid())
        announceOutlineSelection(this, added, true);
    if (const QModelIndex removed = deselected.indexes().value(0); removed.isValid())
        announceOutlineSelection(this, removed, false);
}

// A screen reader keeps the names it was told; a row shown differently may be named differently.
void KeyboardOutline::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                  const QList<int> &roles) {
    QTreeView::dataChanged(topLeft, bottomRight, roles);
    for (int row = topLeft.row(); topLeft.isValid() && row <= bottomRight.row(); ++row)
        announceOutlineName(this, topLeft.siblingAtRow(row));
}

void KeyboardOutline::focusOutEvent(QFocusEvent *event) {
    if (!focusShowsOnlyInRows())
        QTreeView::focusOutEvent(event);
    else if (qApp->autoSipEnabled() && testAttribute(Qt::WA_InputMethodEnabled))
        QGuiApplication::inputMethod()->hide();
    viewport()->update();
}

void KeyboardOutline::setHovered(const QModelIndex &index) {
    if (QModelIndex(m_hovered) == index)
        return;
    const QModelIndex previous = m_hovered;
    m_hovered = index;
    updateRow(previous);
    updateRow(index);
}

void KeyboardOutline::updateRow(const QModelIndex &index) {
    if (!index.isValid())
        return;
    const QRect rect = visualRect(index);
    viewport()->update(QRect(0, rect.top(), viewport()->width(), rect.height()));
}

QColor KeyboardOutline::bandFill() const {
    QColor fill = KelmTheme::accent(palette());
    fill.setAlphaF(emphasized() ? 0.17f : 0.09f);
    return fill;
}

std::optional<QRgb> KeyboardOutline::plainGround() const {
    const QBrush &ground = viewport()->palette().brush(viewport()->backgroundRole());
    if (!viewport()->autoFillBackground() || ground.style() != Qt::SolidPattern ||
        ground.color().alpha() != 255)
        return std::nullopt;
    return ground.color().rgba();
}

std::optional<QRgb> KeyboardOutline::selectedRowGround() const {
    const std::optional<QRgb> ground = plainGround();
    if (!ground)
        return std::nullopt;
    const QRgb fill = bandFill().rgba();
    if (!m_bandInterior.valid || m_bandInterior.ground != *ground || m_bandInterior.fill != fill) {
        // Composed by the same raster operation that fills the band's inside.
        QImage pixel(1, 1, QImage::Format_RGB32);
        pixel.fill(QColor::fromRgba(*ground));
        QPainter painter(&pixel);
        painter.fillRect(QRect(0, 0, 1, 1), QColor::fromRgba(fill));
        painter.end();
        m_bandInterior = {*ground, fill, pixel.pixel(0, 0), true};
    }
    return m_bandInterior.composed;
}

void KeyboardOutline::drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const {
    if (selectionModel() && selectionModel()->isSelected(index)) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QColor fill = bandFill();
        const QRect bandRect = option.rect.adjusted(3, 1, -3, -1);
        const auto drawBand = [&](QPainter &into) {
            QPainterPath band;
            band.addRoundedRect(QRectF(bandRect), 5, 5);
            into.fillPath(band, fill);
        };
        // Rows paint over the viewport's own fill; when that is a plain colour the band is copied
        // already composed with it, which costs far less than blending a translucent band per row.
        if (const std::optional<QRgb> ground = plainGround())
            m_bands.paintOnGround(painter, bandRect, 0, fill.rgba(), 0, *ground, drawBand);
        else
            m_bands.paint(painter, bandRect, 0, fill.rgba(), 0, drawBand);
        painter->restore();
    }
    QTreeView::drawRow(painter, option, index);
}

} // namespace kelm
