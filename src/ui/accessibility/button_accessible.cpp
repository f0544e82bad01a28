#include "ui/accessibility/button_accessible.h"

#include "platform/sees_every_object.h"
#include "ui/accessibility/toolkit_accessible.h"

#include <QAbstractButton>
#include <QAccessible>

namespace kelm::ui {

namespace {

// The toolkit answers for its own kinds of button at their own classes, and for every other at the class
// they all derive from. Every button is taken, checkable or not: whether it is counts when it is toggled,
// as a button may be made checkable after its interface was made.
bool buttonClass(const QString &className) {
    return className == QLatin1String("QAbstractButton") || className == QLatin1String("QPushButton") ||
           className == QLatin1String("QCheckBox") || className == QLatin1String("QRadioButton");
}

// A check box drawn partly checked is checked to the toolkit as well (its mixed state sets the checked flag
// under it), so the bus carries both and a screen reader speaks "checked": the state spoken is the one drawn.
class ButtonAccessible : public ToolkitAccessible {
public:
    using ToolkitAccessible::ToolkitAccessible;

    QAccessible::State state() const override {
        QAccessible::State state = own()->state();
        if (state.checkStateMixed)
            state.checked = false;
        return state;
    }
};

KELM_SEES_EVERY_OBJECT QAccessibleInterface *buttonFactory(const QString &className, QObject *object) {
    // The button whose toolkit interface is being made right now.
    static QObject *making = nullptr;
    if (!buttonClass(className) || !object || object == making || !qobject_cast<QAbstractButton *>(object))
        return nullptr;
    QAccessibleInterface *own = toolkitInterface(object, making);
    return own ? new ButtonAccessible(object, own) : nullptr;
}

} // namespace

void installButtonAccessibility() {
    // Factories installed last are asked first: moved to the end, this one answers before the toolkit's.
    QAccessible::removeFactory(buttonFactory);
    QAccessible::installFactory(buttonFactory);
}

} // namespace kelm::ui
