// The main window's frame across runs: it opens where it last stood, at the size the person last gave it (the
// default size the first time) and maximized if it was, held within the free area of its screen with the
// window manager's frame around it, and remembers each place and size it is given. The sheets open over it,
// so they open where they did before the restart too.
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

// Places and sizes `window` from `defaults` and its screen, and saves the places and sizes it is given from
// then on while it is neither maximized nor full screen, and whether it is maximized. `defaults` outlives the
// window.
void keepMainWindowFrame(QWidget &window, Defaults &defaults);

} // namespace kelm
