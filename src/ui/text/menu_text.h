// Names in menus, shown as written whatever they hold. A menu draws text in two ways: an item's title
// (an action, a submenu) reads "&" as a keyboard mnemonic mark, so "R&D" would show as "RD" with the D
// underlined; a section heading is drawn as it is, so an escaped "R&&D" would show both marks. Each way of
// drawing has its one helper here, and every menu goes through them for text that is not ours.
//
// A name may run to hundreds of characters; a menu gives it menuTextWidth() and cuts the rest with "…",
// rather than widening to the screen and pushing itself off its button. What follows a name on its line
// (its state: "Working", "3 unread", "Folder unavailable") is what the line is for, and is never cut.
#pragma once

#include <QString>
#include <QStringList>

class QAction;
class QFont;
class QMenu;

namespace kelm::ui {

// The widest a menu line's text is drawn, in pixels.
int menuTextWidth();

// The line shown for `names` followed by `statuses`, joined by the one separator (empty parts left out):
// the names are cut with "…", the longest first, so that the line fits menuTextWidth() in `font`; every
// status is shown whole. Plain text, not yet as written.
QString menuLine(const QStringList &names, const QStringList &statuses, const QFont &font);

// The title of a menu item that shows `text` exactly and adds no mnemonic; a name too long for a menu is
// cut with "…". An item made with addMenuItem also keeps the whole text for a screen reader.
QString menuItemText(const QString &text);

// Appends an item that shows `names` then `statuses` as menuLine() makes them, as written. A screen reader
// reads the whole line as the item's name, and a cut line shows whole in the item's tool tip.
QAction *addMenuItem(QMenu &menu, const QStringList &names, const QStringList &statuses = {});

// Appends a section heading that shows `text` exactly (cut with "…" when too long), in every style: some
// styles draw QMenu::addSection as a bare line, losing the name. A screen reader reads it whole.
QAction *addMenuSection(QMenu &menu, const QString &text);

// Reads a cut menu item by its whole text; once for the application.
void installMenuItemAccessibility();

} // namespace kelm::ui
