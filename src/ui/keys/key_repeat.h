// Whether a key press is the key's own auto-repeat. On X11 a held key repeats as a release and a press
// with the same time stamp, and the toolkit flags only some of those presses as repeats: a command that
// must run once a press (Delete trashing an entry) would run once a repeat for the others. A press
// stamped like the release of the same key just before it is a repeat as well.
#pragma once

class QKeyEvent;

namespace kelm::ui {

bool isKeyRepeat(const QKeyEvent &press);

// The application filter isKeyRepeat() reads the releases from.
void watchKeyReleases();

} // namespace kelm::ui
