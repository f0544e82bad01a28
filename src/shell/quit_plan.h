// The phases of a quit in the order they run, each with its bound. Every way of quitting (the Quit command,
// the session's end, SIGTERM) runs them; nothing else on the way out sets a bound of its own.
#pragma once

#include <chrono>

namespace kelm {

struct QuitPlan {
    // 1. The decision: titles being typed become queued outline changes and the outline writer is waited
    //    for, the main window saying so. Past this bound the changes still queued are kept for the next
    //    start, as when the core has ended, and the quit goes on.
    std::chrono::milliseconds decision{std::chrono::seconds(5)};
    // 2. The drafts: what the open sheets hold is kept the moment the quit is approved, before anything on
    //    the way out can close a sheet. A local write: no bound of its own.
    // 3. The core's end: the stopped core is given this long to fold its journal and let its folder go
    //    before it is killed.
    std::chrono::milliseconds coreEnd{std::chrono::seconds(5)};
    // 4. Detached work still waiting on the core once it has gone; what runs past this is named and left.
    std::chrono::milliseconds detachedWork{std::chrono::seconds(5)};
    // 5. Background work on the thread pools; what runs past this ends with the process.
    std::chrono::milliseconds backgroundWork{std::chrono::milliseconds(300)};
    // 6. The watchdog: from the decision on (never during it, so that drafts and queued changes are kept
    //    first), a quit still under way once every later phase had its bound, and a margin, ends the
    //    process where it is.
    std::chrono::milliseconds margin{std::chrono::seconds(1)};
    std::chrono::milliseconds watchdog() const { return coreEnd + detachedWork + backgroundWork + margin; }
};

} // namespace kelm
