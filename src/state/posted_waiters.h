// Coroutines suspended until something happens, resumed from the event loop (never inside the code that
// made it happen), oldest first. Waiters still held when the list goes away are resumed as well, so none
// is left hanging; by then their owner is gone, which their own guard tells them.
#pragma once

#include <QCoreApplication>
#include <QList>

#include <coroutine>
#include <utility>

namespace kelm {

class PostedWaiters {
public:
    PostedWaiters() = default;
    PostedWaiters(const PostedWaiters &) = delete;
    PostedWaiters &operator=(const PostedWaiters &) = delete;
    ~PostedWaiters() { resumeAll(); }

    bool isEmpty() const { return m_waiters.isEmpty(); }
    void add(std::coroutine_handle<> waiter) { m_waiters.append(waiter); }
    QList<std::coroutine_handle<>> take() { return std::exchange(m_waiters, {}); }
    // Puts waiters taken earlier back in front of those that came since.
    void restore(const QList<std::coroutine_handle<>> &earlier) { m_waiters = earlier + m_waiters; }
    void resumeAll() { resume(take()); }

    static void resume(const QList<std::coroutine_handle<>> &waiters) {
        for (const std::coroutine_handle<> waiter : waiters)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }

    // Suspends the caller until the next resumeAll().
    auto wait() {
        struct Awaiter {
            PostedWaiters &waiters;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> caller) { waiters.add(caller); }
            void await_resume() const noexcept {}
        };
        return Awaiter{*this};
    }

private:
    QList<std::coroutine_handle<>> m_waiters;
};

} // namespace kelm
