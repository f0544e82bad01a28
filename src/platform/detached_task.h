// Work that runs on by itself. A QCoro::Task that nobody awaits keeps what it throws in a promise nobody
// reads: the failure is lost, and whatever the work was to do on its way out is left undone. Every task
// started and not awaited goes through detach(), which reports such a failure.
#pragma once

#include <qcoro/qcorotask.h>

#include <QStringList>

#include <chrono>

namespace kelm {

// Lets `task` run to its end on its own. An exception that escapes it goes to the failure handler, naming
// `what`: by default reported on standard error, and a build with assertions stops there. `what` must
// outlive the task: pass a string literal.
void detach(QCoro::Task<void> task, const char *what);

// The name of each detached task that has not ended yet, one a task.
QStringList runningDetachedTasks();

// Runs the event loop until every detached task has ended or `bound` has passed, and returns the names of
// those still running. For the way out of the application: a task left suspended when the loop is gone
// is never resumed, and keeps its frame, and whatever the frame holds, to the end of the process.
QStringList finishDetachedTasks(std::chrono::milliseconds bound);

// Told of each exception that escapes detached work.
using DetachFailureHandler = void (*)(const char *what, const char *failure);

// Reports the failure on standard error and goes on.
void reportDetachFailure(const char *what, const char *failure);

// Puts `handler` in place of the current one and returns that. Tests that make detached work throw on
// purpose put in reportDetachFailure, so the build with assertions checks what happens after the throw.
DetachFailureHandler setDetachFailureHandler(DetachFailureHandler handler);

// Puts a handler in place for its own lifetime.
class ScopedDetachFailureHandler {
public:
    explicit ScopedDetachFailureHandler(DetachFailureHandler handler)
        : m_previous(setDetachFailureHandler(handler)) {}
    ~ScopedDetachFailureHandler() { setDetachFailureHandler(m_previous); }
    ScopedDetachFailureHandler(const ScopedDetachFailureHandler &) = delete;
    ScopedDetachFailureHandler &operator=(const ScopedDetachFailureHandler &) = delete;

private:
    DetachFailureHandler m_previous;
};

} // namespace kelm
