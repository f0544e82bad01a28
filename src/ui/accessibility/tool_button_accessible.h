// Tool buttons that open their menu at once: the toolkit offers them only the menu, not the focus a
// screen reader (or voice control) moves to a control, so such a button could not be reached that way.
// A field's clear button is read by what it does.
#pragma once

namespace kelm::ui {

// Answers for every tool button with the toolkit's own interface plus the focus action it lacks.
void installToolButtonAccessibility();

} // namespace kelm::ui
