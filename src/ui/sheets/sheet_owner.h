// The window a new sheet opens over. A sheet asked for while another sheet of the same window is up opens
// over that sheet, not beside it over the window: beside it, the window under both would take the keyboard
// as one closes and the other opens (a screen reader reads its outline and row on the way), and the sheet
// that asked would not have the keyboard back at the control that asked once the new one closes.
#pragma once

class QWidget;

namespace kelm::ui {

// The modal sheet that is up over `window`'s window (the topmost, when sheets stand over sheets), else
// `window` itself. Null stays null.
QWidget *sheetOwner(QWidget *window);

} // namespace kelm::ui
