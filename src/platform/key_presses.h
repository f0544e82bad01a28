// The keys as the display reports them, read before the toolkit makes events of them: which physical press
// of its key each press belongs to. X11 repeats a held key as a release and a press stamped alike; the
// toolkit flags only the repeats whose press has arrived by the time it reads the release, and once anything
// listens on the accessibility bus, every key event reaches the widgets as a copy the bridge posts after the
// listeners have seen it, without its time stamp. Counted here, in the display's own order with its own
// times, a repeat is known as one whatever became of its event on the way.
#pragma once

#include <QtGlobal>

namespace kelm {

class KeyPresses {
public:
    // Starts counting (X11 only; elsewhere nothing is counted); once for the application.
    static void watch();

    // The number of the physical press of the key with native scan code `keyCode` that the display's press
    // at `time` belonged to, counted from 1; the latest press of that key when `time` is 0 (an event the
    // bridge passed on) or older than what is kept; 0 when the display reported no press of that key.
    static quint64 pressOf(quint32 keyCode, quint64 time);
    // Whether the display's press of `keyCode` at `time` repeated a key held down.
    static bool repeated(quint32 keyCode, quint64 time);
};

} // namespace kelm
