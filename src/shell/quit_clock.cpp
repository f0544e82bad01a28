#include "shell/quit_clock.h"

#include <algorithm>
#include <cstdio>

namespace kelm {

QuitClock &QuitClock::process() {
    static QuitClock clock;
    return clock;
}

void QuitClock::start() {
    if (running())
        return;
    m_total.start();
    m_phase.start();
}

void QuitClock::mark(const char *phase) {
    if (running())
        m_phases.append({phase, m_phase.restart()});
}

QString QuitClock::report(std::chrono::milliseconds slow) const {
    if (!running() || m_total.elapsed() < slow.count())
        return {};
    QList<Phase> phases = m_phases;
    std::stable_sort(phases.begin(), phases.end(),
                     [](const Phase &a, const Phase &b) { return a.ms > b.ms; });
    const auto seconds = [](qint64 ms) { return QString::number(double(ms) / 1000.0, 'f', 2); };
    QStringList parts;
    for (const Phase &phase : phases)
        parts << QStringLiteral("%1 s %2").arg(seconds(phase.ms), QString::fromUtf8(phase.name));
    return QStringLiteral("quitting took %1 s: %2")
        .arg(seconds(m_total.elapsed()), parts.join(QStringLiteral(", ")));
}

void QuitClock::tell(std::chrono::milliseconds slow) const {
    const QString line = report(slow);
    if (!line.isEmpty())
        std::fprintf(stderr, "kelm: %s\n", qPrintable(line));
}

} // namespace kelm
