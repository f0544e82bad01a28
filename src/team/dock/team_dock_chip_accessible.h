// What assistive technologies see of a conversation chip of the dock: a push button that opens the
// conversation (and shows the chip's menu), holding the chip's own buttons, the status mark when it can be
// pressed and the close button, each pressing as a click on it does.
#pragma once

namespace kelm {

// Registers the accessibility of dock chips once per process; later calls do nothing.
void installDockChipAccessibility();

} // namespace kelm
