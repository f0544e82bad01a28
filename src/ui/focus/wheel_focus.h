// Combo boxes, spin boxes and date fields in a form that scrolls: a wheel turned to scroll the form must
// not change the value under the pointer on its way past.
#pragma once

class QWidget;

namespace kelm::ui {

// `field` changes its value on the wheel only while it has the focus; otherwise the wheel scrolls what holds
// it. A click or Tab still gives it the focus; the wheel no longer does.
void wheelOnlyWhenFocused(QWidget &field);

// wheelOnlyWhenFocused for every combo box and spin box (date and time fields included) in `container` now.
void wheelOnlyWhenFocusedWithin(QWidget &container);

// For every combo box and spin box of the application, the one a person has just picked in included: the
// wheel never changes its value but scrolls what holds it. The menu, the arrow keys and the steppers change
// it. Once for the application.
void keepWheelOffFieldValues();

} // namespace kelm::ui
