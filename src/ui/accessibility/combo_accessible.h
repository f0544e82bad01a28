// Pop-up lists read by their label. The toolkit names a pop-up list by the item it shows on this desktop
// and leaves its label to a relation, so a screen reader announces "Codex default" where the control is
// "Model": a list with an accessible name, or with a label whose buddy it is, is named by that instead,
// and its shown item is its value.
#pragma once

namespace kelm::ui {

// Puts the naming before the toolkit's own (installWidgetAccessibility does so once the event loop turns).
void installComboAccessibility();

} // namespace kelm::ui
