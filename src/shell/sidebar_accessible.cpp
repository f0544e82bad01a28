/*
 * Builds the accessibility tree of the sidebar: the list, a child for each model row, and a button
 * below each section header that offers the shortcut menu. Row and button objects hold the row's
 * key instead of an index and look the row up again on each query, so they follow it through moves
 * and turn invalid when it goes. The list keeps its row objects by key, and a row creates its
 * button on first need and deletes it with itself. Actions are passed to the view's own methods,
 * which do the choosing and open the menus.
 */
#include "shell/sidebar_accessible.h"

#include "shell/sidebar_delegate.h"
#include "shell/sidebar_list_view.h"
#include "shell/sidebar_model.h"
#include "ui/accessibility/accessible_children.h"
#include "ui/accessibility/accessible_factory.h"
#include "ui/accessibility/combo_accessible.h"
#include "ui/accessibility/painted_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QItemSelectionModel>
#include <QPointer>

namespace kelm {

namespace {

// The view's rows; none while the view is being taken down.
const SidebarModel *rowsOf(const SidebarListView *view) {
    // The cast also gives null for a missing model or one of another type; callers treat null as a
    // list without rows.
    return view ? qobject_cast<const SidebarModel *>(view->model()) : nullptr;
}

// The gear button of a section header that offers the shortcut menu: a control of its own, named by what
// it sets, whose press opens the menu as a click on it does.
class SidebarShortcutButton : public ui::PaintedAccessibleLeaf {
public:
    SidebarShortcutButton(SidebarListView *view, QString headerKey)
        : ui::PaintedAccessibleLeaf(view)
        , m_view(view)
        , m_key(std::move(headerKey)) {}

    // Finds the header afresh and checks that it still offers the menu. The button therefore turns
    // invalid when the menu is withdrawn, even though the header row stays.
    QModelIndex header() const {
        const SidebarModel *rows = rowsOf(m_view);
        const QModelIndex row = rows ? rows->indexOfKey(m_key) : QModelIndex();
        return row.isValid() && row.data(SidebarModel::ShortcutMenuRole).toBool() ? row : QModelIndex();
    }

    bool isValid() const override { return header().isValid(); }
    QAccessibleInterface *parent() const override;

    QString text(QAccessible::Text kind) const override {
        const QModelIndex row = header();
        if (!row.isValid())
            return {};
        // A header shown as "Design" gives the button the name "Design shortcut visibility", which
        // tells it apart from the buttons of other sections.
        if (kind == QAccessible::Name)
            return row.data().toString() + QStringLiteral(" shortcut visibility");
        if (kind == QAccessible::Description)
            return row.data(Qt::AccessibleDescriptionRole).toString();
        return {};
    }

    QRect rect() const override {
        const QModelIndex row = header();
        if (!row.isValid())
            return {};
        const QRect button = m_view->shortcutButtonRect(row);
        return onScreen(m_view->viewport(), button);
    }
    QAccessible::Role role() const override { return QAccessible::ButtonMenu; }
    QAccessible::State state() const override {
        QAccessible::State state;
        const QModelIndex row = header();
        if (!row.isValid()) {
            state.invalid = true;
            return state;
        }
        state.hasPopup = true;
        // The arrow keys stop here: the keyboard is on the button while its header is current.
        state.focusable = true;
        state.focused = m_view->hasFocus() && m_view->currentIndex() == row;
        // Both rectangles are in viewport coordinates; no overlap means the header is scrolled out
        // of sight.
        if (!m_view->viewport()->rect().intersects(m_view->shortcutButtonRect(row)))
            state.offscreen = true;
        return state;
    }

    QStringList actionNames() const override {
        return isValid() ? QStringList{pressAction(), showMenuAction()} : QStringList();
    }
    // Press and show-menu do the same thing here. The header is looked up again because it may
    // have gone since the action names were read.
    void doAction(const QString &name) override {
        const QModelIndex row = header();
        if (row.isValid() && (name == pressAction() || name == showMenuAction()))
            m_view->openShortcutMenu(row);
    }

private:
    QPointer<SidebarListView> m_view;
    QString m_key;
};

// One row, followed by its key so that it stays the same row through moves; invalid once it has gone.
class SidebarAccessibleItem : public ui::PaintedAccessible {
public:
    SidebarAccessibleItem(SidebarListView *view, QString key)
        : ui::PaintedAccessible(view)
        , m_view(view)
        , m_key(std::move(key)) {}
    // The button was registered with Qt, which holds it under its ID, so it is deleted through
    // that ID and not with delete. An ID of 0 means no button was ever made.
    ~SidebarAccessibleItem() override {
        if (m_shortcut)
            QAccessible::deleteAccessibleInterface(m_shortcut);
    }
    const QString &key() const { return m_key; }

    QModelIndex index() const {
        const SidebarModel *rows = rowsOf(m_view);
        return rows ? rows->indexOfKey(m_key) : QModelIndex();
    }

    bool isValid() const override { return index().isValid(); }
    QAccessibleInterface *parent() const override {
        return m_view ? QAccessible::queryAccessibleInterface(m_view) : nullptr;
    }
    // A header's shortcut button, while it offers the menu.
    QAccessibleInterface *shortcutButton() const {
        // A row that has gone gives an invalid index, whose data is empty and reads as false, so
        // it has no button either.
        if (!index().data(SidebarModel::ShortcutMenuRole).toBool())
            return nullptr;
        // The ID may outlast the interface it stood for. When Qt no longer knows it, a new button
        // is made and registered below.
        if (QAccessibleInterface *known = m_shortcut ? QAccessible::accessibleInterface(m_shortcut) : nullptr)
            return known;
        auto *button = new SidebarShortcutButton(m_view, m_key);
        m_shortcut = QAccessible::registerAccessibleInterface(button);
        return button;
    }
    QAccessibleInterface *child(int index) const override { return index == 0 ? shortcutButton() : nullptr; }
    // Counting may create the button, as it goes through the same lookup as child; the two
    // therefore agree on whether there is one.
    int childCount() const override { return shortcutButton() ? 1 : 0; }
    int indexOfChild(const QAccessibleInterface *child) const override {
        // The null test comes first because shortcutButton can be null as well, and two nulls
        // would otherwise match as child 0.
        return child && child == shortcutButton() ? 0 : -1;
    }
    // Takes screen coordinates, the same as the button's rect. A point elsewhere on the row gives
    // null, which leaves the row itself as the hit.
    QAccessibleInterface *childAt(int x, int y) const override {
        QAccessibleInterface *button = shortcutButton();
        return button && button->rect().contains(x, y) ? button : nullptr;
    }

    QString text(QAccessible::Text kind) const override {
        const QModelIndex row = index();
        if (!row.isValid())
            return {};
        if (kind == QAccessible::Name)
            return row.data(Qt::AccessibleTextRole).toString();
        // A header's help text belongs to its shortcut button, which says it.
        if (kind == QAccessible::Description && !row.data(SidebarModel::ShortcutMenuRole).toBool())
            return row.data(Qt::AccessibleDescriptionRole).toString();
        return {};
    }

    QRect rect() const override {
        const QModelIndex row = index();
        if (!row.isValid())
            return {};
        // Uses the delegate's content rectangle, which may differ from the full row that
        // visualRect returns.
        const QRect rect = SidebarDelegate::contentRect(m_view->visualRect(row), row);
        return onScreen(m_view->viewport(), rect);
    }

    QAccessible::Role role() const override {
        const QModelIndex row = index();
        // Headers and loading rows get roles of their own; the other kinds leave the switch and
        // are list items.
        switch (SidebarItem::Kind(row.data(SidebarModel::KindRole).toInt())) {
        case SidebarItem::Kind::Header:
            return QAccessible::Heading;
        case SidebarItem::Kind::Loading:
            return QAccessible::StaticText;
        case SidebarItem::Kind::Row:
        case SidebarItem::Kind::Block:
            break;
        }
        return QAccessible::ListItem;
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        const QModelIndex row = index();
        if (!row.isValid()) {
            state.invalid = true;
            return state;
        }
        // A valid index proves that the view and its model are there, so the result of rowsOf
        // needs no null test here.
        const SidebarItem &item = rowsOf(m_view)->item(row.row());
        if (item.selectable()) {
            state.selectable = true;
            state.selected = m_view->selectionModel()->isSelected(row);
        }
        // A header's stop is its shortcut button, a child of its own.
        if (item.keyboardStop() && !item.shortcutMenu) {
            state.focusable = true;
            state.focused = m_view->hasFocus() && m_view->currentIndex() == row;
        }
        state.disabled = item.disabled;
        state.busy = item.kind == SidebarItem::Kind::Loading;
        state.hasPopup = item.hasMenu();
        if (!m_view->viewport()->rect().intersects(m_view->visualRect(row)))
            state.offscreen = true;
        return state;
    }

    QStringList actionNames() const override {
        QStringList names;
        const QModelIndex row = index();
        if (!row.isValid())
            return names;
        const SidebarItem &item = rowsOf(m_view)->item(row.row());
        // "Add team member…" is no place to go but acts as a click does.
        if (item.selectable() || (item.addMember && !item.disabled))
            names << pressAction();
        // A header's menu is its shortcut button's, the one control there.
        if (item.hasMenu())
            names << showMenuAction();
        return names;
    }
    // Only actions that the row offers at this moment are carried out, so a name read before the
    // row changed does nothing once it no longer applies.
    void doAction(const QString &name) override {
        const QModelIndex row = index();
        if (!row.isValid() || !actionNames().contains(name))
            return;
        if (name == pressAction())
            m_view->choose(row);
        else if (name == showMenuAction())
            m_view->openRowMenu(row, rect().bottomLeft());
    }

private:
    QPointer<SidebarListView> m_view;
    QString m_key;
    // Mutable because const queries such as childCount create the button on demand.
    mutable QAccessible::Id m_shortcut = 0;
};

// Goes through the list's child method to reach the row object the list hands out, not a second
// one for the same key. A row number out of range comes back as null.
QAccessibleInterface *SidebarShortcutButton::parent() const {
    QAccessibleInterface *list = m_view ? QAccessible::queryAccessibleInterface(m_view) : nullptr;
    const SidebarModel *rows = rowsOf(m_view);
    return list && rows ? list->child(rows->rowOfKey(m_key)) : nullptr;
}

class SidebarAccessibleList : public QAccessibleWidget {
public:
    explicit SidebarAccessibleList(SidebarListView *view)
        : QAccessibleWidget(view, QAccessible::List) {}

    SidebarListView *view() const { return static_cast<SidebarListView *>(object()); }

    QString text(QAccessible::Text kind) const override {
        const QString text = QAccessibleWidget::text(kind);
        // The fallback applies to the name only, and only when the widget supplies none.
        return kind == QAccessible::Name && text.isEmpty() ? QStringLiteral("Sidebar") : text;
    }

    int childCount() const override {
        const SidebarModel *rows = rowsOf(view());
        return rows ? rows->rowCount() : 0;
    }

    QAccessibleInterface *child(int index) const override {
        // With no model the count is 0, so every index is refused here and rows can be used below
        // without a null test.
        if (index < 0 || index >= childCount())
            return nullptr;
        const SidebarModel *rows = rowsOf(view());
        const QModelIndex row = rows->index(index);
        // A row that carries a widget is represented by that widget's own interface; only rows
        // without one get a painted item.
        if (QWidget *widget = view()->indexWidget(row))
            return QAccessible::queryAccessibleInterface(widget);
        // Asking by key means that a row moved from position 5 to 2 is still looked up under the
        // same entry.
        const QString key = rows->item(index).key;
        return m_items.get<SidebarAccessibleItem>(key,
                                                  [&] { return new SidebarAccessibleItem(view(), key); });
    }

    int indexOfChild(const QAccessibleInterface *child) const override {
        if (!child)
            return -1;
        // A painted item reports where its key is now. Anything else is compared with the widgets
        // on the rows, and rows without a widget are skipped so that null can't match null.
        if (const auto *item = dynamic_cast<const SidebarAccessibleItem *>(child)) {
            const QModelIndex row = item->index();
            return row.isValid() ? row.row() : -1;
        }
        for (int row = 0; row < childCount(); ++row) {
            const QWidget *widget = view()->indexWidget(view()->model()->index(row, 0));
            if (widget && widget == child->object())
                return row;
        }
        return -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override {
        // The point comes in screen coordinates, while indexAt expects those of the viewport.
        const QModelIndex row = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return row.isValid() ? child(row.row()) : nullptr;
    }

    // The row the keys are on, while the list has the keyboard.
    QAccessibleInterface *focusChild() const override {
        const QModelIndex current = view()->currentIndex();
        return view()->hasFocus() && view()->isActiveWindow() && current.isValid() ? child(current.row())
                                                                                   : nullptr;
    }

private:
    mutable ui::AccessibleChildren<QString> m_items;
};

} // namespace

// Only the list needs a factory: it creates the row objects itself, and they create their buttons.
void installSidebarAccessibility() {
    ui::installAccessibleFactory<SidebarListView, SidebarAccessibleList>();
}

} // namespace kelm
