// Delays a coroutine can wait on that end with the object owning them. A frame waiting on a timer that
// can no longer fire (its object closed, the event loop stopped) is never resumed, so never freed; these
// waits are resumed, cancelled, when their owner goes, and the frame must then touch nothing of it.
#pragma once

#include <QObject>

#include <chrono>
#include <coroutine>
#include <list>
#include <memory>

namespace kelm {

class OwnedDelays {
public:
    // `owner` holds this as a member, so its other members are still alive when the waits are cancelled.
    explicit OwnedDelays(QObject *owner)
        : m_owner(owner) {}
    ~OwnedDelays();
    OwnedDelays(const OwnedDelays &) = delete;
    OwnedDelays &operator=(const OwnedDelays &) = delete;

    struct Pending {
        std::coroutine_handle<> handle;
        bool elapsed = false;
    };

    class Awaiter {
    public:
        Awaiter(OwnedDelays &delays, std::chrono::milliseconds delay)
            : m_delays(delays)
            , m_delay(delay) {}
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle);
        // True when the delay ran out; false when the owner went first.
        bool await_resume() const noexcept { return m_pending && m_pending->elapsed; }

    private:
        OwnedDelays &m_delays;
        std::chrono::milliseconds m_delay;
        std::shared_ptr<Pending> m_pending;
    };

    // co_await delays.wait(ms): see Awaiter::await_resume.
    Awaiter wait(std::chrono::milliseconds delay) { return Awaiter(*this, delay); }

private:
    QObject *m_owner;
    std::list<std::shared_ptr<Pending>> m_pending;
};

} // namespace kelm
