/*
 * Keeps a combo box with long names from growing to fit them: the closed box cuts its text with an
 * ellipsis, and the popup is limited in width. Where a name is cut, the full text is offered as a
 * tooltip, set by paintEvent for the box and by showPopup for the list items.
 */
#include "ui/widgets/name_combo_box.h"

#include "ui/text/elided_label.h"
#include "ui/text/menu_text.h"

#include <QAbstractItemView>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>

namespace kelm::ui {

namespace {

// Room for a short name before the button gives way to what lies beside it.
constexpr int kShortestShown = 12;

} // namespace

NameComboBox::NameComboBox(QWidget *parent)
    : QComboBox(parent) {
    // The width hint follows the minimum length set next, not the longest item.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(kShortestShown);
    view()->setTextElideMode(Qt::ElideRight);
}

QString NameComboBox::shownText() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // Takes off a margin and any icon: a 120 px field with a 16 px icon leaves 120 - 2 - 20 = 98
    // px.
    int room = field.width() - 2;
    if (!option.currentIcon.isNull())
        room -= option.iconSize.width() + 4;
    return ElidedLabel::elided(option.currentText, fontMetrics(), room);
}

void NameComboBox::showPopup() {
    // Done before the popup opens; items that already have a tooltip keep it.
    for (int i = 0; i < count(); ++i)
        if (itemData(i, Qt::ToolTipRole).isNull() &&
            fontMetrics().horizontalAdvance(itemText(i)) > menuTextWidth())
            setItemData(i, itemText(i), Qt::ToolTipRole);
    QComboBox::showPopup();
    // The toolkit widens the list to its longest name, up to the whole screen.
    if (QWidget *popup = view()->window(); popup && popup != window()) {
        // The list is never made narrower than the box itself.
        const int widest = std::max(width(), menuTextWidth() + 40);
        if (popup->width() > widest)
            popup->resize(widest, popup->height());
    }
}

void NameComboBox::paintEvent(QPaintEvent *) {
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QString whole = option.currentText;
    option.currentText = shownText();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    // The box's tooltip is managed here, so one set from outside is replaced at the next paint.
    if (const QString help = option.currentText == whole ? QString() : whole; toolTip() != help)
        setToolTip(help);
}

} // namespace kelm::ui
