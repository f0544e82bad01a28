// The room a sheet or dialog has: no more than the smallest main window, whatever it holds, so that it
// fits over that window and on the smallest screen the application is made for, with its buttons in view;
// and on a screen smaller than that, no more than its free area less the frame the window manager draws
// around the window. What does not fit scrolls inside it.
#pragma once

#include <QMargins>
#include <QSize>

class QScreen;
class QWidget;

namespace kelm::ui {

inline constexpr QSize kSmallestWindow{1000, 650};

// The frame the window manager draws around `window`: its own once it has one, else that of the window it
// opens over, else that of any window showing. None where nothing has been framed yet.
QMargins windowFrame(const QWidget &window);

// The size `window` can take inside the free area of its screen with its frame around it.
QSize roomOnScreen(const QWidget &window);

// The room of a sheet: the smallest window, bounded by the room on the screen.
QSize sheetRoom(const QWidget &sheet);

// Holds `sheet` to the smallest window: it opens no larger and cannot be made larger.
void holdToSmallestWindow(QWidget &sheet);

// Fixes `sheet`'s size at `size`, held to the smallest window.
void setSheetSize(QWidget &sheet, QSize size);

} // namespace kelm::ui
