// The laid-out bundle on a private X display, read and driven over the accessibility bus of the test run's
// D-Bus session as a screen reader reads and drives it (tests/e2e/accessibility_bus.py, one command at a
// time). Fails, saying what is missing, where the bus or its Python binding is not there, rather than passing
// without the check.
#pragma once

#include "bus_session.h"
#include "e2e_support.h"
#include "test_support.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>

namespace kelm::e2e {

class BusTest : public BundleTest {
protected:
    void SetUp() override {
        BundleTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // npm test starts the D-Bus session and its setup installs both packages.
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            << "no D-Bus session to find the accessibility bus in; run inside one, as npm test does";
        // The session bus starts the accessibility bus on demand from this service.
        ASSERT_TRUE(QFileInfo::exists(QStringLiteral("/usr/share/dbus-1/services/org.a11y.Bus.service")))
            << "at-spi2-core is not installed (npm run setup installs it)";
        ASSERT_EQ(QProcess::execute(busPython(), {QStringLiteral("-c"), QStringLiteral("import pyatspi")}), 0)
            << "python3-pyatspi is not installed (npm run setup installs it)";
        // Qt speaks to the bus when a screen reader asks for it; here nothing asks.
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    }

    // Starts the program and waits until its core runs and an object with `role` and `name` shows on the
    // bus. The core's processes, or none, with the failure said, when either never came.
    QList<qint64> launchShowing(const QString &role, const QString &name) {
        launch();
        if (HasFatalFailure())
            return {};
        if (waitForWindow().isEmpty()) {
            ADD_FAILURE() << "no main window appeared";
            return {};
        }
        const QList<qint64> core = waitForCore();
        if (core.isEmpty()) {
            ADD_FAILURE() << "the core child never started";
            return {};
        }
        const BusReply reply = bus({QStringLiteral("find"), role, name}, 90);
        if (reply.code != 0) {
            ADD_FAILURE() << "[" << role.toStdString() << "] " << name.toStdString()
                          << " never showed on the bus: " << reply.why();
            return {};
        }
        return core;
    }

    // The program still runs after all the test did to it, and quits in order.
    void endRunning(const QList<qint64> &core) {
        ASSERT_EQ(app.state(), QProcess::Running) << "the program ended under the screen reader";
        quitAndCheck(core);
    }

    // One command of the bus script against the running application (see its head for the commands).
    BusReply bus(const QStringList &arguments, int waitSeconds = 30) {
        return busCommand(environment, app.processId(), arguments, waitSeconds);
    }

    // The innermost control that has the focus, once focus lies along one line; with `start`, once that
    // control's line starts so (the bus tells of a move a moment after the key). Empty when it never did.
    QString focused(const QString &start = QString()) {
        QStringList arguments{QStringLiteral("focused")};
        if (!start.isEmpty())
            arguments << QStringLiteral("--expect") << start;
        const BusReply reply = bus(arguments, 15);
        return reply.code == 0 ? reply.out.trimmed() : QString();
    }

    // As focused(start), or where the focus is instead, for a failure's message.
    QString focusedOn(const QString &start) {
        const QString on = focused(start);
        return on.isEmpty() ? QStringLiteral("not there; the focus is on ") + focused() : on;
    }

    void expectFocused(const char *start) {
        const QString expected = QString::fromUtf8(start);
        if (focused(expected).isEmpty())
            ADD_FAILURE() << "the focus never reached " << start << "; it is on " << focused().toStdString();
    }

    // Opens the menu bar's `menu` and presses its `item`, as a screen reader's user does.
    void menuItem(const QString &menu, const QString &item) {
        BusReply reply = bus({QStringLiteral("press"), QStringLiteral("menu item"), menu,
                              QStringLiteral("--action"), QStringLiteral("ShowMenu")});
        ASSERT_EQ(reply.code, 0) << reply.why();
        reply = bus({QStringLiteral("press"), QStringLiteral("menu item"), item});
        ASSERT_EQ(reply.code, 0) << reply.why();
    }

    // Gives the window titled `title` the keyboard, as a window manager does as it opens: without one the
    // display keeps sending the keys to the main window.
    void focusTitled(const QString &title) {
        ASSERT_TRUE(waitForTitled(title)) << title.toStdString() << " never showed";
        const QString id =
            QString::fromUtf8(
                run(QStringLiteral("xdotool"),
                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                     QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')},
                    environment))
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                .value(0);
        ASSERT_FALSE(id.isEmpty());
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
    }

    void xdotool(const QStringList &arguments) { run(QStringLiteral("xdotool"), arguments, environment); }
};

} // namespace kelm::e2e
