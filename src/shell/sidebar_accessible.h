// What assistive technologies see of the sidebar list: a list whose children are its rows, each with
// its role (a list item, or a heading for a section's title), its name with the count it shows, its
// selected and focused states, and the actions to choose it or open its menu.
#pragma once

namespace kelm {

// Registers the accessibility of the sidebar list once per process; later calls do nothing.
void installSidebarAccessibility();

} // namespace kelm
