/*
 * Presents the painted rows of one list widget as a tree of accessible objects: the list, its
 * rows, and the buttons inside a row. Rows and buttons hold a key instead of a row number and look
 * the row up at each query, so they follow it through reloads and turn invalid once it goes.
 * Interfaces are built on first request, registered with QAccessible and remembered by id; the
 * list deletes its rows and a row deletes its buttons. Actions go back to the widget's own
 * press(), and focus announcements find their target through the same tree.
 */
#include "projects/organization_team_accessible.h"

#include "projects/organization_team_list.h"
#include "projects/organization_team_model.h"
#include "ui/accessibility/accessible_factory.h"
#include "ui/accessibility/painted_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

namespace kelm {

namespace {

using OrganizationPart = OrganizationTeamList::Part;

// The row of that key, or -1 once it has gone.
int organizationRowOfKey(const OrganizationTeamList *list, const QString &key) {
    // The list is null once the widget behind a caller's QPointer is destroyed, which then reads
    // the same as a row that has gone.
    return list ? list->rows().indexOfKey(key) : -1;
}

class OrganizationTeamAccessibleList;

// Declared ahead because a button has to reach its parent row through the list's interface, whose
// class comes last.
OrganizationTeamAccessibleList *organizationAccessibleListOf(OrganizationTeamList *list);

// A member row's "Needs input" button or conversations menu, followed by the row's key.
class OrganizationTeamAccessibleButton : public ui::PaintedAccessibleLeaf {
public:
    OrganizationTeamAccessibleButton(OrganizationTeamList *list, QString key, OrganizationPart part)
        : ui::PaintedAccessibleLeaf(list)
        , m_list(list)
        , m_key(std::move(key))
        , m_part(part) {}

    // The button exists only while its row does and the list still reports its part there. A row
    // can stay while one of its controls disappears, so finding the key alone is not enough; the
    // other methods treat -1 as gone.
    int row() const {
        const int row = organizationRowOfKey(m_list, m_key);
        return row >= 0 && m_list->parts(row).contains(m_part) ? row : -1;
    }
    OrganizationPart part() const { return m_part; }
    const QString &key() const { return m_key; }

    bool isValid() const override { return row() >= 0; }
    QAccessibleInterface *parent() const override;

    // The name is built from the row's member, so the list must report button parts only for rows
    // that have one. Texts other than name and description come back empty.
    QString text(QAccessible::Text kind) const override {
        const int at = row();
        if (at < 0)
            return {};
        const OrganizationTeamRow &shown = m_list->rows().row(at);
        if (kind == QAccessible::Name)
            return (m_part == OrganizationPart::InputBadge
                        ? QStringLiteral("Show input needed from ")
                        : QStringLiteral("Conversations needing attention for ")) +
                   shown.member->name;
        if (kind == QAccessible::Description)
            return OrganizationTeamDelegate::toolTip(shown, m_part);
        return {};
    }

    // partRect() is in viewport coordinates, while assistive technologies expect screen
    // coordinates.
    QRect rect() const override {
        const int at = row();
        return at >= 0 ? onScreen(m_list->viewport(), m_list->partRect(at, m_part)) : QRect();
    }
    QAccessible::Role role() const override {
        return m_part == OrganizationPart::Menu ? QAccessible::ButtonMenu : QAccessible::Button;
    }
    // Focus needs three things to agree: the list has the keyboard, this row is current, and the
    // keyboard is on this part. Row and button compare the same keyboard part, so they do not both
    // claim focus.
    QAccessible::State state() const override {
        QAccessible::State state;
        const int at = row();
        // Nothing else can be asked of a row that is gone, so only the invalid flag is reported.
        if (at < 0) {
            state.invalid = true;
            return state;
        }
        state.focusable = true;
        state.focused =
            m_list->hasFocus() && m_list->currentIndex().row() == at && m_list->keyboardPart() == m_part;
        state.active = state.focused;
        state.hasPopup = true;
        if (!m_list->isVisible())
            state.invisible = true;
        // Scrolled out of view is not the same as hidden: the button stays in the tree and can
        // still be pressed.
        if (!m_list->viewport()->rect().intersects(m_list->partRect(at, m_part)))
            state.offscreen = true;
        return state;
    }

    QStringList actionNames() const override {
        if (!isValid())
            return {};
        QStringList names{pressAction()};
        // The menu offers a second action name, but both names end in the same press().
        if (m_part == OrganizationPart::Menu)
            names << showMenuAction();
        return names;
    }
    void doAction(const QString &name) override {
        const int at = row();
        // Names that are not offered are ignored, and so is a request that arrives after the
        // button has gone.
        if (at >= 0 && actionNames().contains(name))
            m_list->press(at, m_part);
    }

private:
    // Guarded because an assistive technology may still query this object after the widget is
    // destroyed.
    QPointer<OrganizationTeamList> m_list;
    QString m_key;
    OrganizationPart m_part;
};

// One row, followed by its key so that it stays the same row as the overview reloads.
class OrganizationTeamAccessibleRow : public ui::PaintedAccessible {
public:
    OrganizationTeamAccessibleRow(OrganizationTeamList *list, QString key)
        : ui::PaintedAccessible(list)
        , m_list(list)
        , m_key(std::move(key)) {}
    // Registered interfaces belong to QAccessible's cache, so they are released by id and not with
    // delete.
    ~OrganizationTeamAccessibleRow() override {
        for (QAccessible::Id id : std::as_const(m_buttons))
            QAccessible::deleteAccessibleInterface(id);
    }

    int row() const { return organizationRowOfKey(m_list, m_key); }
    const QString &key() const { return m_key; }

    // Main stands for the row itself and is no child. With the parts Main, InputBadge and Menu,
    // the children are InputBadge at 0 and Menu at 1; the order here defines the child indexes.
    QList<OrganizationPart> buttons() const {
        QList<OrganizationPart> parts = m_list ? m_list->parts(row()) : QList<OrganizationPart>();
        parts.removeAll(OrganizationPart::Main);
        return parts;
    }
    // Returns null for Main and for parts the row does not have. focusChild() and the focus
    // announcement rely on that to fall back to the row.
    QAccessibleInterface *buttonInterface(OrganizationPart part) const {
        if (!buttons().contains(part))
            return nullptr;
        if (const auto it = m_buttons.constFind(int(part)); it != m_buttons.constEnd()) {
            // The cache may have dropped the interface since, in which case the id finds nothing
            // and a new button replaces the entry below.
            if (QAccessibleInterface *known = QAccessible::accessibleInterface(*it))
                return known;
        }
        auto *button = new OrganizationTeamAccessibleButton(m_list, m_key, part);
        // Registering hands the button over to QAccessible; only its id is kept, for reuse and for
        // the destructor.
        m_buttons.insert(int(part), QAccessible::registerAccessibleInterface(button));
        return button;
    }

    bool isValid() const override { return row() >= 0; }
    QAccessibleInterface *parent() const override {
        return m_list ? QAccessible::queryAccessibleInterface(m_list) : nullptr;
    }
    int childCount() const override { return int(buttons().size()); }
    QAccessibleInterface *child(int index) const override {
        const QList<OrganizationPart> shown = buttons();
        return index >= 0 && index < shown.size() ? buttonInterface(shown.at(index)) : nullptr;
    }
    // Comparing keys rejects a button of another row, which could have the same part.
    int indexOfChild(const QAccessibleInterface *child) const override {
        const auto *button = dynamic_cast<const OrganizationTeamAccessibleButton *>(child);
        return button && button->key() == m_key ? int(buttons().indexOf(button->part())) : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override {
        for (OrganizationPart part : buttons()) {
            QAccessibleInterface *button = buttonInterface(part);
            if (button && button->rect().contains(x, y))
                return button;
        }
        return nullptr;
    }
    // Null also when the keyboard is on the row itself, because Main has no button interface.
    QAccessibleInterface *focusChild() const override {
        if (!m_list || !m_list->hasFocus() || m_list->currentIndex().row() != row())
            return nullptr;
        return buttonInterface(m_list->keyboardPart());
    }

    QString text(QAccessible::Text kind) const override {
        const int at = row();
        if (at < 0)
            return {};
        if (kind == QAccessible::Name)
            return m_list->rows().index(at).data(Qt::AccessibleTextRole).toString();
        // The description reuses the tooltip for what pressing does, so it is empty for group
        // headers and for rows that do nothing.
        if (kind == QAccessible::Description)
            return OrganizationTeamDelegate::toolTip(m_list->rows().row(at), mainPart(at));
        return {};
    }
    QRect rect() const override {
        const int at = row();
        return at >= 0 ? onScreen(m_list->viewport(), m_list->visualRect(m_list->rows().index(at))) : QRect();
    }

    // What pressing the row does, by its kind; None for a row that does nothing.
    OrganizationPart mainPart(int at) const {
        const OrganizationTeamRow &shown = m_list->rows().row(at);
        switch (shown.kind) {
        case OrganizationTeamRow::Kind::Member:
            return OrganizationPart::Main;
        case OrganizationTeamRow::Kind::SectionHeader:
            // A section without a project has nothing to open, so it takes no focus and offers no
            // action.
            return shown.projectID ? OrganizationPart::ProjectTitle : OrganizationPart::None;
        case OrganizationTeamRow::Kind::GroupHeader:
            return OrganizationPart::GroupHeader;
        case OrganizationTeamRow::Kind::AddChief:
            return OrganizationPart::AddChief;
        case OrganizationTeamRow::Kind::Text:
            return OrganizationPart::None;
        }
        return OrganizationPart::None;
    }

    QAccessible::Role role() const override {
        const int at = row();
        if (at < 0)
            return QAccessible::ListItem;
        switch (m_list->rows().row(at).kind) {
        case OrganizationTeamRow::Kind::SectionHeader:
        case OrganizationTeamRow::Kind::GroupHeader:
            return QAccessible::Heading;
        case OrganizationTeamRow::Kind::Text:
            return QAccessible::StaticText;
        case OrganizationTeamRow::Kind::AddChief:
        case OrganizationTeamRow::Kind::Member:
            break;
        }
        return QAccessible::ListItem;
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        const int at = row();
        if (at < 0) {
            state.invalid = true;
            return state;
        }
        const OrganizationTeamRow &shown = m_list->rows().row(at);
        // A row that does nothing is no place for the keyboard to be told about.
        state.focusable = mainPart(at) != OrganizationPart::None;
        // When the keyboard is on one of the row's buttons, that button reports the focus and the
        // row does not.
        state.focused = state.focusable && m_list->hasFocus() && m_list->currentIndex().row() == at &&
                        m_list->keyboardPart() == OrganizationPart::Main;
        state.active = state.focused;
        // Only group headers fold, so only they carry the expanded and collapsed flags, which must
        // stay opposite.
        if (shown.kind == OrganizationTeamRow::Kind::GroupHeader) {
            state.expandable = true;
            state.expanded = !shown.collapsed;
            state.collapsed = shown.collapsed;
        }
        if (!m_list->isVisible())
            state.invisible = true;
        if (!m_list->viewport()->rect().intersects(m_list->visualRect(m_list->rows().index(at))))
            state.offscreen = true;
        return state;
    }

    QStringList actionNames() const override {
        const int at = row();
        if (at < 0 || mainPart(at) == OrganizationPart::None)
            return {};
        // A group header is announced as something to toggle, in keeping with its expandable
        // state; the other active rows are pressed.
        if (mainPart(at) == OrganizationPart::GroupHeader)
            return {toggleAction()};
        return {pressAction()};
    }
    void doAction(const QString &name) override {
        const int at = row();
        // Main is passed whatever the kind of row, so what it means for a header or the add row is
        // left to press().
        if (at >= 0 && actionNames().contains(name))
            m_list->press(at, OrganizationPart::Main);
    }

private:
    QPointer<OrganizationTeamList> m_list;
    QString m_key;
    // Button ids by part. Mutable because the const child queries create buttons on demand.
    mutable QHash<int, QAccessible::Id> m_buttons;
};

// Keeps Qt's standard widget behaviour for the list itself but replaces its children: they are the
// model's rows, not child widgets.
class OrganizationTeamAccessibleList : public QAccessibleWidget {
public:
    explicit OrganizationTeamAccessibleList(OrganizationTeamList *list)
        : QAccessibleWidget(list, QAccessible::List) {}
    ~OrganizationTeamAccessibleList() override {
        for (QAccessible::Id id : std::as_const(m_rows))
            QAccessible::deleteAccessibleInterface(id);
    }

    // The constructor accepts only this list type, so the static cast holds. The result is used
    // without a null check, so these queries need a living widget.
    OrganizationTeamList *list() const { return static_cast<OrganizationTeamList *>(object()); }

    // Finds the interface by the row's key, not its position. If a row is inserted above row 2,
    // asking for row 3 afterwards returns the object that row 2 had, so a screen reader keeps its
    // place.
    OrganizationTeamAccessibleRow *rowInterface(int row) const {
        if (row < 0 || row >= list()->rows().rowCount())
            return nullptr;
        const QString key = list()->rows().row(row).key;
        if (const auto it = m_rows.constFind(key); it != m_rows.constEnd()) {
            // The static cast relies on this hash holding only ids registered just below.
            if (auto *known =
                    static_cast<OrganizationTeamAccessibleRow *>(QAccessible::accessibleInterface(*it)))
                return known;
        }
        auto *item = new OrganizationTeamAccessibleRow(list(), key);
        // Entries are not removed when their row goes; they stay until the list's interface is
        // destroyed, and a key that comes back finds its old entry.
        m_rows.insert(key, QAccessible::registerAccessibleInterface(item));
        return item;
    }

    int childCount() const override { return list()->rows().rowCount(); }
    QAccessibleInterface *child(int index) const override { return rowInterface(index); }
    int indexOfChild(const QAccessibleInterface *child) const override {
        const auto *row = dynamic_cast<const OrganizationTeamAccessibleRow *>(child);
        // The row looks up its own current position, which is -1 once its key has gone.
        return row ? row->row() : -1;
    }
    // Takes a screen point, maps it to the viewport to find the row, then prefers a button under
    // the point over the row holding it.
    QAccessibleInterface *childAt(int x, int y) const override {
        const QModelIndex row = list()->indexAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
        OrganizationTeamAccessibleRow *item = row.isValid() ? rowInterface(row.row()) : nullptr;
        if (!item)
            return nullptr;
        QAccessibleInterface *button = item->childAt(x, y);
        return button ? button : item;
    }
    // Answers with the innermost control: the button that has the keyboard, otherwise the row if
    // it can take focus, otherwise nothing.
    QAccessibleInterface *focusChild() const override {
        if (!list()->hasFocus())
            return nullptr;
        OrganizationTeamAccessibleRow *row = rowInterface(list()->currentIndex().row());
        if (!row)
            return nullptr;
        if (QAccessibleInterface *button = row->focusChild())
            return button;
        return row->state().focusable ? row : nullptr;
    }

private:
    mutable QHash<QString, QAccessible::Id> m_rows;
};

// Defined here because it needs the complete list class. Once the key has gone the row is -1, and
// rowInterface() answers that with null.
QAccessibleInterface *OrganizationTeamAccessibleButton::parent() const {
    OrganizationTeamAccessibleList *owner = organizationAccessibleListOf(m_list);
    return owner ? owner->rowInterface(organizationRowOfKey(m_list, m_key)) : nullptr;
}

OrganizationTeamAccessibleList *organizationAccessibleListOf(OrganizationTeamList *list) {
    // The dynamic cast gives null if Qt built some other interface for the widget, as it does when
    // the factory was not installed first.
    return list ? dynamic_cast<OrganizationTeamAccessibleList *>(QAccessible::queryAccessibleInterface(list))
                : nullptr;
}

} // namespace

// Call this before any such list is queried: Qt keeps the first interface it makes for a widget,
// so a list queried earlier would keep the generic one.
void installOrganizationTeamAccessibility() {
    ui::installAccessibleFactory<OrganizationTeamList, OrganizationTeamAccessibleList>();
}

void announceOrganizationTeamFocus(OrganizationTeamList *list) {
    // Without an active assistive technology or the keyboard there is nobody to tell, and no
    // interfaces are created needlessly.
    if (!QAccessible::isActive() || !list || !list->hasFocus())
        return;
    OrganizationTeamAccessibleList *owner = organizationAccessibleListOf(list);
    const int at = list->currentIndex().row();
    OrganizationTeamAccessibleRow *row = owner ? owner->rowInterface(at) : nullptr;
    if (!row)
        return;
    // On Main this is null, and the event below names the row instead.
    if (QAccessibleInterface *button = row->buttonInterface(list->keyboardPart())) {
        QAccessibleEvent event(button, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
        return;
    }
    // The row is announced as a child of the list: Qt resolves the index through the list's
    // child(), which yields the same row interface.
    QAccessibleEvent event(list, QAccessible::Focus);
    event.setChild(at);
    QAccessible::updateAccessibility(&event);
}

} // namespace kelm
