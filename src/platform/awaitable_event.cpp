/*
 * Resumes waiting coroutines through queued calls on the application object, after writing into
 * each waiting frame whether it was notified.
 */
#include "platform/awaitable_event.h"

#include <QCoreApplication>

#include <utility>

namespace kelm {

namespace {

// Resumes posted and not yet run; only the main thread posts and runs them.
int postedResumes = 0;

} // namespace

AwaitableEvent::~AwaitableEvent() {
    resumeLater(m_waiters, false);
}

void AwaitableEvent::notify() {
    // Emptied before posting, so the destructor cannot post the same waiters a second time.
    resumeLater(std::exchange(m_waiters, {}), true);
}

void AwaitableEvent::takeWaiters(AwaitableEvent &other) {
    m_waiters.append(std::exchange(other.m_waiters, {}));
}

void AwaitableEvent::resumeLater(const QList<Waiter> &waiters, bool notified) {
    for (const Waiter &waiter : waiters) {
        *waiter.notified = notified;
        const std::coroutine_handle<> handle = waiter.handle;
        ++postedResumes;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [handle] {
                // Counted down first, so a coroutine that asks resumesPosted() does not find its
                // own resume still counted.
                --postedResumes;
                handle.resume();
            },
            Qt::QueuedConnection);
    }
}

bool AwaitableEvent::resumesPosted() {
    return postedResumes > 0;
}

} // namespace kelm
