// The phases of a quit in the order they run, each with its bound. Every way of quitting (the Quit command,
// the session's end, SIGTERM, SIGINT, SIGHUP) runs them; nothing else on the way out sets a bound of its own.
// The watchdog's budget is their sum: a phase added to phases() counts in it by that alone.
#pragma once

#include <array>
#include <chrono>

namespace kelm {

struct QuitPlan {
    // 1. The decision: titles being typed become queued outline changes and the outline writer is waited
    //    for, the window in front saying so. Past this bound the changes still queued are kept for the next
    //    start, as when the core has ended, and the quit goes on.
    std::chrono::milliseconds decision{std::chrono::seconds(5)};
    // 1b. The decision's own write of those kept changes to the disk (a file lock, then a sync).
    std::chrono::milliseconds keeping{std::chrono::seconds(2)};
    // 2. The drafts: what the open sheets hold is kept the moment the quit is approved, before anything on
    //    the way out can close a sheet.
    std::chrono::milliseconds drafts{std::chrono::seconds(1)};
    // 3. The core's end: the core, asked to end once the quit was approved, is given this long to fold its
    //    journal and let its folder go; then it is killed and waited for.
    std::chrono::milliseconds coreEnd{std::chrono::seconds(5)};
    // 4. Detached work still waiting on the core once it has gone; what runs past this is named and left.
    std::chrono::milliseconds detachedWork{std::chrono::seconds(5)};
    // 5. Background work on the thread pools; what runs past this ends with the process.
    std::chrono::milliseconds backgroundWork{std::chrono::milliseconds(300)};
    // The watchdog's allowance past the last bound, for the windows' and the toolkit's end.
    std::chrono::milliseconds margin{std::chrono::seconds(1)};

    struct Phase {
        const char *name;
        std::chrono::milliseconds bound;
    };
    std::array<Phase, 6> phases() const {
        return {{{"the decision", decision},
                 {"keeping the queued changes", keeping},
                 {"the drafts", drafts},
                 {"the core's end", coreEnd},
                 {"detached work", detachedWork},
                 {"background work", backgroundWork}}};
    }
    // From the quit's request on, a quit still under way once every phase had its bound, and the margin,
    // ends the process where it is.
    std::chrono::milliseconds watchdog() const {
        std::chrono::milliseconds sum = margin;
        for (const Phase &phase : phases())
            sum += phase.bound;
        return sum;
    }
};

} // namespace kelm
