#include "ui/tool_button_accessible.h"

#include "ui/toolkit_accessible.h"

#include <QToolButton>

namespace kelm::ui {

namespace {

// The toolkit's interface with the focus action added where it lacks it. Whether it does is read when
// asked, as a button may be given its popup mode after its interface was made.
QAccessibleInterface *toolButtonFactory(const QString &className, QObject *object) {
    // The button whose toolkit interface is being made right now.
    static QObject *making = nullptr;
    if (className != QLatin1String("QToolButton") || !object || object == making ||
        !qobject_cast<QToolButton *>(object))
        return nullptr;
    QAccessibleInterface *own = toolkitInterface(object, making);
    return own ? new ToolkitAccessible(object, own) : nullptr;
}

} // namespace

void installToolButtonAccessibility() {
    // Factories installed last are asked first: moved to the end, this one answers before the toolkit's.
    QAccessible::removeFactory(toolButtonFactory);
    QAccessible::installFactory(toolButtonFactory);
}

} // namespace kelm::ui
