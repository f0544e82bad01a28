#include "platform/owned_delays.h"

#include <QTimer>

#include <utility>

namespace kelm {

OwnedDelays::~OwnedDelays() {
    const std::list<std::shared_ptr<Pending>> pending = std::exchange(m_pending, {});
    for (const std::shared_ptr<Pending> &wait : pending)
        wait->handle.resume();
}

void OwnedDelays::Awaiter::await_suspend(std::coroutine_handle<> handle) {
    m_pending = std::make_shared<Pending>(Pending{handle});
    OwnedDelays &delays = m_delays;
    delays.m_pending.push_back(m_pending);
    const auto place = std::prev(delays.m_pending.end());
    // The context is the owner's child: the timer goes with the owner, and a context the event loop no
    // longer deletes goes with it too.
    auto *context = new QObject(delays.m_owner);
    QTimer::singleShot(m_delay, context, [&delays, place, context] {
        const std::shared_ptr<Pending> wait = *place;
        delays.m_pending.erase(place);
        context->deleteLater();
        wait->elapsed = true;
        wait->handle.resume();
    });
}

} // namespace kelm
