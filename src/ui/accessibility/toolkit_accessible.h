// An interface that stands in front of the toolkit's own for a widget, asking it for everything, so that
// a subclass changes only what the toolkit gets wrong.
#pragma once

#include <QAccessible>
#include <QAccessibleObject>

namespace kelm::ui {

class ToolkitAccessible : public QAccessibleObject, public QAccessibleActionInterface {
public:
    ToolkitAccessible(QObject *object, QAccessibleInterface *own);
    ~ToolkitAccessible() override;

    bool isValid() const override;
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
    void *interface_cast(QAccessible::InterfaceType type) override;

    // The toolkit's actions, and the focus a screen reader (or voice control) moves to a control that Tab
    // reaches: the toolkit offers none to a list or to a button that opens its menu at once.
    QStringList actionNames() const override;
    void doAction(const QString &action) override;
    QStringList keyBindingsForAction(const QString &action) const override;

protected:
    QAccessibleInterface *own() const { return m_own; }

private:
    QAccessibleActionInterface *ownActions() const { return m_own->actionInterface(); }
    bool addsFocus(const QStringList &names) const;

    QAccessibleInterface *m_own;
    QAccessible::Id m_ownID;
};

// The toolkit's interface for `object`, made through its own factory while `making` keeps the calling
// factory from answering again; it is kept for the object until the interface made from it replaces it
// there and deletes it with itself. Null when the toolkit has none.
QAccessibleInterface *toolkitInterface(QObject *object, QObject *&making);

} // namespace kelm::ui
