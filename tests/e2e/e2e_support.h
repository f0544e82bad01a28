// Helpers for tests that run the laid-out bundle on a private X display.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "test_support.h"

#include <chrono>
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

// The laid-out bundle on a private X display with a throwaway home and workspace. Skips without the bundle
// or the X tools.
class BundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        using namespace std::chrono_literals;
        bundle = kelm::test::testBundlePath();
        kelm = bundle + QStringLiteral("/Contents/MacOS/kelm");
        if (!QFileInfo::exists(kelm))
            GTEST_SKIP() << "no laid-out bundle; run npm test";
        for (const char *tool : {"Xvfb", "xdotool", "import"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        }
        ASSERT_TRUE(root.isValid());
        for (const char *folder : {"home", "config", "share", "run", "data"})
            QDir(root.path()).mkpath(QString::fromLatin1(folder));
        QFile::setPermissions(root.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("share")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("run")));
        environment.insert(QStringLiteral("KELM_DATA_DIR"), root.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("KELM_DEV_LABEL"), QStringLiteral("e2e"));
        environment.remove(QStringLiteral("KELM_DEV_ROOT"));
        // Web pages (the recorder's, loaded while idle, and diagrams) compose in software: Mesa's driver,
        // loaded for GLX and unloaded before exit, leaves blocks the leak check can neither name nor
        // suppress.
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        // Nor does the display's OpenGL integration load it: the toolkit loads that with its first window,
        // and unloads it, the driver with it, as it ends, before the program's own leak check.
        environment.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
        startDisplay();
    }

    void TearDown() override {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished();
        }
        if (windowManager.state() != QProcess::NotRunning) {
            windowManager.terminate();
            if (!windowManager.waitForFinished(5000))
                windowManager.kill();
            windowManager.waitForFinished();
        }
        if (xvfb.state() != QProcess::NotRunning) {
            xvfb.terminate();
            if (!xvfb.waitForFinished(5000))
                xvfb.kill();
            xvfb.waitForFinished();
        }
    }

    // A desktop's window manager on the display: it places and frames a window as it maps it, activates a
    // sheet that opens and, once it closes, the window it came from (without one, the keyboard stays with the
    // closed sheet's window).
    void startWindowManager() {
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        ASSERT_FALSE(openbox.isEmpty()) << "openbox is not installed (npm run setup installs it)";
        windowManager.setChildProcessModifier(endWithTheTest);
        windowManager.setProcessEnvironment(environment);
        windowManager.setStandardOutputFile(QProcess::nullDevice());
        windowManager.start(openbox, {QStringLiteral("--sm-disable")});
        ASSERT_TRUE(windowManager.waitForStarted()) << "openbox did not start";
    }

    void launch() {
        app.setChildProcessModifier(endWithTheTest);
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(kelm, {});
        ASSERT_TRUE(app.waitForStarted());
    }

    // The main window's X id once it is mapped (a window closed and opened again has a new one).
    QString waitForWindow() {
        using namespace std::chrono_literals;
        QString id;
        kelm::test::spinUntilOrTimeout(
            [&] {
                id = QString::fromLatin1(run(QStringLiteral("xdotool"),
                                             {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                              QStringLiteral("--name"), QStringLiteral("Corvanta Kelm")},
                                             environment)
                                             .trimmed()
                                             .split('\n')
                                             .value(0));
                return !id.isEmpty() || app.state() == QProcess::NotRunning;
            },
            90s);
        return id;
    }

    // Whether a window titled exactly `title` (a sheet the keys opened) shows within `bound`: what is typed
    // next goes to it, not to the window behind it.
    [[nodiscard]] bool waitForTitled(const QString &title,
                                     std::chrono::milliseconds bound = std::chrono::seconds(30)) {
        return kelm::test::spinUntil(
                   [&] {
                       return !run(QStringLiteral("xdotool"),
                                   {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                    QStringLiteral("--name"),
                                    QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')},
                                   environment)
                                   .trimmed()
                                   .isEmpty() ||
                              app.state() == QProcess::NotRunning;
                   },
                   bound) &&
               app.state() == QProcess::Running;
    }

    // The window is looked up each time: a window closed and opened again has a new id.
    void focusWindow() {
        const QString windowID = waitForWindow();
        ASSERT_FALSE(windowID.isEmpty()) << "the main window went away";
        run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), windowID},
            environment);
    }

    // Keys go to whatever has the focus: the window, or a sheet it opened.
    void key(const QStringList &keys) {
        QStringList arguments{QStringLiteral("key"), QStringLiteral("--clearmodifiers")};
        arguments << keys;
        run(QStringLiteral("xdotool"), arguments, environment);
    }

    // How many windows of the program are on show: a menu or a sheet that opens adds one.
    qsizetype shownWindows() {
        const QByteArray ids = run(QStringLiteral("xdotool"),
                                   {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                    QStringLiteral("--pid"), QString::number(app.processId())},
                                   environment)
                                   .trimmed();
        return ids.isEmpty() ? 0 : ids.count('\n') + 1;
    }

    QList<qint64> waitForCore() {
        using namespace std::chrono_literals;
        QList<qint64> children;
        kelm::test::spinUntilOrTimeout(
            [&] {
                children = childrenOf(app.processId());
                return !children.isEmpty();
            },
            60s);
        return children;
    }

    // SIGTERM in a development workspace quits in order: the program and its core both end.
    void quitAndCheck(const QList<qint64> &core) {
        using namespace std::chrono_literals;
        ::kill(pid_t(app.processId()), SIGTERM);
        ASSERT_TRUE(app.waitForFinished(60000)) << "the program did not end on SIGTERM";
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0) << "a leak the program reported on its way out (above) fails it too";
        for (qint64 pid : core)
            EXPECT_TRUE(kelm::test::spinUntil([&] { return ended(pid); }, 10s))
                << "core " << pid << " still runs";
    }

    QTemporaryDir root;
    QString bundle;
    QString kelm;
    QProcess xvfb;
    QProcess windowManager;
    QProcess app;
    QProcessEnvironment environment;

private:
    // Xvfb picks a free display and names it once it takes connections; -noreset keeps it taking them
    // between one run of the program and the next (an X server otherwise resets when its last client
    // leaves, refusing connections meanwhile).
    void startDisplay() {
        using namespace std::chrono_literals;
        xvfb.setChildProcessModifier(endWithTheTest);
        xvfb.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                    QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                    QStringLiteral("tcp"), QStringLiteral("-noreset")});
        ASSERT_TRUE(xvfb.waitForStarted()) << "Xvfb did not start";
        QByteArray number;
        kelm::test::spinUntilOrTimeout(
            [&] {
                number += xvfb.readAllStandardOutput();
                return number.endsWith('\n') || xvfb.state() == QProcess::NotRunning;
            },
            60s);
        ASSERT_TRUE(number.endsWith('\n') && xvfb.state() == QProcess::Running)
            << "Xvfb named no display: " << xvfb.readAllStandardError().toStdString();
        environment.insert(QStringLiteral("DISPLAY"),
                           QLatin1Char(':') + QString::fromLatin1(number.trimmed()));
    }
};

} // namespace kelm::e2e
