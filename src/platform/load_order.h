#pragma once

#include <QtGlobal>

namespace kelm {

// Orders the loads of one thing whose replies can end out of the order they started in: a reply is read
// and decoded off the main thread, so an earlier load may end after a later one. A load that ends after a
// later one has shown is stale, whatever it read or however it failed. One that ends first still shows
// what it read while a later one is on its way, so a caller that awaits a load sees its result.
class LoadOrder {
public:
    // Numbers a load as it starts.
    quint64 start() { return ++m_started; }

    // Whether the load `ticket` may still show: no later one has.
    bool mayShow(quint64 ticket) const { return ticket >= m_shown; }

    // Marks the load `ticket` as showing, unless a later one already has; false when it is stale.
    bool show(quint64 ticket) {
        if (!mayShow(ticket))
            return false;
        m_shown = ticket;
        return true;
    }

    // Whether `ticket` is the last load started.
    bool isLatest(quint64 ticket) const { return ticket == m_started; }

    // Whether the load `ticket` may show what it ended with: what it read, while no later load has shown;
    // its failure only while it is the last started, since a later load reports its own outcome.
    bool mayReport(quint64 ticket, bool failed) const {
        return mayShow(ticket) && (!failed || isLatest(ticket));
    }

    // Makes every load started so far stale, as when what they read is no longer what is shown.
    void dropStarted() { m_shown = ++m_started; }

private:
    quint64 m_started = 0;
    quint64 m_shown = 0;
};

} // namespace kelm
