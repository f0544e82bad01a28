// Where a slow quit spent its time. A quit normally ends in a tenth of a second; one that a person notices
// leaves a line on standard error naming what it waited for, from the request to the process's end.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kelm {

class QuitClock {
public:
    QuitClock() = default;
    ~QuitClock();
    QuitClock(const QuitClock &) = delete;
    QuitClock &operator=(const QuitClock &) = delete;

    // The one clock of this process's quit.
    static QuitClock &process();

    // A quit was asked for or forced; a second start keeps the first.
    void start();
    // The quit's decision is made: it goes on.
    void decided();
    // Whether the watchdog's time runs: from the quit's request until it is refused.
    bool watching() const;
    // The quit asked for was refused (changes not yet written): the next one counts from its own start.
    void cancel();
    bool running() const;
    // `phase` has just ended.
    void mark(const char *phase);
    // "quitting took 1.62 s: 1.50 s closing the windows and the model, ..." with the phases longest first,
    // when the whole took at least `slow`; empty otherwise or when no quit began.
    QString report(std::chrono::milliseconds slow) const;
    struct Phase {
        const char *name;
        qint64 ms;
    };
    // The line of a quit that took `totalMs` in `phases`.
    static QString line(qint64 totalMs, QList<Phase> phases);
    // Writes report(slow) to standard error when there is one.
    void tell(std::chrono::milliseconds slow = std::chrono::milliseconds(500)) const;

    // From start() on, a quit still under way after `bound` ends the process where it is, saying on
    // standard error what it was still doing; a refused quit stops its time. Armed on the process's own
    // clock, and by tests only in a child process of their own.
    void endProcessAfter(std::chrono::milliseconds bound);
    // Ends the process now with `status` after telling the quit's line: what is left is memory and threads
    // the system takes back at once, where freeing it piece by piece took a person's second.
    [[noreturn]] void endProcess(int status, const char *phase);

private:
    QString reportLocked(std::chrono::milliseconds slow) const;
    void watch();

    mutable std::mutex m_lock;
    QElapsedTimer m_total;
    QElapsedTimer m_phase;
    bool m_decided = false;
    QList<Phase> m_phases;
    std::chrono::milliseconds m_bound{0};
    std::condition_variable m_changed;
    std::thread m_watchdog;
    bool m_ended = false;
    bool m_checkingLeaks = false; // the application's part of the quit is over; the sanitizer's runs
};

} // namespace kelm
