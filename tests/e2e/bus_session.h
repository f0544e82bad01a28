// The accessibility bus script (accessibility_bus.py) run against the application under test: one command
// at a time, or a listener left running beside it, as a screen reader stays registered.
#pragma once

#include "e2e_support.h"
#include "test_support.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <string>

namespace kelm::e2e {

inline const QString &busPython() {
    static const QString python = QStringLiteral("/usr/bin/python3");
    return python;
}

inline QStringList busScript(qint64 pid) {
    return {kelm::test::sourcePath(QStringLiteral("tests/e2e/accessibility_bus.py")),
            QStringLiteral("pid:%1").arg(pid)};
}

struct BusReply {
    int code = -1;
    QString out;
    QString err;
    // What a failed step shows: the command's own words and the tree it last read.
    std::string why() const { return (out + err).toStdString(); }
};

// One command of the bus script against the application of process `pid` (see its head for the commands).
inline BusReply busCommand(const QProcessEnvironment &environment, qint64 pid, const QStringList &arguments,
                           int waitSeconds = 30) {
    QProcess process;
    process.setChildProcessModifier(endWithTheTest);
    process.setProcessEnvironment(environment);
    process.start(busPython(), busScript(pid) +
                                   QStringList{QStringLiteral("--wait"), QString::number(waitSeconds)} +
                                   arguments);
    BusReply reply;
    if (!process.waitForFinished((waitSeconds + 60) * 1000)) {
        process.kill();
        process.waitForFinished();
        reply.err = QStringLiteral("the bus script did not finish");
        return reply;
    }
    reply.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    reply.out = QString::fromUtf8(process.readAllStandardOutput());
    reply.err = QString::fromUtf8(process.readAllStandardError());
    return reply;
}

// A listener registered on the bus for as long as it lives (the script's "listen"), and what it heard.
class BusListener {
public:
    BusListener(const QProcessEnvironment &environment, qint64 pid, const QStringList &options) {
        using namespace std::chrono_literals;
        m_process.setChildProcessModifier(endWithTheTest);
        m_process.setProcessEnvironment(environment);
        m_process.start(busPython(), busScript(pid) + QStringList{QStringLiteral("listen")} + options);
        // The registry takes a new listener only once it has handed every key it holds to the listeners
        // of before, one at a time: after a held key, on a loaded machine, that takes tens of seconds.
        kelm::test::spinUntilOrTimeout(
            [&] {
                m_heard += QString::fromUtf8(m_process.readAllStandardOutput());
                return m_heard.startsWith(QLatin1String("listening\n")) ||
                       m_process.state() == QProcess::NotRunning;
            },
            90s);
    }
    ~BusListener() { stop(); }
    BusListener(const BusListener &) = delete;
    BusListener &operator=(const BusListener &) = delete;

    bool registered() const { return m_heard.startsWith(QLatin1String("listening\n")); }
    // Every line heard so far, "listening" left out.
    QStringList heard() {
        m_heard += QString::fromUtf8(m_process.readAllStandardOutput());
        QStringList lines = m_heard.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (!lines.isEmpty())
            lines.removeFirst();
        return lines;
    }
    // The lines heard that start so.
    QStringList heardStarting(const QString &start) {
        QStringList lines;
        for (const QString &line : heard()) {
            if (line.startsWith(start))
                lines.append(line);
        }
        return lines;
    }
    // What it said on its error stream, for a failure's message.
    std::string errors() { return QString::fromUtf8(m_process.readAllStandardError()).toStdString(); }
    void stop() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_heard += QString::fromUtf8(m_process.readAllStandardOutput());
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
        m_heard += QString::fromUtf8(m_process.readAllStandardOutput());
    }

private:
    QProcess m_process;
    QString m_heard;
};

} // namespace kelm::e2e
