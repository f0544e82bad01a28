// Where a slow quit spent its time. A quit normally ends in a tenth of a second; one that a person notices
// leaves a line on standard error naming what it waited for.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <chrono>

namespace kelm {

class QuitClock {
public:
    // The one clock of this process's quit.
    static QuitClock &process();

    // The quit was approved; a second start keeps the first.
    void start();
    bool running() const { return m_total.isValid(); }
    // `phase` has just ended.
    void mark(const char *phase);
    // "quitting took 1.62 s: 1.50 s closing the windows and the model, ..." with the phases longest first,
    // when the whole took at least `slow`; empty otherwise or when no quit was approved.
    QString report(std::chrono::milliseconds slow) const;
    // Writes report(slow) to standard error when there is one.
    void tell(std::chrono::milliseconds slow = std::chrono::milliseconds(500)) const;

private:
    struct Phase {
        const char *name;
        qint64 ms;
    };
    QElapsedTimer m_total;
    QElapsedTimer m_phase;
    QList<Phase> m_phases;
};

} // namespace kelm
