// Gives every widget of one class the accessibility interface written for it, from its first construction on.
#pragma once

#include <QAccessible>
#include <QObject>
#include <QString>
#include <QWidget>

namespace kelm::ui {

template <class Widget, class Interface>
QAccessibleInterface *accessibleFactory(const QString &className, QObject *object) {
    if (className == QLatin1String(Widget::staticMetaObject.className()) && object && object->isWidgetType())
        return new Interface(static_cast<Widget *>(object));
    return nullptr;
}

// Registers `Interface` for `Widget`, asked before the factories installed earlier; calling it again moves
// it to the front once more.
template <class Widget, class Interface> void installAccessibleFactory() {
    QAccessible::removeFactory(&accessibleFactory<Widget, Interface>);
    QAccessible::installFactory(&accessibleFactory<Widget, Interface>);
}

} // namespace kelm::ui
