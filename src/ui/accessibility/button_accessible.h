// Checkable buttons as a screen reader toggles them. The toolkit's toggle action flips a button without a
// click, so whatever follows its clicks (a segment's view, a switch's setting) never hears of it: here the
// toggle is a click, as the person's own would be. Tool buttons get the same from their own interface.
#pragma once

namespace kelm::ui {

void installButtonAccessibility();

} // namespace kelm::ui
