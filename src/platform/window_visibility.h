// Whether the person can see a window of the application. Being the active application says nothing of
// it: a program whose only window was closed to the background stays active, and shows nothing.
#pragma once

class QWindow;

namespace kelm {

// Mapped and not minimised.
bool windowShown(const QWindow *window);
// Some top-level window of the application is shown (tool tips and menus aside, which only ever appear
// over a window).
bool anyWindowShown();

} // namespace kelm
