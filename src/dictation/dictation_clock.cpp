/*
 * Implements the clock with Qt: a pending timer wraps a single-shot QTimer, uptime comes from one
 * elapsed timer shared by the process, and the date is UTC. A timer needs a running event loop in
 * its thread to fire.
 */
#include "dictation/dictation_clock.h"

#include <QElapsedTimer>
#include <QTimer>

namespace kelm {

namespace {

class QtDictationTimer : public DictationTimer {
public:
    QtDictationTimer(std::chrono::milliseconds delay, std::function<void()> fired) {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::CoarseTimer);
        // Copied out first: the callback may destroy this timer.
        QObject::connect(&m_timer, &QTimer::timeout, [fired = std::move(fired)] {
            const std::function<void()> call = fired;
            call();
        });
        m_timer.start(delay);
    }

private:
    QTimer m_timer;
};

} // namespace

double SystemDictationClock::uptime() const {
    // Started by the first call, so that reading is near 0 and only differences between readings
    // mean anything; 2,500,000,000 ns reads as 2.5.
    static QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return double(started.nsecsElapsed()) / 1e9;
}

QDateTime SystemDictationClock::now() const {
    return QDateTime::currentDateTimeUtc();
}

std::unique_ptr<DictationTimer> SystemDictationClock::after(std::chrono::milliseconds delay,
                                                            std::function<void()> fired) {
    return std::make_unique<QtDictationTimer>(delay, std::move(fired));
}

} // namespace kelm
