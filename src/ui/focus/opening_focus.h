// A window opens with the keyboard on a control: the one its own code chose as it showed, else its first.
// Left to the toolkit, the first control takes the keyboard only once the window manager activates the
// window, and only if one takes it at that moment: a window whose controls wait for the core then, or one
// the window manager activates late, opens on nothing. The choice is made as the window shows instead, for
// every window of the application but the main window and its pop-ups.
#pragma once

class QWidget;

namespace kelm::ui {

// Puts the rule in for every window of the application; once is enough.
void keepOpeningFocus();

// The control `window` opens on when its own code chose none: its first control in Tab order, or the
// dialog's default button where that control is another button (as a dialog of the toolkit does); null
// when nothing in it takes the keyboard.
QWidget *openingControl(QWidget &window);

// Whether `control` has the keyboard only because its window opened on it: the person has not moved the
// keyboard since. Such a focus is no choice of theirs, and Return does not run a button that holds it.
bool holdsOpeningFocus(const QWidget &control);

} // namespace kelm::ui
