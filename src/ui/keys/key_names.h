// Keys named the way this desktop names them in menus ("Ctrl+Return", "Shift+Tab"), for hints, tooltips and
// menu items that mention a key handled elsewhere.
#pragma once

#include <QKeySequence>
#include <QString>

namespace kelm::ui {

QString keyName(const QKeySequence &keys);

// A menu item's text with `keys` in the menu's shortcut column, for a key the item does not own: a real
// shortcut on the action would also fire while the menu is open.
QString withKeyHint(const QString &title, const QKeySequence &keys);

} // namespace kelm::ui
