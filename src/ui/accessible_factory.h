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

// Registers `Interface` for `Widget` once per process; later calls do nothing.
template <class Widget, class Interface> void installAccessibleFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(&accessibleFactory<Widget, Interface>);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace kelm::ui
