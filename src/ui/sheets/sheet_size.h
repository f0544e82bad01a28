// The room a sheet or dialog has: no more than the smallest main window, whatever it holds, so that it
// fits over that window and on the smallest screen the application is made for, with its buttons in view.
// What does not fit scrolls inside it.
#pragma once

#include <QSize>

class QWidget;

namespace kelm::ui {

inline constexpr QSize kSmallestWindow{1000, 650};

// Holds `sheet` to the smallest window: it opens no larger and cannot be made larger.
void holdToSmallestWindow(QWidget &sheet);

// Fixes `sheet`'s size at `size`, held to the smallest window.
void setSheetSize(QWidget &sheet, QSize size);

} // namespace kelm::ui
