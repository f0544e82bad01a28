#include "ui/accessibility/item_view_accessible.h"

#include "ui/application/application_filter.h"

#include "ui/accessibility/calendar_days.h"
#include "ui/accessibility/popup_focus.h"
#include "ui/accessibility/toolkit_accessible.h"
#include "ui/accessibility/widget_accessible.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleObject>
#include <QApplication>
#include <QCalendarWidget>
#include <QHash>
#include <QPointer>
#include <QTreeView>

namespace kelm::ui {

namespace {

// Whether the keyboard is in `view`: it has the focus in the window that has the keyboard (a window
// beneath a sheet keeps its focus widget).
bool hasKeyboard(const QAbstractItemView *view) {
    return view && view->hasFocus() && view->isActiveWindow();
}

// A row, cell or header of an item view: the toolkit's own, but focused only while the view has the
// keyboard. It lives as long as the toolkit's object it stands for, which the view's interface deletes
// on a model change; then it is no longer valid and goes at the next one.
class ItemAccessible : public QAccessibleInterface {
public:
    ItemAccessible(QAbstractItemView *view, QAccessibleInterface *item)
        : m_view(view)
        , m_item(item)
        , m_itemID(QAccessible::uniqueId(item)) {}

    QAccessibleInterface *item() const { return m_item; }

    bool isValid() const override {
        return m_view && QAccessible::accessibleInterface(m_itemID) == m_item && m_item->isValid();
    }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return isValid() ? m_item->window() : nullptr; }
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        return isValid() ? m_item->relations(match)
                         : QList<QPair<QAccessibleInterface *, QAccessible::Relation>>();
    }
    QAccessibleInterface *focusChild() const override {
        QWidget *widget = indexWidget();
        return widget && widget->hasFocus() ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    }
    QAccessibleInterface *childAt(int x, int y) const override {
        QAccessibleInterface *inside = child(0);
        return inside && inside->rect().contains(x, y) ? inside : nullptr;
    }
    QAccessibleInterface *parent() const override {
        return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
    }
    QAccessibleInterface *child(int index) const override {
        QWidget *widget = index == 0 ? indexWidget() : nullptr;
        return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    }
    int childCount() const override { return indexWidget() ? 1 : 0; }
    int indexOfChild(const QAccessibleInterface *child) const override {
        QWidget *widget = indexWidget();
        return widget && child && child->object() == widget ? 0 : -1;
    }
    QString text(QAccessible::Text kind) const override {
        if (!isValid())
            return {};
        if (const QCalendarWidget *calendar = calendarOfDays(m_view); calendar && kind == QAccessible::Name)
            if (QString day = calendarDayName(*calendar, index()); !day.isEmpty())
                return day;
        return m_item->text(kind);
    }
    void setText(QAccessible::Text kind, const QString &text) override {
        if (isValid())
            m_item->setText(kind, text);
    }
    QRect rect() const override { return isValid() ? m_item->rect() : QRect(); }
    QAccessible::Role role() const override {
        if (!isValid())
            return QAccessible::NoRole;
        return heading() ? QAccessible::Heading : m_item->role();
    }
    QAccessible::State state() const override {
        if (!isValid())
            return {};
        QAccessible::State state = m_item->state();
        if (heading()) {
            // The keyboard never stops on a heading.
            state.focusable = state.focused = state.selectable = state.selected = false;
            state.disabled = false;
            return state;
        }
        if (!hasKeyboard(m_view)) {
            state.focused = false;
            state.active = false;
        }
        return state;
    }
    void *interface_cast(QAccessible::InterfaceType type) override {
        return isValid() ? m_item->interface_cast(type) : nullptr;
    }

private:
    // The model's place of a list's or table's cell; invalid for a tree's rows and headers.
    QModelIndex index() const {
        if (!isValid() || !m_view->model() || qobject_cast<const QTreeView *>(m_view.data()))
            return {};
        QAccessibleTableCellInterface *cell = m_item->tableCellInterface();
        if (!cell)
            return {};
        return m_view->model()->index(cell->rowIndex(), cell->columnIndex(), m_view->rootIndex());
    }
    bool heading() const {
        const QModelIndex at = index();
        return at.isValid() && at.data(HeadingRole).toBool();
    }
    // The controls a list or table shows in a row (its index widget) belong to the row; the toolkit
    // leaves them out of the tree though they take the keyboard.
    QWidget *indexWidget() const {
        const QModelIndex at = index();
        return at.isValid() ? m_view->indexWidget(at) : nullptr;
    }

    QPointer<QAbstractItemView> m_view;
    QAccessibleInterface *m_item;
    QAccessible::Id m_itemID;
};

// The view: the toolkit's interface, asked for everything, with its items handed out as above.
class ItemViewAccessible : public ToolkitAccessible, public QAccessibleTableInterface {
public:
    ItemViewAccessible(QAbstractItemView *view, QAccessibleInterface *own)
        : ToolkitAccessible(view, own) {}

    ~ItemViewAccessible() override {
        for (auto found = m_items.cbegin(); found != m_items.cend(); ++found)
            forget(found.value());
    }

    QAbstractItemView *view() const { return static_cast<QAbstractItemView *>(object()); }

    QAccessibleInterface *focusChild() const override {
        return hasKeyboard(view()) ? wrap(own()->focusChild()) : nullptr;
    }
    QAccessibleInterface *childAt(int x, int y) const override { return wrap(own()->childAt(x, y)); }
    QAccessibleInterface *child(int index) const override { return wrap(own()->child(index)); }
    int indexOfChild(const QAccessibleInterface *child) const override {
        return own()->indexOfChild(unwrap(child));
    }
    QString text(QAccessible::Text kind) const override {
        QString text = own()->text(kind);
        if (kind == QAccessible::Name && text.isEmpty())
            text = buddyLabelText(view());
        return text;
    }
    void *interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface)
            return own()->tableInterface() ? static_cast<QAccessibleTableInterface *>(this) : nullptr;
        return ToolkitAccessible::interface_cast(type);
    }

    // The table, as the toolkit's, with its cells handed out as above.
    QAccessibleInterface *caption() const override { return table()->caption(); }
    QAccessibleInterface *summary() const override { return table()->summary(); }
    QAccessibleInterface *cellAt(int row, int column) const override {
        return wrap(table()->cellAt(row, column));
    }
    int selectedCellCount() const override { return table()->selectedCellCount(); }
    QList<QAccessibleInterface *> selectedCells() const override {
        QList<QAccessibleInterface *> cells = table()->selectedCells();
        for (QAccessibleInterface *&cell : cells)
            cell = wrap(cell);
        return cells;
    }
    QString columnDescription(int column) const override { return table()->columnDescription(column); }
    QString rowDescription(int row) const override { return table()->rowDescription(row); }
    int selectedColumnCount() const override { return table()->selectedColumnCount(); }
    int selectedRowCount() const override { return table()->selectedRowCount(); }
    int columnCount() const override { return table()->columnCount(); }
    int rowCount() const override { return table()->rowCount(); }
    QList<int> selectedColumns() const override { return table()->selectedColumns(); }
    QList<int> selectedRows() const override { return table()->selectedRows(); }
    bool isColumnSelected(int column) const override { return table()->isColumnSelected(column); }
    bool isRowSelected(int row) const override { return table()->isRowSelected(row); }
    bool selectRow(int row) override { return table()->selectRow(row); }
    bool selectColumn(int column) override { return table()->selectColumn(column); }
    bool unselectRow(int row) override { return table()->unselectRow(row); }
    bool unselectColumn(int column) override { return table()->unselectColumn(column); }
    void modelChange(QAccessibleTableModelChangeEvent *event) override {
        table()->modelChange(event);
        // The toolkit let go of the items the change touched: theirs go too.
        for (auto found = m_items.begin(); found != m_items.end();) {
            if (QAccessibleInterface *item = QAccessible::accessibleInterface(found.value());
                item && item->isValid()) {
                ++found;
                continue;
            }
            forget(found.value());
            found = m_items.erase(found);
        }
    }

private:
    QAccessibleTableInterface *table() const { return own()->tableInterface(); }

    static void forget(QAccessible::Id id) {
        if (QAccessible::accessibleInterface(id))
            QAccessible::deleteAccessibleInterface(id);
    }

    QAccessibleInterface *wrap(QAccessibleInterface *item) const {
        // What has an object of its own (none of the toolkit's items do) is asked for itself.
        if (!item || item->object())
            return item;
        if (const auto found = m_items.constFind(item); found != m_items.cend()) {
            QAccessibleInterface *known = QAccessible::accessibleInterface(found.value());
            if (known && known->isValid())
                return known;
            // The toolkit made a new item where an old one was.
            forget(found.value());
        }
        auto *made = new ItemAccessible(view(), item);
        m_items.insert(item, QAccessible::registerAccessibleInterface(made));
        return made;
    }

    static const QAccessibleInterface *unwrap(const QAccessibleInterface *child) {
        if (const auto *item = dynamic_cast<const ItemAccessible *>(child))
            return item->item();
        return child;
    }

    mutable QHash<QAccessibleInterface *, QAccessible::Id> m_items;
};

// The toolkit's item view classes; views of the application's own with an interface of their own (the
// outline, the sidebar) are answered for under their own class names first.
bool isToolkitItemView(const QString &className) {
    static const QStringList names{"QListView",  "QListWidget",  "QTreeView",  "QTreeWidget",
                                   "QTableView", "QTableWidget", "QColumnView"};
    return names.contains(className);
}

QAccessibleInterface *itemViewFactory(const QString &className, QObject *object) {
    // The view whose toolkit interface is being made right now, asked for by the line below.
    static QObject *making = nullptr;
    if (!isToolkitItemView(className) || !object || !object->isWidgetType() || object == making)
        return nullptr;
    auto *view = qobject_cast<QAbstractItemView *>(object);
    if (!view)
        return nullptr;
    QAccessibleInterface *own = toolkitInterface(object, making);
    if (!own)
        return nullptr;
    return new ItemViewAccessible(view, own);
}

// The place in `view` of the control it shows in a row (its index widget); invalid for any other widget.
QModelIndex indexOfWidget(const QAbstractItemView &view, const QWidget &widget) {
    if (!view.model() || widget.parentWidget() != view.viewport())
        return {};
    const QModelIndex index = view.indexAt(widget.geometry().center());
    return index.isValid() && view.indexWidget(index) == &widget ? index : QModelIndex();
}

// A control a list or table shows in a row: the row is its parent, as the row holds it, not the view's
// viewport, which is in no tree. A screen reader walking up from the control to announce where it is
// would otherwise reach a parent that leads nowhere.
class IndexWidgetAccessible : public ToolkitAccessible {
public:
    IndexWidgetAccessible(QWidget *widget, QAccessibleInterface *own, QAbstractItemView *view)
        : ToolkitAccessible(widget, own)
        , m_view(view) {}

    QAccessibleInterface *parent() const override {
        if (QAccessibleInterface *row = this->row())
            return row;
        return ToolkitAccessible::parent();
    }

private:
    QAccessibleInterface *row() const {
        if (!m_view)
            return nullptr;
        const QModelIndex index = indexOfWidget(*m_view, *static_cast<QWidget *>(object()));
        QAccessibleInterface *view =
            index.isValid() ? QAccessible::queryAccessibleInterface(m_view) : nullptr;
        QAccessibleTableInterface *table = view ? view->tableInterface() : nullptr;
        return table ? table->cellAt(index.row(), index.column()) : nullptr;
    }

    QPointer<QAbstractItemView> m_view;
};

// Asked for every class of every object: the web engine's objects carry no type information, which the
// sanitizer would stop at on the virtual calls below, though they are sound.
KELM_SEES_EVERY_OBJECT QAccessibleInterface *indexWidgetFactory(const QString &className, QObject *object) {
    // The control whose interface is being made right now.
    static QObject *making = nullptr;
    if (!object || !object->isWidgetType() || object == making)
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    QWidget *viewport = widget->parentWidget();
    QWidget *parent = viewport ? viewport->parentWidget() : nullptr;
    // Answered once, for the object's own class, before anything else is asked of it.
    if (!parent || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    auto *view = qobject_cast<QAbstractItemView *>(parent);
    // Trees keep their rows' controls to themselves (see the row above).
    // Whether it is the control of a row is asked when its parent is: it may be made before it is placed.
    if (!view || view->viewport() != viewport || qobject_cast<QTreeView *>(view))
        return nullptr;
    QAccessibleInterface *own = toolkitInterface(object, making);
    return own ? new IndexWidgetAccessible(widget, own, view) : nullptr;
}

void holdBackStrayFocus(QAccessibleEvent *event);

void toPlatform(QAccessibleEvent *event) {
    if (!QAccessible::isActive())
        return;
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(holdBackStrayFocus);
}

// A list or table that takes the keyboard back (its window activated again as a sheet closes) is told
// focused as a whole, though the keyboard is on its current row: the row is told in its place. Trees tell
// their rows themselves.
bool toldAsItsRow(QAccessibleEvent *event) {
    if (event->type() != QAccessible::Focus || event->child() >= 0)
        return false;
    auto *view = qobject_cast<QAbstractItemView *>(event->object());
    if (!view || qobject_cast<QTreeView *>(view) || !hasKeyboard(view) || !view->currentIndex().isValid())
        return false;
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view);
    QAccessibleInterface *row = list ? list->focusChild() : nullptr;
    const int index = row ? list->indexOfChild(row) : -1;
    if (index < 0)
        return false;
    QAccessibleEvent focus(view, QAccessible::Focus);
    focus.setChild(index);
    toPlatform(&focus);
    return true;
}

// Gives every event but a stray focus to the platform, as the toolkit would without a handler; the focus a
// closing menu hands back goes a turn later, if at all.
void holdBackStrayFocus(QAccessibleEvent *event) {
    // A model change has been applied to the interface already; the platform makes nothing of it.
    if (event->type() == QAccessible::TableModelChanged || !QAccessible::isActive() ||
        isStrayFocusEvent(event) || holdFocusBackFromPopup(event, toPlatform) || toldAsItsRow(event))
        return;
    toPlatform(event);
}

} // namespace

bool isStrayFocusEvent(QAccessibleEvent *event) {
    if (!event || event->type() != QAccessible::Focus)
        return false;
    auto *view = qobject_cast<QAbstractItemView *>(event->object());
    // A pop-up list (a combo box's, a completion's) is told focused as the keyboard works it.
    return view && !hasKeyboard(view) && !(view->window()->windowType() == Qt::Popup);
}

void installItemViewAccessibility() {
    // Factories installed last are asked first: moved to the end, this one answers before the toolkit's.
    QAccessible::removeFactory(itemViewFactory);
    QAccessible::installFactory(itemViewFactory);
    QAccessible::removeFactory(indexWidgetFactory);
    QAccessible::installFactory(indexWidgetFactory);
    // A handler someone else installed (a test recording events) is left in place.
    QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(holdBackStrayFocus);
    if (previous && previous != holdBackStrayFocus)
        QAccessible::installUpdateHandler(previous);
}

} // namespace kelm::ui
