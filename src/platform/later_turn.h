// The result of work done on another thread, taken in a later turn of this thread's event loop: never inside
// the statement that waits for it, also when the work ended before the wait began. What follows the wait then
// runs the same way on a quiet machine as on a loaded one, where the work often ends first.
#pragma once

#include <QFuture>
#include <QFutureWatcher>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <type_traits>
#include <utility>

namespace kelm {

// Suspends even when the work has ended: the watcher posts the end to this thread's loop. Rethrows what the
// work stored.
template <class T> class LaterTurn {
public:
    explicit LaterTurn(QFuture<T> work)
        : m_work(std::move(work)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) {
        auto *watcher = new QFutureWatcher<T>();
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, waiting] {
            watcher->deleteLater();
            waiting.resume();
        });
        watcher->setFuture(m_work);
    }
    T await_resume() {
        if constexpr (std::is_void_v<T>)
            m_work.waitForFinished();
        else
            return m_work.result();
    }

private:
    QFuture<T> m_work;
};

// Awaits `work` in a later turn. The awaiter is named, not a temporary of the co_await: GCC 12 destroys such
// temporaries twice when they own resources, and a future does.
template <class T> QCoro::Task<T> inALaterTurn(QFuture<T> work) {
    LaterTurn<T> later(std::move(work));
    co_return co_await later;
}

} // namespace kelm
