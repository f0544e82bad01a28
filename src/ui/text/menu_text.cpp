#include "ui/text/menu_text.h"

#include "model/text_parts.h"
#include "ui/accessibility/toolkit_accessible.h"
#include "ui/text/as_written.h"
#include "ui/text/elided_label.h"
#include "ui/text/ui_style.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QWidgetAction>

#include <algorithm>
#include <numeric>

namespace kelm::ui {

namespace {

// Room for a name of several words and its state; a longer name is cut with "…" rather than widening the
// menu to the screen and pushing it off its button.
constexpr int kMenuTextWidth = 420;

// The whole line an item made here stands for; its text may be cut.
constexpr char kWholeText[] = "kelm.menuWholeText";

QStringList nonEmpty(const QStringList &parts) {
    QStringList kept;
    for (const QString &part : parts)
        if (!part.trimmed().isEmpty())
            kept.append(part);
    return kept;
}

// Shares `room` between texts as wide as `widths`: a text that needs less than an even share keeps all
// it needs, and the rest is shared again among the wider ones.
QList<int> shares(const QList<int> &widths, int room) {
    QList<qsizetype> order(widths.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return widths[a] < widths[b]; });
    QList<int> given(widths.size(), 0);
    qsizetype left = order.size();
    for (qsizetype index : order) {
        const int share = std::max(0, room) / int(left);
        given[index] = std::min(widths[index], share);
        room -= given[index];
        --left;
    }
    return given;
}

// The item's whole line, read by a screen reader as its name whatever the menu draws.
class MenuItemAccessible : public ToolkitAccessible {
public:
    using ToolkitAccessible::ToolkitAccessible;

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            const QString whole = object()->property(kWholeText).toString();
            if (!whole.isEmpty())
                return whole;
        }
        return ToolkitAccessible::text(kind);
    }
};

QMenu *menuHolding(QAction *action) {
    for (QObject *holder : action->associatedObjects())
        if (auto *menu = qobject_cast<QMenu *>(holder))
            return menu;
    return nullptr;
}

// The toolkit makes a menu's item interface itself when no factory answers for the action; it is made
// here through the menu, while `making` keeps this factory quiet, and put behind one that reads the whole
// line.
QAccessibleInterface *menuItemFactory(const QString &className, QObject *object) {
    static QObject *making = nullptr;
    if (className != QLatin1String("QAction") || !object || object == making ||
        !object->property(kWholeText).isValid())
        return nullptr;
    auto *action = static_cast<QAction *>(object);
    QMenu *menu = menuHolding(action);
    QAccessibleInterface *menuInterface = menu ? QAccessible::queryAccessibleInterface(menu) : nullptr;
    const qsizetype index = menu ? menu->actions().indexOf(action) : -1;
    if (!menuInterface || index < 0)
        return nullptr;
    making = object;
    QAccessibleInterface *own = menuInterface->child(int(index));
    making = nullptr;
    return own && own->object() == object ? new MenuItemAccessible(object, own) : nullptr;
}

void keepWholeText(QAction &action, const QString &whole) {
    action.setProperty(kWholeText, whole);
}

QString menuElided(const QString &text, const QFont &font) {
    return ElidedLabel::elided(text, QFontMetrics(font), kMenuTextWidth);
}

} // namespace

int menuTextWidth() {
    return kMenuTextWidth;
}

QString menuLine(const QStringList &names, const QStringList &statuses, const QFont &font) {
    const QStringList shown = nonEmpty(names);
    const QStringList kept = nonEmpty(statuses);
    const QString whole = joinedParts(shown + kept);
    const QFontMetrics metrics(font);
    if (shown.isEmpty() || metrics.horizontalAdvance(whole) <= kMenuTextWidth)
        return whole;
    QList<int> widths;
    for (const QString &name : shown)
        widths.append(metrics.horizontalAdvance(name));
    const int fixed = metrics.horizontalAdvance(whole) - std::accumulate(widths.begin(), widths.end(), 0);
    const QString ellipsis(QChar(0x2026));
    QList<int> room = shares(widths, kMenuTextWidth - fixed);
    QString line;
    // Measured whole, a line can come out a pixel or two wider than its parts: the widest name gives it up.
    for (int attempt = 0; attempt < 4; ++attempt) {
        QStringList parts;
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const QString cut = ElidedLabel::elided(shown[i], metrics, room[i]);
            // A name left without room still shows that there was one.
            parts.append(cut.trimmed().isEmpty() ? ellipsis : cut);
        }
        line = joinedParts(parts + kept);
        const int over = metrics.horizontalAdvance(line) - kMenuTextWidth;
        if (over <= 0)
            break;
        const auto widest = std::max_element(room.begin(), room.end());
        *widest = std::max(0, *widest - over);
    }
    return line;
}

QString menuItemText(const QString &text) {
    return asWritten(menuElided(text, QApplication::font("QMenu")));
}

QAction *addMenuItem(QMenu &menu, const QStringList &names, const QStringList &statuses) {
    const QString line = menuLine(names, statuses, menu.font());
    const QString whole = joinedParts(nonEmpty(names) + nonEmpty(statuses));
    auto *action = new QAction(asWritten(line), &menu);
    keepWholeText(*action, whole);
    if (line != whole) {
        action->setToolTip(whole);
        menu.setToolTipsVisible(true);
    }
    menu.addAction(action);
    return action;
}

QAction *addMenuSection(QMenu &menu, const QString &text) {
    // The action owns its label (QWidgetAction takes the default widget): the heading lasts as long as
    // the action, whichever menu it is moved to.
    auto *label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    QFont bold = font(TextStyle::Caption, label->font());
    bold.setBold(true);
    label->setFont(bold);
    const QString shown = menuElided(text, bold);
    label->setText(shown);
    if (shown != text)
        label->setToolTip(text);
    makeSecondary(label);
    label->setContentsMargins(10, 6, 10, 2);
    auto *action = new QWidgetAction(&menu);
    action->setDefaultWidget(label);
    // Drawn in the label's place by a menu that cannot show the label.
    action->setText(menuItemText(text));
    keepWholeText(*action, text);
    action->setEnabled(false);
    menu.addAction(action);
    return action;
}

void installMenuItemAccessibility() {
    QAccessible::removeFactory(menuItemFactory);
    QAccessible::installFactory(menuItemFactory);
}

} // namespace kelm::ui
