/*
 * Times a quit phase by phase and ends the process when the quit outlasts its bound. start()
 * begins the total and the first phase, decided() and mark() each close the running phase and open
 * the next, and cancel() clears everything for a later quit. A watchdog thread sleeps on the
 * condition variable and is woken when the state changes. The bound has to be set before start(),
 * which creates the thread only for a bound above zero.
 */
#include "shell/quit_clock.h"

#include "platform/log_areas.h"
#include "platform/sanitizers.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#if KELM_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace kelm {

QuitClock &QuitClock::process() {
    // Never destroyed: the watchdog may still read it while the process's statics go.
    static QuitClock *clock = new QuitClock;
    return *clock;
}

// The thread has to be joined before the members go: it uses the lock and the condition, and
// destroying a joinable std::thread terminates the program.
QuitClock::~QuitClock() {
    {
        const std::lock_guard<std::mutex> locked(m_lock);
        m_ended = true;
    }
    m_changed.notify_all();
    if (m_watchdog.joinable())
        m_watchdog.join();
}

void QuitClock::start() {
    {
        const std::lock_guard<std::mutex> locked(m_lock);
        if (m_total.isValid())
            return;
        m_total.start();
        m_phase.start();
        m_phases.clear();
        // A thread left from a refused quit is still waiting, so it is reused and woken by the
        // notification below. A new one blocks on the lock until this scope ends.
        if (m_bound.count() > 0 && !m_watchdog.joinable())
            m_watchdog = std::thread([this] { watch(); });
    }
    m_changed.notify_all();
}

void QuitClock::decided() {
    {
        const std::lock_guard<std::mutex> locked(m_lock);
        if (!m_total.isValid() || m_decided)
            return;
        m_phases.append({"the decision", m_phase.restart()});
        m_decided = true;
    }
    m_changed.notify_all();
}

bool QuitClock::watching() const {
    const std::lock_guard<std::mutex> locked(m_lock);
    return m_total.isValid();
}

void QuitClock::cancel() {
    {
        const std::lock_guard<std::mutex> locked(m_lock);
        m_total.invalidate();
        m_phase.invalidate();
        m_decided = false;
        m_phases.clear();
    }
    m_changed.notify_all();
}

bool QuitClock::running() const {
    const std::lock_guard<std::mutex> locked(m_lock);
    return m_total.isValid();
}

// restart() returns the time since the previous mark and starts the next phase at once, so no time
// falls between phases. The name is kept as a pointer, not copied, so it must outlive the clock's
// use of it, as a literal does.
void QuitClock::mark(const char *phase) {
    const std::lock_guard<std::mutex> locked(m_lock);
    if (m_total.isValid())
        m_phases.append({phase, m_phase.restart()});
}

QString QuitClock::report(std::chrono::milliseconds slow) const {
    const std::lock_guard<std::mutex> locked(m_lock);
    return reportLocked(slow);
}

QString QuitClock::reportLocked(std::chrono::milliseconds slow) const {
    if (!m_total.isValid() || m_total.elapsed() < slow.count())
        return {};
    return line(m_total.elapsed(), m_phases);
}

QString QuitClock::line(qint64 totalMs, QList<Phase> phases) {
    // The sort is stable, so phases of equal length stay in the order they ran. Phases of 120 ms
    // and 1500 ms are listed as 1.50 s, then 0.12 s.
    std::stable_sort(phases.begin(), phases.end(),
                     [](const Phase &a, const Phase &b) { return a.ms > b.ms; });
    const auto seconds = [](qint64 ms) { return QString::number(double(ms) / 1000.0, 'f', 2); };
    QStringList parts;
    for (const Phase &phase : phases)
        parts << QStringLiteral("%1 s %2").arg(seconds(phase.ms), QString::fromUtf8(phase.name));
    return QStringLiteral("quitting took %1 s: %2").arg(seconds(totalMs), parts.join(QStringLiteral(", ")));
}

void QuitClock::tell(std::chrono::milliseconds slow) const {
    const QString text = report(slow);
    if (!text.isEmpty())
        qCWarning(logQuit, "%s", qPrintable(text));
}

void QuitClock::endProcessAfter(std::chrono::milliseconds bound) {
    const std::lock_guard<std::mutex> locked(m_lock);
    m_bound = bound;
}

void QuitClock::endProcess(int status, const char *phase) {
    mark(phase);
#if KELM_ADDRESS_SANITIZER
    // The check that would have run at exit, which _Exit skips; a leak ends the process failing. It always
    // ends, but takes seconds on a loaded machine: the bound is the application's, not the checker's.
    {
        const std::lock_guard<std::mutex> locked(m_lock);
        m_checkingLeaks = true;
    }
    m_changed.notify_all();
    __lsan_do_leak_check();
    mark("the leak check");
#endif
    tell();
    // _Exit runs no destructors or exit handlers, so buffered output is flushed by hand first.
    std::fflush(nullptr);
    std::_Exit(status);
}

void QuitClock::watch() {
    std::unique_lock<std::mutex> locked(m_lock);
    for (;;) {
        if (m_ended)
            return;
        if (!m_total.isValid() || m_checkingLeaks) {
            // A refused quit waits for the next; so does the leak check, for its end.
            m_changed.wait(locked);
            continue;
        }
        const qint64 left = m_bound.count() - m_total.elapsed();
        if (left <= 0)
            break;
        // The wait releases the lock, and after any wake the loop checks everything afresh. With a
        // bound of 2000 ms and 1400 ms gone it sleeps up to 600 ms; a quit refused meanwhile sends
        // it back to the open-ended wait.
        m_changed.wait_for(locked, std::chrono::milliseconds(left));
    }
    // The last recorded phase has already ended, so the quit is stuck in whatever follows it.
    const char *after = m_phases.isEmpty() ? "the quit's request" : m_phases.last().name;
    qCWarning(logQuit, "the quit took longer than %.1f s and ends here, still busy after %s",
              double(m_bound.count()) / 1000.0, after);
    // The lock is still held here, so this must be reportLocked(): report() would lock the same
    // mutex again. A threshold of zero lets the line through however short the bound.
    qCWarning(logQuit, "%s", qPrintable(reportLocked(std::chrono::milliseconds(0))));
    std::fflush(nullptr);
    std::_Exit(1);
}

} // namespace kelm
