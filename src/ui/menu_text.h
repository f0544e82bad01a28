// Names in menus, shown as written whatever they hold. A menu draws text in two ways: an item's title
// (an action, a submenu) reads "&" as a keyboard mnemonic mark, so "R&D" would show as "RD" with the D
// underlined; a section heading is drawn as it is, so an escaped "R&&D" would show both marks. Each way of
// drawing has its one helper here, and every menu goes through them for text that is not ours.
#pragma once

#include <QString>

class QAction;
class QMenu;

namespace kelm::ui {

// The title of a menu item that shows `text` exactly and adds no mnemonic; a name too long for a menu is
// cut with "…".
QString menuItemText(const QString &text);

// Appends a section heading that shows `text` exactly (cut with "…" when too long), in every style: some
// styles draw QMenu::addSection as a bare line, losing the name.
QAction *addMenuSection(QMenu &menu, const QString &text);

} // namespace kelm::ui
