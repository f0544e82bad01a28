// Scroll areas as the keyboard and assistive technologies meet them. Qt makes every scroll area a Tab stop of
// its own, which a person reading with a screen reader hears as an unnamed object; and it scrolls to a
// control only when Tab moves within the area, not when the focus comes from outside it (Shift+Tab from
// the buttons below, a screen reader, a shortcut).
#pragma once

#include <QScrollArea>

namespace kelm::ui {

// Scrolls every scroll area of the application to the control that takes the focus inside it, however the
// focus comes, but for a click (the control is under the pointer already). Once for the application.
void keepFocusInView();

// For an area that holds controls: no stop of its own. Tab reaches each control inside, and the area scrolls
// to the one that takes the focus.
inline void leaveFocusToControls(QScrollArea &area) {
    area.setFocusPolicy(Qt::NoFocus);
}

} // namespace kelm::ui
