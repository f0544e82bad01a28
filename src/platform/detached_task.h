// Work that runs on by itself. A QCoro::Task that nobody awaits keeps what it throws in a promise nobody
// reads: the failure is lost, and whatever the work was to do on its way out is left undone. Every task
// started and not awaited goes through detach(), which reports such a failure.
#pragma once

#include <qcoro/qcorotask.h>

namespace kelm {

// Lets `task` run to its end on its own. An exception that escapes it is reported on standard error,
// naming `what`, and stops a debug build. `what` must outlive the task: pass a string literal.
void detach(QCoro::Task<void> task, const char *what);

} // namespace kelm
