// What assistive technologies see of an outline pane: a tree whose children are the rows it shows, in
// row order, each with its name, level of selection, expansion and focus; a row whose actions show holds
// its action buttons as push buttons that press as a click does, and the row being edited holds its title
// editor. A row is focused only while the outline itself has the keyboard.
#pragma once

class QModelIndex;

namespace kelm {

class KeyboardOutline;

// Registers the accessibility of outline panes once per process; later calls do nothing.
void installOutlineAccessibility();

// Tells assistive technologies that the outline's current row has the focus (when the outline has it).
void announceOutlineFocus(KeyboardOutline *view);
// Tells them that `index` joined (or left) the selection.
void announceOutlineSelection(KeyboardOutline *view, const QModelIndex &index, bool added);
// Tells them the name of `index`'s row, when it differs from the one they were told last.
void announceOutlineName(KeyboardOutline *view, const QModelIndex &index);

} // namespace kelm
