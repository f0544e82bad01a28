/*
 * Runs timers on time moved by hand and settles page calls as the test scripted them. The clock
 * shares its timer list with the handles it gives out, so destroying a handle cancels its timer.
 * Page calls pass through settleOrHold(), where being stopped wins over being held, and held over
 * a scripted failure. A held call stays in pending until the test, stop() or the destructor
 * settles it.
 */
#include "dictation_fakes_fixture.h"

namespace kelm::test {

std::unique_ptr<DictationTimer> ManualDictationClock::after(std::chrono::milliseconds delay,
                                                            std::function<void()> fired) {
    class Timer : public DictationTimer {
    public:
        Timer(std::weak_ptr<QList<Pending>> timers, int id)
            : m_timers(std::move(timers))
            , m_id(id) {}
        ~Timer() override {
            if (const auto timers = m_timers.lock())
                timers->removeIf([this](const Pending &pending) { return pending.id == m_id; });
        }

    private:
        std::weak_ptr<QList<Pending>> m_timers;
        int m_id;
    };
    const int id = ++m_next;
    // Due times are in seconds of uptime: 1500 ms asked for at 100 is due at 101.5.
    m_timers->append({id, m_seconds + delay.count() / 1000.0, std::move(fired)});
    return std::make_unique<Timer>(m_timers, id);
}

void ManualDictationClock::advance(std::chrono::milliseconds by) {
    const double until = m_seconds + by.count() / 1000.0;
    for (;;) {
        auto next = std::min_element(m_timers->begin(), m_timers->end(),
                                     [](const Pending &a, const Pending &b) { return a.due < b.due; });
        if (next == m_timers->end() || next->due > until)
            break;
        m_seconds = std::max(m_seconds, next->due);
        const std::function<void()> fired = next->fired;
        // Remove the timer before running it, since the callback may add or cancel timers; the
        // search then starts afresh.
        m_timers->erase(next);
        fired();
    }
    m_seconds = until;
}

ScriptedPage::~ScriptedPage() {
    for (const auto &call : pending)
        call->failWith(QStringLiteral("The page went away."));
}

QCoro::Task<QVariant> ScriptedPage::answer(const QString &sdp) {
    answers.append(sdp);
    return settleOrHold(QStringLiteral("answer"));
}

QCoro::Task<QVariant> ScriptedPage::settleOrHold(const QString &name) {
    calls.append(name);
    auto call = std::make_shared<DictationPageCall>();
    if (stopped)
        call->failWith(QStringLiteral("The microphone connection stopped. Try again."));
    else if (held.contains(name))
        pending.insert(name, call);
    else if (failures.contains(name))
        call->failWith(failures.value(name));
    else
        call->succeed(name == QLatin1String("finish") ? finishResult : QVariant());
    return DictationPageCall::result(call);
}

void ScriptedPage::stop() {
    // Set before the held calls fail, so a caller that resumes and calls again is refused too.
    stopped = true;
    for (const auto &call : std::exchange(pending, {}))
        call->failWith(QStringLiteral("The microphone connection stopped. Try again."));
    deleteLater();
}

} // namespace kelm::test
