// Time as the recorder sees it: uptime for stage timings, wall-clock for the elapsed time shown, and
// one-shot timers for its watchdog and recording limit. Tests pass a clock they move by hand.
#pragma once

#include <QDateTime>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace kelm {

// A pending timer; destroying it cancels it.
class DictationTimer {
public:
    virtual ~DictationTimer() = default;
};

class DictationClock {
public:
    virtual ~DictationClock() = default;
    // Seconds since an arbitrary fixed moment; never goes back.
    virtual double uptime() const = 0;
    virtual QDateTime now() const = 0;
    // Calls `fired` once after `delay` on the main thread, unless the returned timer was destroyed first.
    virtual std::unique_ptr<DictationTimer> after(std::chrono::milliseconds delay,
                                                  std::function<void()> fired) = 0;
};

// QTimer and the monotonic clock.
class SystemDictationClock : public DictationClock {
public:
    double uptime() const override;
    QDateTime now() const override;
    std::unique_ptr<DictationTimer> after(std::chrono::milliseconds delay,
                                          std::function<void()> fired) override;
};

} // namespace kelm
