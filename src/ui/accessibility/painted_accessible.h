// A control that a widget paints itself (a row's button, a chip's close mark) as assistive technologies
// meet it: an object of no QObject of its own, in its widget's window, whose actions are its way to act.
#pragma once

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <QWindow>

namespace kelm::ui {

class PaintedAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    explicit PaintedAccessible(QWidget *host)
        : m_host(host) {}

    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_host ? m_host->window()->windowHandle() : nullptr; }
    void setText(QAccessible::Text, const QString &) override {}
    void *interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this)
                                                    : nullptr;
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

protected:
    // A rectangle in `surface`'s coordinates (the widget, or the viewport it paints into) on the screen.
    static QRect onScreen(const QWidget *surface, const QRect &inSurface) {
        return QRect(surface->mapToGlobal(inSurface.topLeft()), inSurface.size());
    }

private:
    QPointer<QWidget> m_host;
};

// One with nothing inside it.
class PaintedAccessibleLeaf : public PaintedAccessible {
public:
    using PaintedAccessible::PaintedAccessible;

    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
};

} // namespace kelm::ui
