// Alerts wide enough for their title: a message box sizes itself to its texts, and a window manager's
// bar then cuts a title longer than the headline under it ("Kelm could…mplete that").
#pragma once

class QMessageBox;

namespace kelm::ui {

// Puts the rule in for every message box of the application; once is enough.
void keepAlertTitlesWhole();

// The width a message box needs for its title in a window manager's bar, icon and buttons included.
int alertWidthForTitle(const QMessageBox &box);

} // namespace kelm::ui
