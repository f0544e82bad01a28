// Whether a key press repeats a press that already acted. On X11 a held key repeats as a release and a press
// with the same time stamp, and the toolkit flags only some of those presses as repeats; once anything
// listens on the accessibility bus, the widgets get copies of the key events without their time stamps. A
// command that must run once a press (Delete trashing an entry) is guarded by the physical press behind the
// event, as the display reported it (KeyPresses): a press whose physical press already ran a command is a
// repeat, however its event arrived. Without the display's count (events made in code, other platforms), a
// press stamped like the release of the same key just before it is a repeat as well.
#pragma once

class QKeyEvent;

namespace kelm::ui {

bool isKeyRepeat(const QKeyEvent &press);
// Records that `press` ran its command: every later event of the same physical press is a repeat. A copy
// the bridge passed on counts as the latest press of its key, so a command runs at most once a press.
void keyPressActed(const QKeyEvent &press);

// The application filter isKeyRepeat() reads the releases from, and the display's count of presses.
void watchKeyReleases();

} // namespace kelm::ui
