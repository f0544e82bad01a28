// The focus a closing menu hands back to its window, as assistive technologies are told of it. The toolkit
// tells of it as the menu closes, before the command chosen in the menu has opened its sheet, and again as
// the window manager activates the window the menu was in: a screen reader read the window's control, then
// the sheet. Held back one turn of the event loop, it goes out only when no window has opened meanwhile and
// the control still has the keyboard. A focus for a control of a window a modal sheet blocks never goes, nor
// one for another window while a window just shown waits for the window manager to activate it.
#pragma once

class QAccessibleEvent;

namespace kelm::ui {

// Starts watching the focus that closing pop-ups hand back; once for the application.
void watchFocusBackFromPopups();

// Whether `event` tells of such a focus. It is then taken: sent through `send` a turn later, or dropped.
bool holdFocusBackFromPopup(QAccessibleEvent *event, void (*send)(QAccessibleEvent *));

} // namespace kelm::ui
