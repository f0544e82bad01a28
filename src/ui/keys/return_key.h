// What Return does in a dialog: it acts on the control that has the focus, never on a button elsewhere.
// Qt's own rule (a default button, and push buttons that become the default once focused) lets Return on a
// list or a "Close" button run the dialog's main action, which may not be undoable.
#pragma once

class QAbstractButton;
class QDialog;
class QPushButton;
class QWidget;

namespace kelm::ui {

// Return or Enter clicks the focused button when it is enabled and not a switch or check box, and the person
// moved the keyboard there (a button the dialog merely opened on is not chosen); anywhere else in `dialog` it
// does nothing unless bindReturn gave the focused field a button. No push button of the dialog stays a
// default button. Buttons created later are covered too. Calling it again is harmless.
void focusReturn(QDialog &dialog);

// Return and Enter press `button` (while it is enabled and shown) wherever the focus is in `dialog`: on
// another button, a switch, a list or a calendar alike. Only a multi-line editor keeps Return for its new
// line, and a field bindReturn gave a button of its own presses that one. The button shows as the default
// throughout. Sets up focusReturn for the dialog.
void returnPresses(QDialog &dialog, QPushButton &button);
// The button returnPresses gave `dialog`, if any.
QPushButton *returnButton(const QDialog &dialog);

// Return in `field` (or in a widget inside it) clicks `button` while the button is enabled and shown; the
// button looks like the default only while the field has the focus. Sets up focusReturn for the dialog.
void bindReturn(QDialog &dialog, QWidget &field, QAbstractButton &button);

} // namespace kelm::ui
