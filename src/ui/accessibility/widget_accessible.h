// What every widget of the application tells assistive technologies beyond the toolkit's own reading,
// given by rules for kinds of widget rather than widget by widget: pop-up lists and item views named by
// their labels and focused only with the keyboard (combo_accessible.h, item_view_accessible.h), the
// handles between a splitter's panes read as separators, a chart as a chart, a reordered list's row as
// a list item, a scroll area Tab stops on as a pane (scroll_area_accessible.h), and a plain widget shown
// as a window of its own read as a window, not as an unnamed filler.
#pragma once

#include <QString>

class QWidget;

namespace kelm::ui {

// Puts the rules for splitter handles, charts, reordered rows and plain windows before the toolkit's;
// calling it again does no harm. The other kinds have their own (combo_accessible.h and the rest).
void installWidgetAccessibility();

// The text of a label whose buddy `widget` is, as a person reads it: no mnemonic, no closing colon;
// empty without one.
QString buddyLabelText(const QWidget *widget);

} // namespace kelm::ui
