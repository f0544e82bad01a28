#include "ui/menu_text.h"

#include "ui/as_written.h"
#include "ui/ui_style.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QWidgetAction>

namespace kelm::ui {

namespace {

// Room for a name of several words; a longer one is cut with "…" rather than widening the menu to the
// screen and pushing it off its button.
constexpr int kMenuTextWidth = 420;

QString menuElided(const QString &text, const QFont &font) {
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, kMenuTextWidth);
}

} // namespace

QString menuItemText(const QString &text) {
    return asWritten(menuElided(text, QApplication::font("QMenu")));
}

QAction *addMenuSection(QMenu &menu, const QString &text) {
    // The action owns its label (QWidgetAction takes the default widget): the heading lasts as long as
    // the action, whichever menu it is moved to.
    auto *label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    QFont bold = font(TextStyle::Caption, label->font());
    bold.setBold(true);
    label->setFont(bold);
    label->setText(menuElided(text, bold));
    makeSecondary(label);
    label->setContentsMargins(10, 6, 10, 2);
    auto *action = new QWidgetAction(&menu);
    action->setDefaultWidget(label);
    // Read by assistive tools, and drawn in the label's place by a menu that cannot show the label.
    action->setText(menuItemText(text));
    action->setEnabled(false);
    menu.addAction(action);
    return action;
}

} // namespace kelm::ui
