// Item views as assistive technologies meet them: one focused object. The toolkit tells every list,
// table and tree's current row "focused", and sends a focus event for it whenever the current row
// changes, though the keyboard may be elsewhere (in the sidebar, or in a sheet over the window), so a
// screen reader announces a row the person is not on. Every item view's interface here is the
// toolkit's own, but its rows are focused only while the view has the keyboard, its focus child is
// none otherwise, and a focus event for a view without the keyboard does not go out. An unnamed view is
// named by the label whose buddy it is.
#pragma once

#include <QtGlobal>

class QAccessibleEvent;

namespace kelm::ui {

// A model's role for a row that titles the rows under it: true there. The row reads as a heading, not a
// list item one can be on.
inline constexpr int HeadingRole = Qt::UserRole + 0x4801;

// Puts the item views' interface before the toolkit's and starts holding back stray focus events;
// again, it moves the interface back in front of factories installed since.
void installItemViewAccessibility();

// Whether `event` tells of a focus the keyboard is not on: one for an item view (outside a pop-up) that
// does not have the keyboard focus.
bool isStrayFocusEvent(QAccessibleEvent *event);

} // namespace kelm::ui
