// A scroll area that Tab stops on is read as a pane, by its name: the toolkit reads every scroll area as
// an unnamed filler, which tells a person at the stop nothing of what it is.
#pragma once

namespace kelm::ui {

// Answers for every scroll area, a view that draws its own content included, with the toolkit's own
// interface, read as a pane while it takes Tab.
void installScrollAreaAccessibility();

} // namespace kelm::ui
