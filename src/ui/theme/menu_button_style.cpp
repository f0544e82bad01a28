#include "ui/theme/menu_button_style.h"

#include <QApplication>
#include <QStyleFactory>
#include <QStyleOptionToolButton>

namespace kelm::ui {

namespace {

// A button with text whose arrow shares its face: a split button has a part of its own for the arrow.
const QStyleOptionToolButton *arrowOverText(const QStyleOption *option) {
    const auto *button = qstyleoption_cast<const QStyleOptionToolButton *>(option);
    if (!button || !(button->features & QStyleOptionToolButton::HasMenu) ||
        (button->features & QStyleOptionToolButton::MenuButtonPopup) ||
        button->toolButtonStyle == Qt::ToolButtonIconOnly || button->text.isEmpty())
        return nullptr;
    return button;
}

} // namespace

QSize MenuButtonStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                        const QWidget *widget) const {
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    if (type == CT_ToolButton && arrowOverText(option))
        result.rwidth() += pixelMetric(PM_MenuButtonIndicator, option, widget);
    return result;
}

void MenuButtonStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                  const QWidget *widget) const {
    if (element == CE_ToolButtonLabel) {
        if (const QStyleOptionToolButton *button = arrowOverText(option)) {
            // The label keeps to the face left of the arrow.
            QStyleOptionToolButton label = *button;
            const int arrow = pixelMetric(PM_MenuButtonIndicator, option, widget);
            label.rect = visualRect(button->direction, button->rect, button->rect.adjusted(0, 0, -arrow, 0));
            QProxyStyle::drawControl(element, &label, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void giveMenuArrowsRoom() {
    if (!qApp || dynamic_cast<MenuButtonStyle *>(QApplication::style()))
        return;
    // Over a new copy of the style the application would have had: the proxy owns its base.
    QApplication::setStyle(new MenuButtonStyle(QStyleFactory::create(QApplication::style()->name())));
}

} // namespace kelm::ui
