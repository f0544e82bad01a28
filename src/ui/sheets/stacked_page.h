// Switching the page a stack shows. Left to the toolkit, the keyboard on a page that goes is handed to the
// next control in the window as the page hides (a control of another area, or none), and only then, maybe,
// to the new page: a screen reader reads each control on the way, or the page opens with nothing focused.
#pragma once

class QStackedWidget;
class QWidget;

namespace kelm::ui {

// The control `page` opens on: the button Return presses in its dialog when the page holds it, else the
// page's default button, else its first control in Tab order; null when nothing in it takes the keyboard.
QWidget *pageOpeningControl(QWidget &page);

// Shows `page` of `stack`. When the keyboard was on the page that goes, or nowhere in the window, it goes
// straight to the new page's opening control; anywhere else it stays where it is.
void showPage(QStackedWidget &stack, QWidget &page);
void showPage(QStackedWidget &stack, int index);

} // namespace kelm::ui
