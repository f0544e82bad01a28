// Coroutines suspended until something happens, or until the object that would make it happen goes away.
// Unlike a wait on a signal (`qCoro(sender, &T::signal)`), which is never resumed once its sender is
// destroyed and so leaks the waiting frames, every waiter of an event is resumed exactly once: by notify(),
// or by the event's destruction, and learns which of the two it was.
//
// Waiters are resumed from the event loop, oldest first, never inside the code that notified or destroyed
// the event: by then an owner that went away is wholly gone, and a QPointer to it says so.
#pragma once

#include <QList>

#include <coroutine>

namespace kelm {

class AwaitableEvent {
public:
    class Awaiter {
    public:
        explicit Awaiter(AwaitableEvent &event)
            : m_event(event) {}
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> caller) { m_event.add({caller, &m_notified}); }
        // True when notified, false when the event went away.
        bool await_resume() const noexcept { return m_notified; }

    private:
        AwaitableEvent &m_event;
        bool m_notified = false;
    };

    AwaitableEvent() = default;
    AwaitableEvent(const AwaitableEvent &) = delete;
    AwaitableEvent &operator=(const AwaitableEvent &) = delete;
    // Resumes the waiters still here, telling them the event went away.
    ~AwaitableEvent();

    bool hasWaiters() const { return !m_waiters.isEmpty(); }
    // Resumes every waiter there is now; those that come later wait for the next call.
    void notify();
    // Adds the waiters of `other` after this event's own, as if they had waited here from the start.
    void takeWaiters(AwaitableEvent &other);

    // Whether waiters are still to be resumed from the event loop: at the quit, the events that went with
    // the model leave their waiters to a loop that has ended unless one more runs for them.
    static bool resumesPosted();

    // Suspends the caller until notify() or the event's end. Await it in a declaration of its own:
    // `const bool notified = co_await event.wait();`.
    Awaiter wait() { return Awaiter(*this); }

private:
    struct Waiter {
        std::coroutine_handle<> handle;
        bool *notified; // in the waiting frame, which stays put while it is suspended
    };

    void add(Waiter waiter) { m_waiters.append(waiter); }
    static void resumeLater(const QList<Waiter> &waiters, bool notified);

    QList<Waiter> m_waiters;
};

} // namespace kelm
