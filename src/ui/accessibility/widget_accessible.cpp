#include "ui/accessibility/widget_accessible.h"

#include "ui/application/application_filter.h"

#include "ui/accessibility/combo_accessible.h"
#include "ui/accessibility/item_view_accessible.h"
#include "ui/accessibility/scroll_area_accessible.h"
#include "ui/accessibility/tool_button_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QSplitterHandle>

namespace kelm::ui {

namespace {

// The toolkit asks about every object under each class it derives from, the web engine's among them,
// which are built without type information: the sanitizer cannot check a call on those, though it is sound.
KELM_SEES_EVERY_OBJECT QAccessibleInterface *widgetRoleFactory(const QString &className, QObject *object) {
    const bool handle = className == QLatin1String("QSplitterHandle");
    const bool chart = className == QLatin1String("QChartView");
    const bool row = className == QLatin1String("kelm::NativeOrderRow");
    if ((!handle && !chart && !row && className != QLatin1String("QWidget")) || !object ||
        !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    // Read whole, by its name: the toolkit reads the view that draws it as an unnamed filler.
    if (chart)
        return new QAccessibleWidget(widget, QAccessible::Chart);
    // A row of a reordered list, read by its title; the toolkit reads it as an unnamed filler.
    if (row)
        return new QAccessibleWidget(widget, QAccessible::ListItem);
    // Dragged between two panes: the toolkit leaves it without a role.
    if (handle)
        return new QAccessibleWidget(widget, QAccessible::Separator);
    // A plain widget made a window (not a pop-up, tool tip or the like), as the licence notices are.
    if (widget->isWindow() && (widget->windowType() == Qt::Window || widget->windowType() == Qt::Widget))
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

} // namespace

void installWidgetAccessibility() {
    // Factories installed last are asked first: moved to the end, these answer before the toolkit's.
    QAccessible::removeFactory(widgetRoleFactory);
    QAccessible::installFactory(widgetRoleFactory);
}

QString buddyLabelText(const QWidget *widget) {
    const QWidget *parent = widget ? widget->parentWidget() : nullptr;
    if (!parent)
        return {};
    for (const QLabel *label : parent->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (label->buddy() != widget)
            continue;
        QString text = label->text();
        text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
        text.replace(QStringLiteral("&&"), QStringLiteral("&"));
        text = text.trimmed();
        if (text.endsWith(QLatin1Char(':')))
            text.chop(1);
        return text;
    }
    return {};
}

} // namespace kelm::ui
