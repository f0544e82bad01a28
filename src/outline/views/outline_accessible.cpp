/*
 * Presents an outline pane to assistive technologies as a tree whose children are the shown rows,
 * followed by the action buttons visible at the moment. installOutlineAccessibility() registers a
 * factory that builds the tree for an outline inside a pane; the tree caches the row order and
 * makes row interfaces on demand, and a row makes those of its buttons. Rows and buttons keep ids
 * and commands instead of node pointers and look up the rest when asked, so they become invalid
 * once their row or button is no longer shown. The announce functions send events numbered by the
 * tree's row order, for which the tree must be reachable from the view.
 */
#include "outline/views/outline_accessible.h"

#include "outline/views/entry_outline_delegate.h"
#include "outline/views/entry_title_field.h"
#include "outline/views/keyboard_outline.h"
#include "outline/views/native_outline.h"
#include "outline/views/outline_tree_model.h"
#include "ui/accessibility/accessible_children.h"
#include "ui/accessibility/painted_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QItemSelectionModel>
#include <QPointer>

#include <algorithm>
#include <optional>

namespace kelm {

namespace {

// The pane has to be the view's direct parent; with any other parent the view counts as being
// outside a pane.
NativeOutline *outlinePaneOf(const KeyboardOutline *view) {
    return view ? qobject_cast<NativeOutline *>(view->parentWidget()) : nullptr;
}

class OutlineAccessibleTree;
class OutlineAccessibleRow;

OutlineAccessibleTree *outlineTreeOf(KeyboardOutline *view);

// A row, followed by its entry id so that it stays the same row through moves; invalid while its entry
// has no shown row.
class OutlineAccessibleRow : public ui::PaintedAccessible {
public:
    OutlineAccessibleRow(KeyboardOutline *view, QString entryID)
        : ui::PaintedAccessible(view)
        , m_view(view)
        , m_entryID(std::move(entryID)) {}

    const QString &entryID() const { return m_entryID; }
    NativeOutline *pane() const { return outlinePaneOf(m_view); }

    // The row's node, when the view shows its row.
    const OutlineNode *node() const {
        // isValid(), index() and editor() all rest on this lookup, so the row follows the tree
        // without being told of changes. Being in the tree isn't enough: the view must have a row
        // for the node too.
        NativeOutline *outline = pane();
        const OutlineNode *found = outline ? outline->treeModel()->node(m_entryID) : nullptr;
        return found && outline->hasRow(found) ? found : nullptr;
    }
    QModelIndex index() const {
        const OutlineNode *shown = node();
        // A shown node proves that there is a pane, so pane() is used without a test. Other
        // methods rely on a valid index in the same way.
        return shown ? pane()->treeModel()->indexOf(shown) : QModelIndex();
    }
    KeyboardOutline *view() const { return m_view; }

    // The row's buttons while it shows them (hovered or selected), as a click finds them.
    QList<OutlineRowLayout::Button> buttons() const {
        const QModelIndex row = index();
        NativeOutline *outline = pane();
        if (!row.isValid() || !outline->showsActions(row))
            return {};
        // With a delegate of another class there is no layout to ask, so the row reports no
        // buttons.
        const auto *delegate = qobject_cast<const EntryOutlineDelegate *>(m_view->itemDelegate());
        if (!delegate)
            return {};
        return delegate->layout(m_view->visualRect(row), *node(), true).buttons;
    }
    // The open title editor of this row.
    EntryTitleField *editor() const {
        NativeOutline *outline = pane();
        EntryTitleField *field = outline ? outline->editingField() : nullptr;
        // The pane has one editing field at a time, so its entry id tells whether it belongs to
        // this row. The node() test keeps a field from being reported for a row that isn't shown.
        return field && field->entryID() == m_entryID && node() ? field : nullptr;
    }
    QAccessibleInterface *buttonInterface(const QString &command) const;

    bool isValid() const override { return node() != nullptr; }
    // Looked up through the view, so the parent is the interface that Qt keeps for it; null once
    // the view is gone.
    QAccessibleInterface *parent() const override {
        return m_view ? QAccessible::queryAccessibleInterface(m_view) : nullptr;
    }

    // Only the title editor while it is open: a screen reader reads a cell with children by its children,
    // so the buttons stand beside the rows in the tree, tied to their row by relations.
    int childCount() const override { return editor() ? 1 : 0; }
    QAccessibleInterface *child(int index) const override {
        EntryTitleField *field = index == 0 ? editor() : nullptr;
        return field ? QAccessible::queryAccessibleInterface(field) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        // Compared by widget and not by interface pointer, because the field's interface comes
        // from Qt and not from this row.
        EntryTitleField *field = editor();
        return field && child && child->object() == field ? 0 : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override {
        // The point arrives in screen coordinates, while the field's geometry is relative to the
        // viewport. Buttons aren't found here; the tree's childAt() looks for them.
        const QPoint at = m_view ? m_view->viewport()->mapFromGlobal(QPoint(x, y)) : QPoint();
        if (EntryTitleField *field = editor(); field && field->geometry().contains(at))
            return QAccessible::queryAccessibleInterface(field);
        return nullptr;
    }
    QAccessibleInterface *focusChild() const override {
        EntryTitleField *field = editor();
        return field && field->hasFocus() ? QAccessible::queryAccessibleInterface(field) : nullptr;
    }
    QList<std::pair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        // A row names its shown buttons under Controller, and a button names its row under
        // Controlled. The two sides have to stay in step, since this is the only link between
        // them: in the tree they are siblings.
        QList<std::pair<QAccessibleInterface *, QAccessible::Relation>> related;
        if (!match.testFlag(QAccessible::Controller))
            return related;
        for (const OutlineRowLayout::Button &shown : buttons())
            related.append({buttonInterface(shown.button.command), QAccessible::Controller});
        return related;
    }

    QString text(QAccessible::Text kind) const override {
        const QModelIndex row = index();
        if (!row.isValid())
            return {};
        if (kind != QAccessible::Name)
            return {};
        const QString name = row.data(Qt::AccessibleTextRole).toString();
        // Only the first reading is remembered here. If "Plan" was read and the title becomes
        // "Plan B", a second reading returns "Plan B" but the remembered name stays "Plan", so
        // announceOutlineName() still sees a change to report to the others.
        if (m_toldName.isEmpty())
            m_toldName = name;
        return name;
    }
    // The name assistive technologies were first given or last told of: each keeps what it read until told
    // the name changed. Empty while none has read it.
    const QString &toldName() const { return m_toldName; }
    void tellName(const QString &name) { m_toldName = name; }

    QRect rect() const override {
        const QModelIndex row = index();
        return row.isValid() ? onScreen(m_view->viewport(), m_view->visualRect(row)) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::TreeItem; }

    QAccessible::State state() const override {
        QAccessible::State state;
        const QModelIndex row = index();
        // The rest of the state needs a node and a rectangle, so a row that isn't shown reports
        // only that it is invalid.
        if (!row.isValid()) {
            state.invalid = true;
            return state;
        }
        const OutlineNode *shown = node();
        state.focusable = true;
        // Only the control that has the keyboard is focused: not the current row of an outline that lost
        // it, nor the row whose title editor has it.
        state.focused = m_view->hasFocus() && m_view->currentIndex() == row;
        state.active = state.focused;
        state.selectable = !shown->context;
        state.selected = m_view->selectionModel()->isSelected(row);
        state.readOnly = shown->context;
        state.hasPopup = !shown->context;
        // A row without children sets none of the three flags, so it isn't read out as a collapsed
        // branch.
        if (!shown->children.isEmpty()) {
            state.expandable = true;
            state.expanded = m_view->isExpanded(row);
            state.collapsed = !state.expanded;
        }
        if (!m_view->isVisible())
            state.invisible = true;
        // A row scrolled out of view remains valid and listed; it is only marked as offscreen.
        if (!m_view->viewport()->rect().intersects(m_view->visualRect(row)))
            state.offscreen = true;
        return state;
    }

    QStringList actionNames() const override {
        // A context row can at most be expanded or collapsed. Other rows can be pressed and offer
        // their menu, and can be toggled if they have children.
        const OutlineNode *shown = node();
        if (!shown)
            return {};
        QStringList names;
        if (!shown->context)
            names << pressAction();
        if (!shown->children.isEmpty())
            names << toggleAction();
        if (!shown->context)
            names << showMenuAction();
        return names;
    }
    void doAction(const QString &name) override {
        const QModelIndex row = index();
        // The caller may hold an older list of actions, so the name is checked against what the
        // row offers now.
        if (!row.isValid() || !actionNames().contains(name))
            return;
        if (name == pressAction()) {
            // Pressing a row gives the outline the keyboard and makes this row the whole
            // selection; it doesn't open the title editor.
            m_view->setFocus(Qt::OtherFocusReason);
            m_view->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect |
                                                               QItemSelectionModel::Rows);
        } else if (name == toggleAction()) {
            m_view->setExpanded(row, !m_view->isExpanded(row));
        } else if (name == showMenuAction() && m_view->contextMenuRequested) {
            // The menu is asked for at the middle of the row, in viewport coordinates, since there
            // is no pointer position to go by.
            m_view->contextMenuRequested(m_view->visualRect(row).center());
        }
    }

private:
    // An interface may be held longer than the widget lives. The pointer then turns null, node()
    // finds nothing and the row reports itself invalid.
    QPointer<KeyboardOutline> m_view;
    QString m_entryID;
    // Mutable because text() is const and still has to note the first reading.
    mutable QString m_toldName;
    mutable ui::AccessibleChildren<QString> m_buttons;
};

// One action button of a row, a push button that presses as a click does.
class OutlineAccessibleButton : public ui::PaintedAccessibleLeaf {
public:
    OutlineAccessibleButton(KeyboardOutline *view, QString entryID, QString command)
        : ui::PaintedAccessibleLeaf(view)
        , m_view(view)
        , m_entryID(std::move(entryID))
        , m_command(std::move(command)) {}

    OutlineAccessibleRow *row() const;

    // Searched anew among the buttons the row shows now. Once the row is neither hovered nor
    // selected there is no match and the button is invalid; the same object becomes valid again
    // when the row next shows it.
    std::optional<OutlineRowLayout::Button> button() const {
        const OutlineAccessibleRow *owner = row();
        if (!owner)
            return std::nullopt;
        for (const OutlineRowLayout::Button &shown : owner->buttons()) {
            if (shown.button.command == m_command)
                return shown;
        }
        return std::nullopt;
    }

    bool isValid() const override { return button().has_value(); }
    // The tree and not the row, to agree with OutlineAccessibleTree::child(), which lists the
    // buttons after the rows.
    QAccessibleInterface *parent() const override {
        return m_view ? QAccessible::queryAccessibleInterface(m_view) : nullptr;
    }
    QList<std::pair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        OutlineAccessibleRow *owner = match.testFlag(QAccessible::Controlled) ? row() : nullptr;
        if (!owner || !owner->isValid())
            return {};
        return {{owner, QAccessible::Controlled}};
    }

    QString text(QAccessible::Text kind) const override {
        // "Details" has a tip equal to its title and so gets no description, while a disabled
        // "Mark as task" is described by the sentence about task boundaries.
        const std::optional<OutlineRowLayout::Button> shown = button();
        if (!shown)
            return {};
        if (kind == QAccessible::Name)
            return shown->button.title;
        // A disabled button's tip says why; the name already says what it does.
        if (kind == QAccessible::Description && shown->button.toolTip != shown->button.title)
            return shown->button.toolTip;
        return {};
    }

    QRect rect() const override {
        const std::optional<OutlineRowLayout::Button> shown = button();
        return shown ? onScreen(m_view->viewport(), shown->rect) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State state;
        const std::optional<OutlineRowLayout::Button> shown = button();
        if (!shown) {
            state.invalid = true;
            return state;
        }
        // A disabled button is still valid and keeps its place among the children; it just offers
        // no press action.
        state.disabled = !shown->button.enabled;
        if (!m_view->isVisible())
            state.invisible = true;
        if (!m_view->viewport()->rect().intersects(shown->rect))
            state.offscreen = true;
        return state;
    }

    QStringList actionNames() const override {
        const std::optional<OutlineRowLayout::Button> shown = button();
        return shown && shown->button.enabled ? QStringList{pressAction()} : QStringList();
    }
    void doAction(const QString &name) override {
        if (name != pressAction() || !isValid())
            return;
        // Goes through the pane by command, where the button is looked up again and its enabled
        // state checked before anything runs.
        if (NativeOutline *pane = outlinePaneOf(m_view))
            pane->pressRowButton(m_entryID, m_command);
    }

    const QString &command() const { return m_command; }
    const QString &entryID() const { return m_entryID; }

private:
    QPointer<KeyboardOutline> m_view;
    QString m_entryID;
    QString m_command;
};

// The outline: its children are the rows it shows, in row order (the order its own events count in).
class OutlineAccessibleTree : public QAccessibleWidget {
public:
    explicit OutlineAccessibleTree(KeyboardOutline *view)
        : QAccessibleWidget(view, QAccessible::Tree) {
        // Changes only mark the row list as out of date, and rows() rebuilds it at the next
        // question. A burst of model signals therefore costs one rebuild at most.
        const auto invalidate = [this] { m_rowsValid = false; };
        m_connections << QObject::connect(view, &QTreeView::expanded, view, invalidate)
                      << QObject::connect(view, &QTreeView::collapsed, view, invalidate);
        // These connections follow the model that the view has at this moment, so the model must
        // be set before the interface is first asked for.
        if (QAbstractItemModel *model = view->model()) {
            m_connections << QObject::connect(model, &QAbstractItemModel::rowsInserted, view, invalidate)
                          << QObject::connect(model, &QAbstractItemModel::rowsRemoved, view, invalidate)
                          << QObject::connect(model, &QAbstractItemModel::rowsMoved, view, invalidate)
                          << QObject::connect(model, &QAbstractItemModel::layoutChanged, view, invalidate)
                          << QObject::connect(model, &QAbstractItemModel::modelReset, view, invalidate);
        }
    }

    ~OutlineAccessibleTree() override {
        // The connections have the view as their context, but their lambda uses this object, which
        // isn't a QObject and gets no automatic disconnection. Left in place, they would call into
        // a deleted tree when the view outlives it.
        for (const QMetaObject::Connection &connection : std::as_const(m_connections))
            QObject::disconnect(connection);
    }

    // The cast holds because the constructor accepts nothing but a KeyboardOutline.
    KeyboardOutline *view() const { return static_cast<KeyboardOutline *>(object()); }

    // The reference is to the cached list, so it changes with the next rebuild and isn't meant to
    // be kept across changes to the outline.
    const QStringList &rows() const {
        if (!m_rowsValid) {
            m_rows.clear();
            m_rowOf.clear();
            if (NativeOutline *pane = outlinePaneOf(view())) {
                for (const OutlineNode *node : pane->visibleNodes()) {
                    // The number is taken before the id is appended, so it equals the id's
                    // position in m_rows: the third id gets 2.
                    m_rowOf.insert(node->entry.id, int(m_rows.size()));
                    m_rows.append(node->entry.id);
                }
            }
            m_rowsValid = true;
        }
        return m_rows;
    }
    int rowOf(const QString &entryID) const {
        // Called for its effect: it refreshes m_rowOf if the rows have changed. An id without a
        // shown row gives -1.
        rows();
        return m_rowOf.value(entryID, -1);
    }
    int rowOf(const QModelIndex &index) const {
        return index.isValid() ? rowOf(index.data(OutlineTreeModel::EntryIDRole).toString()) : -1;
    }

    // Each shown button, as its row's entry id and its command.
    QList<std::pair<QString, QString>> buttons() const {
        // Only selected rows and the hovered one can show buttons, so the others aren't laid out
        // at all.
        QList<int> showing;
        const QModelIndexList selected = view()->selectionModel()->selectedRows();
        for (const QModelIndex &index : selected)
            showing.append(rowOf(index));
        showing.append(rowOf(QModelIndex(view()->hoveredIndex())));
        // child() and indexOfChild() both count in this order, so it must not depend on how the
        // selection was made. Selected rows 4 and 2 with the pointer on 4 give 4, 2, 4, which
        // becomes 2, 4.
        std::sort(showing.begin(), showing.end());
        showing.erase(std::unique(showing.begin(), showing.end()), showing.end());
        QList<std::pair<QString, QString>> pressable;
        for (int row : std::as_const(showing)) {
            // No hovered row, or one that isn't among the shown rows, comes out as -1.
            if (row < 0)
                continue;
            const QString &entryID = rows().at(row);
            for (const OutlineRowLayout::Button &shown : rowInterface(entryID)->buttons())
                pressable.append({entryID, shown.button.command});
        }
        return pressable;
    }
    QRect onScreenRect(const QRect &inViewport) const {
        return QRect(view()->viewport()->mapToGlobal(inViewport.topLeft()), inViewport.size());
    }

    // The row of `entryID` when one was handed out before.
    OutlineAccessibleRow *knownRow(const QString &entryID) const {
        // Never creates a row, so announceOutlineName() can tell the rows somebody has asked for
        // from those nobody has.
        return m_items.known<OutlineAccessibleRow>(entryID);
    }

    // The same entry gets the same interface again, which lets a client recognise a row after it
    // has moved.
    OutlineAccessibleRow *rowInterface(const QString &entryID) const {
        return m_items.get<OutlineAccessibleRow>(entryID,
                                                 [&] { return new OutlineAccessibleRow(view(), entryID); });
    }

    // The rows, then the buttons of the rows that show them (selected or under the pointer), in row order.
    int childCount() const override { return int(rows().size() + buttons().size()); }
    QAccessibleInterface *child(int index) const override {
        const QStringList &shown = rows();
        if (index >= 0 && index < shown.size())
            return rowInterface(shown.at(index));
        // Button numbers continue after the rows: with 10 rows, child 11 is the second button. A
        // negative index also ends up below zero here and gives null, which focusChild() relies
        // on.
        const QList<std::pair<QString, QString>> pressable = buttons();
        const qsizetype at = index - shown.size();
        if (at < 0 || at >= pressable.size())
            return nullptr;
        return rowInterface(pressable.at(at).first)->buttonInterface(pressable.at(at).second);
    }
    // The reverse of child(). Invalid rows and buttons give -1, and so does any other interface,
    // such as that of a title editor, which is a child of its row.
    int indexOfChild(const QAccessibleInterface *child) const override {
        if (const auto *row = dynamic_cast<const OutlineAccessibleRow *>(child))
            return row->isValid() ? rowOf(row->entryID()) : -1;
        const auto *button = dynamic_cast<const OutlineAccessibleButton *>(child);
        if (!button || !button->isValid())
            return -1;
        const qsizetype at = buttons().indexOf(std::pair(button->entryID(), button->command()));
        return at < 0 ? -1 : int(rows().size() + at);
    }
    QAccessibleInterface *childAt(int x, int y) const override {
        const QModelIndex under = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        const int row = rowOf(under);
        if (row < 0)
            return nullptr;
        OutlineAccessibleRow *item = rowInterface(rows().at(row));
        // Buttons are painted inside their row's area, so they are tried before the row itself is
        // given as the answer.
        for (const OutlineRowLayout::Button &shown : item->buttons()) {
            if (onScreenRect(shown.rect).contains(x, y))
                return item->buttonInterface(shown.button.command);
        }
        return item;
    }
    QAccessibleInterface *focusChild() const override {
        NativeOutline *pane = outlinePaneOf(view());
        // An open title editor with the keyboard comes first, although it is a child of its row
        // and not of the tree, because the view itself doesn't have the focus then.
        if (EntryTitleField *field = pane ? pane->editingField() : nullptr; field && field->hasFocus())
            return QAccessible::queryAccessibleInterface(field);
        if (view()->hasFocus())
            return child(rowOf(view()->currentIndex()));
        return nullptr;
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.multiSelectable = view()->selectionMode() == QAbstractItemView::ExtendedSelection;
        return state;
    }

private:
    QList<QMetaObject::Connection> m_connections;
    mutable QStringList m_rows;
    mutable QHash<QString, int> m_rowOf;
    // Starts as false, so the first question builds the list.
    mutable bool m_rowsValid = false;
    mutable ui::AccessibleChildren<QString> m_items;
};

OutlineAccessibleTree *outlineTreeOf(KeyboardOutline *view) {
    // The view's interface can be of another class, as it is for an outline outside a pane, and
    // the checked cast turns that into null.
    return view ? dynamic_cast<OutlineAccessibleTree *>(QAccessible::queryAccessibleInterface(view))
                : nullptr;
}

QAccessibleInterface *OutlineAccessibleRow::buttonInterface(const QString &command) const {
    // Defined down here because it needs the complete button class. A command gets one interface
    // per row, made when it is first asked for.
    return m_buttons.get<OutlineAccessibleButton>(
        command, [&] { return new OutlineAccessibleButton(m_view, m_entryID, command); });
}

OutlineAccessibleRow *OutlineAccessibleButton::row() const {
    OutlineAccessibleTree *tree = outlineTreeOf(m_view);
    // Asking the tree gives the same row object that its other users get, instead of a second one
    // for the same entry.
    return tree ? tree->rowInterface(m_entryID) : nullptr;
}

QAccessibleInterface *outlineAccessibleFactory(const QString &className, QObject *object) {
    // Qt offers a factory the names of an object's base classes too, and null lets it go on
    // looking. The match on the name is also what makes the cast below valid.
    if (className != QLatin1String(KeyboardOutline::staticMetaObject.className()) || !object ||
        !object->isWidgetType())
        return nullptr;
    auto *view = static_cast<KeyboardOutline *>(object);
    // An outline outside a pane has no rows of entries to speak of: the item view's own handling.
    return outlinePaneOf(view) ? new OutlineAccessibleTree(view) : nullptr;
}

} // namespace

void installOutlineAccessibility() {
    // Taking the factory out first means that repeated calls leave it registered once, as the
    // latest one installed.
    QAccessible::removeFactory(outlineAccessibleFactory);
    QAccessible::installFactory(outlineAccessibleFactory);
}

// Silent unless an assistive technology is listening and the outline itself has the keyboard, so a
// focused title editor isn't overridden by its row.
void announceOutlineFocus(KeyboardOutline *view) {
    if (!QAccessible::isActive() || !view || !view->hasFocus())
        return;
    OutlineAccessibleTree *tree = outlineTreeOf(view);
    const int row = tree ? tree->rowOf(view->currentIndex()) : -1;
    if (row < 0)
        return;
    QAccessibleEvent event(view, QAccessible::Focus);
    // The row number serves as the child number because the tree lists its rows before any
    // buttons.
    event.setChild(row);
    QAccessible::updateAccessibility(&event);
}

void announceOutlineSelection(KeyboardOutline *view, const QModelIndex &index, bool added) {
    if (!QAccessible::isActive() || !view)
        return;
    OutlineAccessibleTree *tree = outlineTreeOf(view);
    const int row = tree ? tree->rowOf(index) : -1;
    // A change to a row that isn't shown has no child number to report, so nothing is sent.
    if (row < 0)
        return;
    QAccessibleEvent event(view, added ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
    event.setChild(row);
    QAccessible::updateAccessibility(&event);
}

void announceOutlineName(KeyboardOutline *view, const QModelIndex &index) {
    if (!QAccessible::isActive() || !view || !index.isValid())
        return;
    OutlineAccessibleTree *tree = outlineTreeOf(view);
    OutlineAccessibleRow *row =
        tree ? tree->knownRow(index.data(OutlineTreeModel::EntryIDRole).toString()) : nullptr;
    const int at = row ? tree->rowOf(index) : -1;
    const QString name = index.data(Qt::AccessibleTextRole).toString();
    // A name nobody has read can't be out of date, and a name equal to the last one told is no
    // news; neither sends an event.
    if (at < 0 || row->toldName().isEmpty() || row->toldName() == name)
        return;
    // Noted before the event goes out, so a second call with the same name stays silent.
    row->tellName(name);
    QAccessibleEvent event(view, QAccessible::NameChanged);
    event.setChild(at);
    QAccessible::updateAccessibility(&event);
}

} // namespace kelm
