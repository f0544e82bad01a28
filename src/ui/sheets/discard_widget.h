// Removing widgets that a click may still be running in.
#pragma once

class QWidget;

namespace kelm::ui {

// Hides and detaches the widget now and deletes it after the current event has been handled: one of the
// widgets being replaced may be the button whose click is still being delivered.
void discard(QWidget *widget);

} // namespace kelm::ui
