// A window sized against its screen stays within the screen's free area with the window manager's frame
// around it. It is sized before it shows, when its frame may not be known yet (the first window of the
// application, or one opened over none): the window manager frames it as it maps it, and a window sized to
// the whole free area then ends below the screen by the height of its title bar. Once the frame is known,
// the window is brought within the area.
#pragma once

class QWidget;

namespace kelm::ui {

// Brings `window`, once it shows framed, within the free area of its screen with its frame around it; each
// time it shows. Asking again for the same window changes nothing.
void fitToScreenOnceFramed(QWidget &window);

// The same, and then maximizes `window`: the window manager restores a maximized window to where it was
// mapped, which is within the screen only once fitted, and maximizes it within its least size, which is
// within the room left by the frame only once that is known.
void maximizeOnceFramed(QWidget &window);

// Whether `window` is being resized or moved by that fit, rather than by a person.
bool fittingToScreen(const QWidget &window);

} // namespace kelm::ui
