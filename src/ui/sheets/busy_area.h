// A control waiting for the request it started keeps the keyboard. Disabled, it would lose it: Qt hands the
// keyboard on to the next control, or drops it with the area around it, and a screen reader reads every
// control it passes on the way back. A busy area stays enabled instead and refuses the person's input
// (clicks, keys but Tab and Escape, the wheel on a value, a context menu) until its request ends, and says
// so: what it waits for is heard as the wait begins and again for each press it refuses.
#pragma once

#include <QString>

#include <optional>

class QAbstractButton;
class QObject;
class QWidget;

namespace kelm::ui {

// `area` and everything in it, rows made meanwhile included, refuse input while `busy`. `waitingFor`
// ("Checking the installation…") is heard as the wait begins in the window the person is in (unless the
// keyboard is on a switch, whose new state is what is heard), and for each press refused; without it, a
// refused press is heard as "Busy".
void setBusy(QWidget &area, bool busy, const QString &waitingFor = {});
// Busy while there is something to wait for.
void setBusy(QWidget &area, const std::optional<QString> &waitingFor);
// Whether `widget` is in an area that waits.
bool isBusy(const QWidget *widget);
// Puts the refusal in for the whole application; once is enough.
void refuseInputToBusyAreas();
// What the area around `widget` waits for, as it is heard; empty where nothing waits.
QString busyNotice(const QWidget *widget);
// Whether a sheet on show waits for a request it sent (an area of a dialog that waits): it says that
// request's end beside what failed, the core's end included.
bool aSheetWaits();

// Refuses a request to act (a sheet's Escape) in an area that waits, as a refused press is: what it waits
// for is heard. False where nothing waits.
bool refuseWhileBusy(const QWidget &widget);

// Shows the stored state `checked` on a switch or check box that applies at once, except while it waits
// for the request a press started: then it keeps the state the person chose, and the stored one shows as
// the wait ends (the new state, or the old one back when the change failed). A press is heard once.
void showStored(QAbstractButton &button, bool checked);

} // namespace kelm::ui
