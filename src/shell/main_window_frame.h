// The main window's frame across runs: it opens at the size the person last gave it (the default size the
// first time), held within the free area of its screen with the window manager's frame around it, and
// remembers each size it is given.
#pragma once

#include <QSize>

#include <optional>

class QWidget;

namespace kelm {

class Defaults;

struct MainWindowFrame {
    QSize size;
    QSize minimum;
};

// The size to open at and the least size, from the saved size and the room on the screen (its free area
// less the frame): the minimum and the default as made, or as much of them as the screen holds.
MainWindowFrame mainWindowFrame(std::optional<QSize> saved, QSize available);

// Sizes `window` from `defaults` and its screen, and saves the sizes it is given from then on while it is
// neither maximized nor full screen. `defaults` outlives the window.
void keepMainWindowFrame(QWidget &window, Defaults &defaults);

} // namespace kelm
