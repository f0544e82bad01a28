#include "platform/awaitable_event.h"

#include <QCoreApplication>

#include <utility>

namespace kelm {

AwaitableEvent::~AwaitableEvent() {
    resumeLater(m_waiters, false);
}

void AwaitableEvent::notify() {
    resumeLater(std::exchange(m_waiters, {}), true);
}

void AwaitableEvent::takeWaiters(AwaitableEvent &other) {
    m_waiters.append(std::exchange(other.m_waiters, {}));
}

void AwaitableEvent::resumeLater(const QList<Waiter> &waiters, bool notified) {
    for (const Waiter &waiter : waiters) {
        *waiter.notified = notified;
        const std::coroutine_handle<> handle = waiter.handle;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
}

} // namespace kelm
