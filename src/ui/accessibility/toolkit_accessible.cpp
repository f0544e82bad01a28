/*
 * Wraps the toolkit's interface for a widget, so that a subclass changes only what it must. A
 * factory gets the inner interface from toolkitInterface and hands it to the constructor, which
 * keeps its pointer and id. Actions are answered here first, then passed on.
 */
#include "ui/accessibility/toolkit_accessible.h"

#include <QAbstractButton>
#include <QWidget>

namespace kelm::ui {

ToolkitAccessible::ToolkitAccessible(QObject *object, QAccessibleInterface *own)
    : QAccessibleObject(object)
    , m_own(own)
    , m_ownID(QAccessible::uniqueId(own)) {}

ToolkitAccessible::~ToolkitAccessible() {
    // The inner interface may already be gone from the toolkit's cache, so it is deleted only
    // while its id still leads to it.
    if (QAccessible::accessibleInterface(m_ownID) == m_own)
        QAccessible::deleteAccessibleInterface(m_ownID);
}

bool ToolkitAccessible::isValid() const {
    // The id is checked before the pointer is followed, which may dangle.
    return QAccessibleObject::isValid() && QAccessible::accessibleInterface(m_ownID) == m_own &&
           m_own->isValid();
}

void *ToolkitAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface *>(this);
    return m_own->interface_cast(type);
}

QStringList ToolkitAccessible::actionNames() const {
    QStringList names = ownActions() ? ownActions()->actionNames() : QStringList();
    if (addsFocus(names))
        names << setFocusAction();
    return names;
}

void ToolkitAccessible::doAction(const QString &action) {
    // The toolkit toggles a checkable button without a click, which whatever follows the button's clicks
    // never hears: a screen reader's toggle is the person's click.
    if (auto *button = qobject_cast<QAbstractButton *>(object());
        button && button->isCheckable() && action == toggleAction()) {
        // A disabled button's toggle ends here too, without reaching the toolkit.
        if (button->isEnabled())
            button->click();
        return;
    }
    if (action == setFocusAction() && addsFocus(ownActions() ? ownActions()->actionNames() : QStringList()))
        static_cast<QWidget *>(object())->setFocus(Qt::OtherFocusReason);
    else if (ownActions())
        ownActions()->doAction(action);
}

QStringList ToolkitAccessible::keyBindingsForAction(const QString &action) const {
    return ownActions() ? ownActions()->keyBindingsForAction(action) : QStringList();
}

bool ToolkitAccessible::addsFocus(const QStringList &names) const {
    const auto *widget = qobject_cast<const QWidget *>(object());
    // StrongFocus (11) holds the TabFocus bit (1) and gains the action; ClickFocus (2) does not.
    return widget && !names.contains(setFocusAction()) && widget->isEnabled() &&
           (widget->focusPolicy() & Qt::TabFocus);
}

QAccessibleInterface *toolkitInterface(QObject *object, QObject *&making) {
    // The query asks the calling factory again: finding the object in `making`, it declines, which
    // stops endless recursion.
    making = object;
    QAccessibleInterface *own = QAccessible::queryAccessibleInterface(object);
    making = nullptr;
    return own && own->object() == object ? own : nullptr;
}

} // namespace kelm::ui
