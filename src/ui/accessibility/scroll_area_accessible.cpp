#include "ui/accessibility/scroll_area_accessible.h"

#include "ui/accessibility/toolkit_accessible.h"

#include <QAbstractScrollArea>

namespace kelm::ui {

namespace {

class ScrollAreaAccessible : public ToolkitAccessible {
public:
    using ToolkitAccessible::ToolkitAccessible;

    // Read when asked: an area is often made a stop after its interface was made. One that Tab passes
    // by only holds other controls, and stays the filler it is.
    QAccessible::Role role() const override {
        const QAccessible::Role own = ToolkitAccessible::role();
        const auto *area = static_cast<const QAbstractScrollArea *>(object());
        if (own == QAccessible::Client && area && (area->focusPolicy() & Qt::TabFocus))
            return QAccessible::Pane;
        return own;
    }
};

QAccessibleInterface *scrollAreaFactory(const QString &className, QObject *object) {
    // The area whose toolkit interface is being made right now.
    static QObject *making = nullptr;
    // Asked at the scroll area's own classes only after a view of a kind the toolkit reads otherwise (a
    // text field, a list) has been answered for.
    if ((className != QLatin1String("QScrollArea") && className != QLatin1String("QAbstractScrollArea")) ||
        !object || object == making || !qobject_cast<QAbstractScrollArea *>(object))
        return nullptr;
    QAccessibleInterface *own = toolkitInterface(object, making);
    return own ? new ScrollAreaAccessible(object, own) : nullptr;
}

} // namespace

void installScrollAreaAccessibility() {
    // Factories installed last are asked first: moved to the end, this one answers before the toolkit's.
    QAccessible::removeFactory(scrollAreaFactory);
    QAccessible::installFactory(scrollAreaFactory);
}

} // namespace kelm::ui
