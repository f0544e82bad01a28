// Helpers for tests that run the laid-out bundle on a private X display.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>

#include <sys/prctl.h>

namespace kelm::e2e {

// In a child before it runs its program: a test program that ends, even killed, takes the child with it,
// so no display or application outlives its test.
inline void endWithTheTest() {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

// Runs a helper program to the end and returns its standard output.
inline QByteArray run(const QString &program, const QStringList &arguments,
                      const QProcessEnvironment &environment, int waitMs = 15000) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(waitMs)) {
        process.kill();
        process.waitForFinished();
    }
    return process.readAllStandardOutput();
}

// The children of a process, from every thread's list.
inline QList<qint64> childrenOf(qint64 pid) {
    QList<qint64> children;
    QDirIterator tasks(QStringLiteral("/proc/%1/task").arg(pid), QDir::Dirs | QDir::NoDotAndDotDot);
    while (tasks.hasNext()) {
        QFile file(tasks.next() + QStringLiteral("/children"));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &piece : file.readAll().split(' ')) {
            bool ok = false;
            const qint64 child = piece.trimmed().toLongLong(&ok);
            if (ok)
                children.append(child);
        }
    }
    return children;
}

// Gone, or a zombie nobody reaped yet: either way no longer running.
inline bool ended(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.size() > close + 2 && text.at(close + 2) == 'Z';
}

} // namespace kelm::e2e
