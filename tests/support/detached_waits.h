// Waits for work handed to detach() to have ended.
#pragma once

#include "platform/detached_task.h"
#include "test_support.h"

namespace kelm::test {

// Spins the loop until no detached task named `what` (as given to detach()) is running; false when one
// still is after `limit`. For a check that such work did nothing: it has ended by then.
[[nodiscard]] inline bool spinPastDetached(const char *what,
                                           std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const QString name = QString::fromUtf8(what);
    return spinUntil([&] { return !runningDetachedTasks().contains(name); }, limit);
}

} // namespace kelm::test
