#include "ui/tool_button_accessible.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QToolButton>

namespace kelm::ui {

namespace {

// The toolkit's interface, asked for everything; the focus action is added where it is missing. The
// popup mode is read when asked, as a button may be given it after its interface was made.
class ToolButtonAccessible : public QAccessibleObject, public QAccessibleActionInterface {
public:
    ToolButtonAccessible(QToolButton *button, QAccessibleInterface *own)
        : QAccessibleObject(button)
        , m_own(own)
        , m_ownID(QAccessible::uniqueId(own)) {}

    ~ToolButtonAccessible() override {
        if (QAccessible::accessibleInterface(m_ownID) == m_own)
            QAccessible::deleteAccessibleInterface(m_ownID);
    }

    bool isValid() const override {
        return QAccessibleObject::isValid() && QAccessible::accessibleInterface(m_ownID) == m_own &&
               m_own->isValid();
    }
    QWindow *window() const override { return m_own->window(); }
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        return m_own->relations(match);
    }
    QAccessibleInterface *focusChild() const override { return m_own->focusChild(); }
    QAccessibleInterface *childAt(int x, int y) const override { return m_own->childAt(x, y); }
    QAccessibleInterface *parent() const override { return m_own->parent(); }
    QAccessibleInterface *child(int index) const override { return m_own->child(index); }
    int childCount() const override { return m_own->childCount(); }
    int indexOfChild(const QAccessibleInterface *child) const override { return m_own->indexOfChild(child); }
    QString text(QAccessible::Text kind) const override { return m_own->text(kind); }
    void setText(QAccessible::Text kind, const QString &text) override { m_own->setText(kind, text); }
    QRect rect() const override { return m_own->rect(); }
    QAccessible::Role role() const override { return m_own->role(); }
    QAccessible::State state() const override { return m_own->state(); }
    void *interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return m_own->interface_cast(type);
    }

    QStringList actionNames() const override {
        QStringList names = own() ? own()->actionNames() : QStringList();
        if (addsFocus(names))
            names << setFocusAction();
        return names;
    }
    void doAction(const QString &action) override {
        if (action == setFocusAction() && addsFocus(own() ? own()->actionNames() : QStringList()))
            button()->setFocus(Qt::OtherFocusReason);
        else if (own())
            own()->doAction(action);
    }
    QStringList keyBindingsForAction(const QString &action) const override {
        return own() ? own()->keyBindingsForAction(action) : QStringList();
    }

private:
    QToolButton *button() const { return static_cast<QToolButton *>(object()); }
    QAccessibleActionInterface *own() const { return m_own->actionInterface(); }

    bool addsFocus(const QStringList &names) const {
        return !names.contains(setFocusAction()) && button()->isEnabled() &&
               (button()->focusPolicy() & Qt::TabFocus);
    }

    QAccessibleInterface *m_own;
    QAccessible::Id m_ownID;
};

QAccessibleInterface *toolButtonFactory(const QString &className, QObject *object) {
    // The button whose toolkit interface is being made right now, asked for by the line below.
    static QObject *making = nullptr;
    if (className != QLatin1String("QToolButton") || !object || !object->isWidgetType() || object == making)
        return nullptr;
    auto *button = qobject_cast<QToolButton *>(object);
    if (!button)
        return nullptr;
    // Kept for the button until this interface replaces it there, and deleted with it.
    making = object;
    QAccessibleInterface *own = QAccessible::queryAccessibleInterface(object);
    making = nullptr;
    if (!own || own->object() != object)
        return nullptr;
    return new ToolButtonAccessible(button, own);
}

} // namespace

void installToolButtonAccessibility() {
    // Factories installed last are asked first: moved to the end, this one answers before the toolkit's.
    QAccessible::removeFactory(toolButtonFactory);
    QAccessible::installFactory(toolButtonFactory);
}

} // namespace kelm::ui
