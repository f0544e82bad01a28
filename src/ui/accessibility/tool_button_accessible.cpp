#include "ui/accessibility/tool_button_accessible.h"

#include "ui/accessibility/toolkit_accessible.h"

#include <QAction>
#include <QLineEdit>
#include <QToolButton>

namespace kelm::ui {

namespace {

// The button a field shows to clear itself once it holds text: the toolkit gives it an icon and no text.
// Every such field of the application is a search or a filter.
bool clearsItsField(const QObject *object) {
    const auto *button = static_cast<const QToolButton *>(object);
    return qobject_cast<const QLineEdit *>(button->parentWidget()) && button->defaultAction() &&
           button->defaultAction()->objectName() == QLatin1String("_q_qlineeditclearaction");
}

class ToolButtonAccessible : public ToolkitAccessible {
public:
    using ToolkitAccessible::ToolkitAccessible;

    QString text(QAccessible::Text kind) const override {
        const QString own = ToolkitAccessible::text(kind);
        if (kind == QAccessible::Name && own.trimmed().isEmpty() && clearsItsField(object()))
            return QStringLiteral("Clear search");
        return own;
    }

    // The toolkit offers a button that opens its menu at once only the action to show the menu, and then does
    // nothing when it is asked for it: a screen reader could not open the menu at all. The menu runs its own
    // loop: it opens once the bus has had its answer.
    void doAction(const QString &action) override {
        auto *button = static_cast<QToolButton *>(object());
        if (action == QAccessibleActionInterface::showMenuAction() && button->isEnabled() && button->menu() &&
            button->popupMode() == QToolButton::InstantPopup) {
            QMetaObject::invokeMethod(button, &QToolButton::showMenu, Qt::QueuedConnection);
            return;
        }
        ToolkitAccessible::doAction(action);
    }
};

// The toolkit's interface with the focus action added where it lacks it. Whether it does is read when
// asked, as a button may be given its popup mode after its interface was made.
QAccessibleInterface *toolButtonFactory(const QString &className, QObject *object) {
    // The button whose toolkit interface is being made right now.
    static QObject *making = nullptr;
    if (className != QLatin1String("QToolButton") || !object || object == making ||
        !qobject_cast<QToolButton *>(object))
        return nullptr;
    QAccessibleInterface *own = toolkitInterface(object, making);
    return own ? new ToolButtonAccessible(object, own) : nullptr;
}

} // namespace

void installToolButtonAccessibility() {
    // Factories installed last are asked first: moved to the end, this one answers before the toolkit's.
    QAccessible::removeFactory(toolButtonFactory);
    QAccessible::installFactory(toolButtonFactory);
}

} // namespace kelm::ui
