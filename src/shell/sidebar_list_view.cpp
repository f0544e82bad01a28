#include "shell/sidebar_list_view.h"

#include "platform/pasteboard_types.h"
#include "shell/sidebar_accessible.h"
#include "shell/sidebar_actions.h"
#include "shell/sidebar_delegate.h"
#include "shell/sidebar_model.h"
#include "state/app_model.h"
#include "team/conversation/team_sidebar.h"
#include "ui/lists/native_order_row.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>

#include <utility>

namespace kelm {

SidebarListView::SidebarListView(AppModel &model, SidebarModel &rows, QWidget *parent)
    : QListView(parent)
    , m_model(&model)
    , m_rows(&rows)
    , m_delegate(new SidebarDelegate(this)) {
    setModel(&rows);
    setItemDelegate(m_delegate);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setResizeMode(QListView::Adjust);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAcceptDrops(true);
    setDragEnabled(false); // drags start here, at a shorter distance and with a drawn title
    setDropIndicatorShown(false);
    setAutoScroll(true);
    viewport()->setAttribute(Qt::WA_Hover);
    // The sidebar sits on the window's own background, like the rest of its column.
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(false);

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SidebarListView::onSelectionChanged);
    // After the view and its selection have taken a removal or reset in (these connections come after
    // theirs), the rows shown selected and current follow the navigation again.
    connect(&rows, &QAbstractItemModel::rowsRemoved, this, [this] {
        syncSelection(false, std::exchange(m_currentRemoved, false) ? Stray::Drop : Stray::Keep);
    });
    connect(&rows, &QAbstractItemModel::modelReset, this, [this] { syncSelection(false); });
    m_loadingTimer.setInterval(100);
    connect(&m_loadingTimer, &QTimer::timeout, this, [this] {
        const QModelIndex loading = m_rows ? m_rows->indexOfKey(QStringLiteral("loading")) : QModelIndex();
        if (loading.isValid())
            viewport()->update(visualRect(loading));
        else
            viewport()->update(); // a working member's progress
    });
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&rows, signal, this, &SidebarListView::updateLoadingAnimation);
    connect(&rows, &QAbstractItemModel::dataChanged, this, &SidebarListView::updateLoadingAnimation);
    connect(&rows, &QAbstractItemModel::modelReset, this, &SidebarListView::updateLoadingAnimation);
    updateLoadingAnimation();
}

SidebarListView::~SidebarListView() = default;

bool SidebarListView::isSelectable(int row) const {
    return m_rows && row >= 0 && row < m_rows->rowCount() && m_rows->item(row).selectable();
}

bool SidebarListView::isKeyboardStop(int row) const {
    return m_rows && row >= 0 && row < m_rows->rowCount() && m_rows->item(row).keyboardStop();
}

QModelIndex SidebarListView::indexForTag(const QString &tag) const {
    if (!m_rows)
        return {};
    const int row = m_rows->rowOfKey(tag);
    return isSelectable(row) && m_rows->item(row).tag == tag ? m_rows->index(row) : QModelIndex();
}

void SidebarListView::holdKeyboardForPlace() {
    m_holdForPlace = true;
    syncSelection(true);
}

void SidebarListView::syncSelection(bool reveal) {
    // A new navigation without a row leaves no row current: one left current would be where the keys
    // start from, and where Qt moves the selection once that row goes.
    syncSelection(reveal, reveal ? Stray::Drop : Stray::Keep);
}

void SidebarListView::syncSelection(bool reveal, Stray stray) {
    if (!m_model || !m_rows)
        return;
    m_syncing = true;
    const std::optional<QString> navigation = m_model->navigation();
    const QModelIndex target = navigation ? indexForTag(*navigation) : QModelIndex();
    QItemSelectionModel *selection = selectionModel();
    if (target.isValid()) {
        if (!selection->isSelected(target) || selection->selectedIndexes().size() != 1)
            selection->select(target, QItemSelectionModel::ClearAndSelect);
        if (reveal || m_revealPending) {
            selection->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
            scrollTo(target);
        }
        m_revealPending = false;
        m_holdForPlace = false;
    } else {
        if (selection->hasSelection())
            selection->clearSelection();
        if (stray == Stray::Drop && selection->currentIndex().isValid())
            selection->clearCurrentIndex();
        // A place whose row comes later (a member just saved, a project's first collection) is revealed
        // as it is listed, unless the person moves in the list first.
        if (reveal)
            m_revealPending = navigation.has_value();
    }
    m_syncing = false;
}

void SidebarListView::onSelectionChanged() {
    // Selecting by the person's keys (arrows, Space, typed letters) stands for choosing. Anything else
    // that moves the selection, such as Qt moving it off a row the model removes, is put back: the
    // navigation value decides what ends up selected.
    if (m_syncing)
        return;
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    if (m_personSelecting && selected.size() == 1)
        choose(selected.first());
    else
        syncSelection(false);
}

void SidebarListView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) {
    // Qt moves the current index off rows that go to a neighbour, which then stands for nothing.
    const QModelIndex current = currentIndex();
    m_currentRemoved = current.isValid() && current.row() >= start && current.row() <= end;
    QListView::rowsAboutToBeRemoved(parent, start, end);
}

void SidebarListView::choose(const QModelIndex &index) {
    if (m_model && m_rows && index.isValid() && index.model() == m_rows &&
        m_rows->item(index.row()).addMember) {
        TeamSidebar::requestAdd(*m_model);
        return;
    }
    if (!m_model || !m_rows || !index.isValid() || index.model() != m_rows || !isSelectable(index.row()))
        return;
    const QString tag = *m_rows->item(index.row()).tag;
    if (m_model->navigation() == tag)
        TeamSidebar::chosenAgain(*m_model, tag);
    m_model->setNavigation(tag);
    syncSelection(false);
}

SidebarListView::Marks SidebarListView::marksFor(const QModelIndex &index) const {
    Marks marks;
    if (!index.isValid())
        return marks;
    marks.pressed = m_pressed.isValid() && m_pressed == index;
    if (m_dropRow.isValid() && m_dropRow == index) {
        marks.dropAfter = m_dropAfter;
        marks.dropBefore = !m_dropAfter;
        marks.dropEntry = m_dropEntry;
    }
    marks.shortcutHovered = m_shortcutHover.isValid() && m_shortcutHover == index;
    marks.shortcutOpen = menuOpen() && m_shortcutOpen.isValid() && m_shortcutOpen == index;
    return marks;
}

QRect SidebarListView::shortcutButtonRect(const QModelIndex &index) const {
    return index.isValid() ? SidebarDelegate::shortcutButtonRect(visualRect(index), index) : QRect();
}

// ----- Keyboard -----------------------------------------------------------------------------------

QModelIndex SidebarListView::stopFrom(int row, int step) const {
    if (!m_rows)
        return {};
    for (; row >= 0 && row < m_rows->rowCount(); row += step) {
        if (isKeyboardStop(row))
            return m_rows->index(row);
    }
    return {};
}

QModelIndex SidebarListView::pageFrom(const QModelIndex &current, int direction) const {
    if (!current.isValid())
        return direction < 0 ? stopFrom(0, 1) : stopFrom(m_rows->rowCount() - 1, -1);
    // The farthest row still within a page of the current one, then the nearest stop at or before it;
    // past it when a page holds none.
    const QRect from = visualRect(current);
    const int limit =
        direction < 0 ? from.top() - viewport()->height() : from.bottom() + viewport()->height();
    int target = current.row();
    for (int row = current.row() + direction; row >= 0 && row < m_rows->rowCount(); row += direction) {
        const QRect rect = visualRect(m_rows->index(row));
        if (direction < 0 ? rect.top() < limit : rect.bottom() > limit)
            break;
        target = row;
    }
    for (int row = target; row != current.row(); row -= direction) {
        if (isKeyboardStop(row))
            return m_rows->index(row);
    }
    const QModelIndex beyond = stopFrom(target + direction, direction);
    return beyond.isValid() ? beyond : current;
}

QModelIndex SidebarListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers) {
    // Keys end the wait for the place's row before they move; only Qt's own pick of a first row on the
    // keyboard's coming in gets here meanwhile, and it is the row that must not be picked.
    if (!m_rows || m_rows->rowCount() == 0 || m_holdForPlace)
        return {};
    const QModelIndex current = currentIndex();
    const int last = m_rows->rowCount() - 1;
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious: {
        if (!current.isValid())
            return stopFrom(last, -1);
        const QModelIndex above = stopFrom(current.row() - 1, -1);
        return above.isValid() ? above : current;
    }
    case MoveDown:
    case MoveNext: {
        if (!current.isValid())
            return stopFrom(0, 1);
        const QModelIndex below = stopFrom(current.row() + 1, 1);
        return below.isValid() ? below : current;
    }
    case MoveHome:
        return stopFrom(0, 1);
    case MoveEnd:
        return stopFrom(last, -1);
    case MovePageUp:
        return pageFrom(current, -1);
    case MovePageDown:
        return pageFrom(current, 1);
    case MoveLeft:
    case MoveRight:
        return current;
    }
    return current;
}

QItemSelectionModel::SelectionFlags SidebarListView::selectionCommand(const QModelIndex &index,
                                                                      const QEvent *event) const {
    // The keys may rest on "Add team member…" or a shortcut button: the selection stays with the
    // navigation, and only a press acts.
    if (index.isValid() && !isSelectable(index.row()))
        return QItemSelectionModel::NoUpdate;
    return QListView::selectionCommand(index, event);
}

void SidebarListView::currentChanged(const QModelIndex &current, const QModelIndex &previous) {
    // On a header the keyboard is on its shortcut button, which is what a screen reader is told of.
    const bool onButton = current.isValid() && current.data(SidebarModel::ShortcutMenuRole).toBool();
    if (!onButton) {
        QListView::currentChanged(current, previous);
        return;
    }
    QAbstractItemView::currentChanged(current, previous);
    if (!QAccessible::isActive() || !hasFocus())
        return;
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(this);
    QAccessibleInterface *header = list ? list->child(current.row()) : nullptr;
    if (QAccessibleInterface *button = header ? header->child(0) : nullptr) {
        QAccessibleEvent focus(button, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

void SidebarListView::pressCurrent() {
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.data(SidebarModel::ShortcutMenuRole).toBool())
        openShortcutMenu(current);
    else
        choose(current);
}

void SidebarListView::keyPressEvent(QKeyEvent *event) {
    m_revealPending = false;
    m_holdForPlace = false;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        pressCurrent();
        event->accept();
        return;
    case Qt::Key_Space:
        if (event->modifiers() == Qt::NoModifier && currentIndex().isValid() &&
            !isSelectable(currentIndex().row())) {
            pressCurrent();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Menu:
        openKeyboardMenu();
        event->accept();
        return;
    case Qt::Key_F10:
        if (event->modifiers() & Qt::ShiftModifier) {
            openKeyboardMenu();
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    // The arrow keys, Home, End and the page keys select through moveCursor(), which steps over
    // headers; the selection is turned into the navigation value.
    const QPointer<SidebarListView> self(this);
    m_personSelecting = true;
    QListView::keyPressEvent(event);
    if (self)
        m_personSelecting = false;
}

void SidebarListView::keyboardSearch(const QString &search) {
    if (search.isEmpty() || !m_rows || m_rows->rowCount() == 0)
        return;
    // Letters typed in quick succession spell a prefix; the same letter again steps to the next match.
    const bool fresh = !m_searchClock.isValid() ||
                       m_searchClock.elapsed() > QApplication::keyboardInputInterval() || search == m_search;
    m_search = fresh ? search : m_search + search;
    m_searchClock.restart();
    const int count = m_rows->rowCount();
    const int start = currentIndex().isValid() ? currentIndex().row() + (fresh ? 1 : 0) : 0;
    for (int offset = 0; offset < count; ++offset) {
        const int row = (start + offset) % count;
        if (isSelectable(row) && m_rows->item(row).title.startsWith(m_search, Qt::CaseInsensitive)) {
            selectionModel()->setCurrentIndex(m_rows->index(row), QItemSelectionModel::ClearAndSelect);
            return;
        }
    }
}

void SidebarListView::focusInEvent(QFocusEvent *event) {
    // Coming in by keyboard, focus lands on the selected row (else the first stop), never on a header. A
    // click leaves the current row alone: moving it would scroll under the pointer.
    // Back from a section's shortcut menu, the keyboard stays on that section's gear.
    const QModelIndex current = currentIndex();
    const bool backFromGear = event->reason() == Qt::PopupFocusReason && current.isValid() &&
                              current.data(SidebarModel::ShortcutMenuRole).toBool();
    // Back from another window (a sheet "Add team member…" opened), the keyboard finds the stop it left.
    const bool backFromWindow =
        event->reason() == Qt::ActiveWindowFocusReason && current.isValid() && isKeyboardStop(current.row());
    // While the place's row is still to come, the keyboard waits on the list for it: a row it landed on
    // meanwhile is where Return would act.
    if (event->reason() != Qt::MouseFocusReason && !backFromGear && !backFromWindow && !m_holdForPlace &&
        (!current.isValid() || !isSelectable(current.row()))) {
        const QModelIndexList selected = selectionModel()->selectedIndexes();
        const QModelIndex target = selected.isEmpty() ? stopFrom(0, 1) : selected.first();
        if (target.isValid())
            selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
    }
    QListView::focusInEvent(event);
}

void SidebarListView::openKeyboardMenu() {
    const QModelIndex index = currentIndex();
    if (!index.isValid() || menuOpen())
        return;
    scrollTo(index);
    if (index.data(SidebarModel::ShortcutMenuRole).toBool()) {
        openShortcutMenu(index);
        return;
    }
    const QRect rect = SidebarDelegate::selectionRect(visualRect(index), index);
    openRowMenu(index, viewport()->mapToGlobal(QPoint(rect.left() + 24, rect.bottom())));
}

// ----- Menus --------------------------------------------------------------------------------------

bool SidebarListView::menuOpen() const {
    return m_menu && m_menu->isVisible();
}

QMenu *SidebarListView::openRowMenu(const QModelIndex &index, const QPoint &globalPos) {
    if (!m_model || !index.isValid() || index.model() != m_rows)
        return nullptr;
    if (m_menu)
        m_menu->close();
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillSidebarRowMenu(*menu, *m_model, QPersistentModelIndex(index));
    if (menu->isEmpty()) {
        delete menu;
        return nullptr;
    }
    m_menu = menu;
    menu->popup(globalPos);
    return menu;
}

QMenu *SidebarListView::openShortcutMenu(const QModelIndex &header) {
    if (!m_model || !header.isValid() || !header.data(SidebarModel::ShortcutMenuRole).toBool())
        return nullptr;
    if (m_menu)
        m_menu->close();
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillSidebarShortcutMenu(*menu, *m_model, header.data(SidebarModel::SectionRole).toString());
    m_menu = menu;
    m_shortcutOpen = header;
    connect(menu, &QMenu::aboutToHide, this, [this] {
        const QPersistentModelIndex open = m_shortcutOpen;
        m_shortcutOpen = QPersistentModelIndex();
        if (open.isValid())
            viewport()->update(visualRect(open));
    });
    const QRect button = shortcutButtonRect(header);
    viewport()->update(button);
    menu->popup(viewport()->mapToGlobal(button.bottomLeft() + QPoint(0, 2)));
    return menu;
}

void SidebarListView::contextMenuEvent(QContextMenuEvent *event) {
    event->accept();
    if (menuOpen()) // the menu key has opened it already
        return;
    if (event->reason() != QContextMenuEvent::Mouse) {
        openKeyboardMenu();
        return;
    }
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid())
        openRowMenu(index, event->globalPos());
}

// ----- Mouse --------------------------------------------------------------------------------------

bool SidebarListView::viewportEvent(QEvent *event) {
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove: {
        const QPoint pos = static_cast<QHoverEvent *>(event)->position().toPoint();
        const QModelIndex index = indexAt(pos);
        setShortcutHover(shortcutButtonRect(index).contains(pos) ? index : QModelIndex());
        break;
    }
    case QEvent::HoverLeave:
        setShortcutHover({});
        break;
    default:
        break;
    }
    return QListView::viewportEvent(event);
}

void SidebarListView::setShortcutHover(const QModelIndex &index) {
    if (m_shortcutHover == QPersistentModelIndex(index))
        return;
    if (m_shortcutHover.isValid())
        viewport()->update(visualRect(m_shortcutHover));
    m_shortcutHover = index;
    if (index.isValid())
        viewport()->update(visualRect(index));
}

void SidebarListView::mousePressEvent(QMouseEvent *event) {
    m_revealPending = false;
    m_holdForPlace = false;
    // A row is chosen when the click is released, so that pressing a collection row can start a drag.
    event->accept();
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (event->button() != Qt::LeftButton || !index.isValid())
        return;
    if (shortcutButtonRect(index).contains(pos)) {
        openShortcutMenu(index);
        return;
    }
    if (isSelectable(index.row()) || (m_rows && m_rows->item(index.row()).addMember)) {
        m_pressed = index;
        m_pressPosition = pos;
        viewport()->update(visualRect(index));
    }
}

void SidebarListView::mouseDoubleClickEvent(QMouseEvent *event) {
    mousePressEvent(event);
}

void SidebarListView::mouseMoveEvent(QMouseEvent *event) {
    event->accept();
    if (!m_pressed.isValid() || !(event->buttons() & Qt::LeftButton))
        return;
    if (!NativeOrderRow::startsDrag(m_pressPosition, event->position().toPoint()))
        return;
    if (!m_pressed.data(SidebarModel::CollectionIDRole).isValid())
        return; // other rows are not dragged; releasing on them still chooses them
    const QModelIndex index = m_pressed;
    m_pressed = QPersistentModelIndex();
    viewport()->update(visualRect(index));
    startRowDrag(index);
}

void SidebarListView::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    const QPersistentModelIndex pressed = m_pressed;
    m_pressed = QPersistentModelIndex();
    if (!pressed.isValid())
        return;
    viewport()->update(visualRect(pressed));
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton && indexAt(pos) == pressed)
        choose(pressed);
}

// ----- Drag and drop ------------------------------------------------------------------------------

void SidebarListView::startRowDrag(const QModelIndex &index) {
    const QString id = index.data(SidebarModel::CollectionIDRole).toString();
    const QString title = index.data().toString();
    auto *mime = new QMimeData;
    mime->setData(collectionPasteboardType, id.toUtf8());
    mime->setText(id);

    const QFontMetrics metrics(font());
    const qreal ratio = devicePixelRatioF();
    QPixmap image(QSize(metrics.horizontalAdvance(title) + 16, metrics.height() + 8) * ratio);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRect(QPoint(8, 4), metrics.size(0, title)), Qt::AlignLeft, title);
    }

    QPointer<SidebarListView> self(this);
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(image);
    drag->setHotSpot(QPoint(8, metrics.height() / 2 + 4));
    drag->exec(Qt::MoveAction);
    if (self)
        self->setDropMark({}, false);
}

bool SidebarListView::dropTarget(const QDropEvent *event, QModelIndex &index, bool &after) const {
    if (!m_model || !m_rows || !(event->possibleActions() & Qt::MoveAction))
        return false;
    const QPoint pos = event->position().toPoint();
    index = indexAt(pos);
    if (!index.isValid() || !sidebarRowAcceptsDrop(*m_model, m_rows->item(index.row()), event->mimeData()))
        return false;
    const QRect content = SidebarDelegate::contentRect(visualRect(index), index);
    after = pos.y() >= content.top() + content.height() / 2;
    return true;
}

void SidebarListView::setDropMark(const QModelIndex &index, bool after, bool entry) {
    if (m_dropRow == QPersistentModelIndex(index) && m_dropAfter == after && m_dropEntry == entry)
        return;
    if (m_dropRow.isValid())
        viewport()->update(visualRect(m_dropRow));
    m_dropRow = index;
    m_dropAfter = after;
    m_dropEntry = entry;
    if (index.isValid())
        viewport()->update(visualRect(index));
}

void SidebarListView::dragEnterEvent(QDragEnterEvent *event) {
    // Taken while it could be for some row, so that the moves over the rows arrive; each move decides.
    const SidebarDrag drag = readSidebarDrag(event->mimeData());
    if ((drag.entryIDs.isEmpty() && !drag.collectionID) || !(event->possibleActions() & Qt::MoveAction)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void SidebarListView::dragMoveEvent(QDragMoveEvent *event) {
    QModelIndex index;
    bool after = false;
    if (dropTarget(event, index, after)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        setDropMark(index, after, event->mimeData()->hasFormat(entryPasteboardType));
    } else {
        event->ignore();
        setDropMark({}, false);
    }
    const int y = event->position().toPoint().y();
    if (hasAutoScroll() && (y < autoScrollMargin() || y > viewport()->height() - autoScrollMargin()))
        startAutoScroll();
}

void SidebarListView::dragLeaveEvent(QDragLeaveEvent *event) {
    setDropMark({}, false);
    stopAutoScroll();
    event->accept();
}

void SidebarListView::dropEvent(QDropEvent *event) {
    QModelIndex index;
    bool after = false;
    const bool accepted = dropTarget(event, index, after);
    setDropMark({}, false);
    stopAutoScroll();
    if (!accepted) {
        event->ignore();
        return;
    }
    const SidebarItem row = m_rows->item(index.row()); // a copy: the drop may change the list
    if (dropOnSidebarRow(*m_model, row, event->mimeData(), after)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// ----- Appearance ---------------------------------------------------------------------------------

void SidebarListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                  const QList<int> &roles) {
    // The list view lays every row out again on any change of content. A row's height follows from its
    // shape alone, which the model never changes in place, so only the changed rows are repainted.
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void SidebarListView::changeEvent(QEvent *event) {
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::ThemeChange:
        m_delegate->clearIcons();
        viewport()->update();
        break;
    default:
        break;
    }
    QListView::changeEvent(event);
}

void SidebarListView::updateLoadingAnimation() {
    // The loading row and a working member's progress turn.
    bool loading = m_rows && m_rows->rowOfKey(QStringLiteral("loading")) >= 0;
    if (m_rows && !loading) {
        for (const SidebarItem &item : m_rows->items()) {
            if (item.memberID &&
                TeamSidebar::accessory(item.memberStatus) == TeamSidebar::Accessory::Progress) {
                loading = true;
                break;
            }
        }
    }
    if (loading && !m_loadingTimer.isActive())
        m_loadingTimer.start();
    else if (!loading)
        m_loadingTimer.stop();
}

} // namespace kelm
