// Ctrl+Q quits from every dialog as from the main window: a modal dialog blocks the window's menu, and
// quitting works the same from any sheet, alert or dialog over it.
#pragma once

namespace kelm {

// Puts the rule in for the whole application (installApplicationRules()); once is enough. Each dialog over a
// main window, or over no window at all, gets that main window's Quit command as it shows.
void offerQuitInDialogs();

} // namespace kelm
