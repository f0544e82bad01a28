// What the sidebar's rows do to the application state: their context menus, the section headers'
// shortcut menus, and what a drag over a row may drop there.
#pragma once

#include "state/sidebar_section_rules.h"

#include <QPersistentModelIndex>
#include <QString>

class QMenu;
class QMimeData;

namespace kelm {

class AppModel;
struct SidebarItem;

// Fills the context menu of the sidebar model's row at `index`; nothing for rows without one. Each
// action looks its row up when chosen, in the state of that moment, and does nothing once it has gone.
void fillSidebarRowMenu(QMenu &menu, AppModel &model, const QPersistentModelIndex &index);
// The switches of the shortcuts a section can hide, and "Show all".
void fillSidebarShortcutMenu(QMenu &menu, AppModel &model, const QString &section);

// What a drag carries, read from its data.
SidebarDrag readSidebarDrag(const QMimeData *mime);
bool sidebarRowAcceptsDrop(const AppModel &model, const SidebarItem &row, const QMimeData *mime);
// Transfers the dragged entries to the row's collection or reorders the dragged collection; false when
// the drop fails.
bool dropOnSidebarRow(AppModel &model, const SidebarItem &row, const QMimeData *mime, bool after);

} // namespace kelm
