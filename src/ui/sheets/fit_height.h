// A window of fixed width whose wrapped texts change while it is open.
#pragma once

class QWidget;

namespace kelm::ui {

// Gives `window` the height its layout needs at its present width, and keeps it from being made smaller
// than that; it is held to the smallest main window and to its screen (sheetRoom), past which its content has
// to scroll. A layout of wrapped labels sets no minimum height of its own (it depends on the width), and
// adjustSize() measures it at the width the texts hint at rather than the window's own, so a window of fixed
// width whose text grows after it was first laid out would cut the text off.
void fitHeightToWidth(QWidget &window);

} // namespace kelm::ui
