// Scroll areas as the keyboard and assistive technologies meet them. Qt makes every scroll area a Tab stop of
// its own, which a person reading with a screen reader hears as an unnamed object.
#pragma once

#include <QScrollArea>

namespace kelm::ui {

// For an area that holds controls: no stop of its own. Tab reaches each control inside, and the area scrolls
// to the one that takes the focus.
inline void leaveFocusToControls(QScrollArea &area) {
    area.setFocusPolicy(Qt::NoFocus);
}

} // namespace kelm::ui
