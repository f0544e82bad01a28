// A control waiting for the request it started keeps the keyboard. Disabled, it would lose it: Qt hands the
// keyboard on to the next control, or drops it with the area around it, and a screen reader reads every
// control it passes on the way back. A busy area stays enabled instead and refuses the person's input
// (clicks, keys but Tab and Escape, the wheel on a value, a context menu) until its request ends.
#pragma once

class QWidget;

namespace kelm::ui {

// `area` and everything in it, rows made meanwhile included, refuse input while `busy`.
void setBusy(QWidget &area, bool busy);
// Puts the refusal in for the whole application; once is enough.
void refuseInputToBusyAreas();
// Whether `widget` is in an area that waits.
bool isBusy(const QWidget *widget);

} // namespace kelm::ui
