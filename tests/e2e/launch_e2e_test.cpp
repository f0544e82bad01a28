// The laid-out bundle on a private X display, as a window manager and a launcher meet it: its window
// carries the application's icon, and a launch while it runs hands its startup id over, so the running copy
// raises its window with the launch's time and ends the launch's startup sequence, the launcher's busy
// cursor with it; also when the window had been closed.
#include "e2e_support.h"
#include "test_support.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRect>
#include <QSet>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <xcb/xcb.h>

namespace {

using namespace std::chrono_literals;

// An X client of the test's own that watches the root window, as a launcher and a window manager do.
class RootWatcher {
public:
    explicit RootWatcher(const QString &display) {
        m_connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        // Startup messages go to the root with the property mask; window-manager requests with the
        // substructure masks, of which any client may take the notify one.
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        m_begin = atom("_NET_STARTUP_INFO_BEGIN");
        m_more = atom("_NET_STARTUP_INFO");
        m_activate = atom("_NET_ACTIVE_WINDOW");
        xcb_flush(m_connection);
    }
    ~RootWatcher() { xcb_disconnect(m_connection); }

    bool connected() const { return !xcb_connection_has_error(m_connection); }

    xcb_atom_t atom(const char *name) {
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(
                m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    void poll() {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE)
                take(*reinterpret_cast<xcb_client_message_event_t *>(event));
            std::free(event);
        }
    }

    QByteArray property(xcb_window_t window, const char *name) {
        const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(
                m_connection,
                xcb_get_property(m_connection, 0, window, atom(name), XCB_ATOM_ANY, 0, 1u << 22), nullptr),
            &std::free);
        if (!reply)
            return {};
        return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                          xcb_get_property_value_length(reply.get()));
    }

    // The sizes of the pictures in a window's _NET_WM_ICON: width, height and the pixels, one after another.
    QSet<int> iconSides(xcb_window_t window) {
        const QByteArray icon = property(window, "_NET_WM_ICON");
        const auto *words = reinterpret_cast<const quint32 *>(icon.constData());
        const qsizetype count = icon.size() / qsizetype(sizeof(quint32));
        QSet<int> sides;
        for (qsizetype at = 0; at + 2 <= count;) {
            const quint32 width = words[at], height = words[at + 1];
            if (width != height || width == 0)
                break;
            sides.insert(int(width));
            at += 2 + qsizetype(width) * height;
        }
        return sides;
    }

    // Asks the window to close, as a window manager's close button does.
    void close(xcb_window_t window) {
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char *>(&event));
        xcb_flush(m_connection);
    }

    QList<QByteArray> startupMessages;
    QList<std::pair<xcb_window_t, quint32>> activations; // the window and the time it asked for the focus at

private:
    void take(const xcb_client_message_event_t &message) {
        if (message.type == m_activate && message.format == 32) {
            activations.append({message.window, message.data.data32[1]});
            return;
        }
        if (message.format != 8 || (message.type != m_begin && message.type != m_more))
            return;
        QByteArray &text = m_pieces[message.window];
        if (message.type == m_begin)
            text.clear();
        const QByteArray piece(reinterpret_cast<const char *>(message.data.data8), 20);
        const qsizetype end = piece.indexOf('\0');
        text += piece.left(end < 0 ? 20 : end);
        if (end >= 0)
            startupMessages.append(m_pieces.take(message.window));
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_begin = XCB_ATOM_NONE;
    xcb_atom_t m_more = XCB_ATOM_NONE;
    xcb_atom_t m_activate = XCB_ATOM_NONE;
    QHash<xcb_window_t, QByteArray> m_pieces;
};

bool runsAWebRenderer(qint64 pid);

class LaunchEndToEnd : public kelm::e2e::BundleTest {
protected:
    // A launch from a launcher while the program runs; it hands over and ends at once.
    void launchAgain(const QString &startupId) {
        QProcessEnvironment launcher = environment;
        launcher.insert(QStringLiteral("DESKTOP_STARTUP_ID"), startupId);
        QProcess second;
        second.setChildProcessModifier(kelm::e2e::endWithTheTest);
        second.setProcessEnvironment(launcher);
        second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        second.start(kelm, {});
        ASSERT_TRUE(second.waitForFinished(30000)) << "the second launch did not end";
        EXPECT_EQ(second.exitCode(), 0);
    }

    // The main window's id once the recorder's web page has started beside it: the window would be made
    // again, if ever, when that page joins it (the test of the one window holds that it is not).
    xcb_window_t settledWindow() {
        if (!kelm::test::spinUntil([&] { return runsAWebRenderer(app.processId()); }, 60s)) {
            ADD_FAILURE() << "the recorder's page never started";
            return 0;
        }
        return xcb_window_t(waitForWindow().toULong());
    }
};

// Every process under `pid`, children first.
QList<qint64> descendantsOf(qint64 pid) {
    QList<qint64> found = kelm::e2e::childrenOf(pid);
    for (qsizetype at = 0; at < found.size(); ++at)
        found += kelm::e2e::childrenOf(found[at]);
    return found;
}

bool isWebEngineProcess(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return file.open(QIODevice::ReadOnly) && file.readAll().contains("--webengine-schemes");
}

// A web page renderer the program started (the recorder's page, loaded once the start has finished): the
// engine forks each renderer from a process of its own, whose command line it keeps.
bool runsAWebRenderer(qint64 pid) {
    for (qint64 process : descendantsOf(pid)) {
        if (!isWebEngineProcess(process))
            continue;
        for (qint64 child : kelm::e2e::childrenOf(process)) {
            if (isWebEngineProcess(child))
                return true;
        }
    }
    return false;
}

QRect windowGeometry(xcb_window_t window, const QProcessEnvironment &environment) {
    const QByteArray shell = kelm::e2e::run(
        QStringLiteral("xdotool"),
        {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::number(window)},
        environment);
    QHash<QByteArray, int> values;
    for (const QByteArray &line : shell.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            values.insert(line.left(equals), line.mid(equals + 1).toInt());
    }
    return {values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT")};
}

// The window a launcher's launch opens is the window of the whole run: the web pages that join it after
// the start (the recorder's page, diagrams) find the surface they draw through already there, so its
// native window is never made again, which would drop the launch's startup id, the focus, and a resize
// made meanwhile.
TEST_F(LaunchEndToEnd, TheLaunchsWindowIsTheOneWindowFromTheFirstFrameOn) {
    const QString startupId = QStringLiteral("launcher-3-host-kelm-0_TIME777");
    environment.insert(QStringLiteral("DESKTOP_STARTUP_ID"), startupId);
    launch();
    RootWatcher watcher(environment.value(QStringLiteral("DISPLAY")));
    ASSERT_TRUE(watcher.connected());

    const QString first = waitForWindow();
    ASSERT_FALSE(first.isEmpty()) << "no main window appeared";
    const xcb_window_t window = xcb_window_t(first.toULong());
    EXPECT_EQ(watcher.property(window, "_NET_STARTUP_ID"), startupId.toUtf8());
    // The person makes the window larger at once, as they would while it opens.
    const QRect chosen(40, 30, 1500, 940);
    kelm::e2e::run(QStringLiteral("xdotool"),
                   {QStringLiteral("windowsize"), QStringLiteral("--sync"), first,
                    QString::number(chosen.width()), QString::number(chosen.height())},
                   environment);
    kelm::e2e::run(QStringLiteral("xdotool"),
                   {QStringLiteral("windowmove"), QStringLiteral("--sync"), first,
                    QString::number(chosen.x()), QString::number(chosen.y())},
                   environment);

    ASSERT_FALSE(waitForCore().isEmpty()) << "the program started no core";
    ASSERT_TRUE(kelm::test::spinUntil([&] { return runsAWebRenderer(app.processId()); }, 60s))
        << "the recorder's page never started after the start finished";
    // A window made again comes a moment after the page's renderer starts; none may come.
    const bool remade = kelm::test::spinUntil([&] { return waitForWindow() != first; }, 8s);
    EXPECT_FALSE(remade) << "the main window was made again (" << first.toStdString() << " became "
                         << waitForWindow().toStdString() << ") once a web page joined it";
    EXPECT_EQ(watcher.property(window, "_NET_STARTUP_ID"), startupId.toUtf8())
        << "the window no longer carries the launch's startup id";
    EXPECT_EQ(windowGeometry(window, environment).size(), chosen.size())
        << "the size chosen while the window opened was lost";

    const QList<qint64> core = waitForCore();
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(60000)) << "the program did not end on SIGTERM";
    for (qint64 pid : core)
        EXPECT_TRUE(kelm::test::spinUntil([&] { return kelm::e2e::ended(pid); }, 10s))
            << "core " << pid << " still runs";
}

TEST_F(LaunchEndToEnd, TheWindowHasTheIconAndALaterLaunchEndsItsStartupThroughTheRunningCopy) {
    launch();
    const QList<qint64> core = waitForCore();
    ASSERT_FALSE(core.isEmpty()) << "the program started no core";
    RootWatcher watcher(environment.value(QStringLiteral("DISPLAY")));
    ASSERT_TRUE(watcher.connected());

    xcb_window_t window = settledWindow();
    ASSERT_NE(window, xcb_window_t(0));
    const QSet<int> sides = watcher.iconSides(window);
    EXPECT_TRUE(sides.contains(16) && sides.contains(48) && sides.contains(256))
        << "the window manager finds no icon of ours on the window (" << sides.size() << " pictures)";

    // The window is open: it comes forward with the launch's time, and the launch's startup ends.
    const QString raise = QStringLiteral("launcher-1-host-kelm-0_TIME4242");
    launchAgain(raise);
    ASSERT_TRUE(kelm::test::spinUntil(
        [&] {
            watcher.poll();
            return watcher.startupMessages.contains("remove: ID=" + raise.toUtf8());
        },
        15s))
        << "the running copy did not end the later launch's startup";
    EXPECT_TRUE(watcher.activations.contains(std::pair<xcb_window_t, quint32>{window, 4242u}))
        << "no focus request at the launch's time";
    EXPECT_EQ(watcher.property(window, "_NET_STARTUP_ID"), raise.toUtf8());

    // Closed with the window manager's close button, the window comes back as the launch's own.
    watcher.close(window);
    ASSERT_TRUE(kelm::test::spinUntil(
        [&] {
            return kelm::e2e::run(QStringLiteral("xdotool"),
                                  {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                   QStringLiteral("--name"), QStringLiteral("Corvanta Kelm")},
                                  environment)
                .trimmed()
                .isEmpty();
        },
        15s))
        << "the window did not close";
    EXPECT_EQ(app.state(), QProcess::Running) << "closing the window ended the program";
    const QString reopen = QStringLiteral("launcher-2-host-kelm-0_TIME5151");
    launchAgain(reopen);
    ASSERT_TRUE(kelm::test::spinUntil(
        [&] {
            watcher.poll();
            return watcher.startupMessages.contains("remove: ID=" + reopen.toUtf8());
        },
        15s));
    ASSERT_FALSE(waitForWindow().isEmpty()) << "the window did not come back";
    ASSERT_FALSE(watcher.activations.isEmpty());
    const xcb_window_t reopened = watcher.activations.constLast().first;
    EXPECT_NE(reopened, window);
    EXPECT_EQ(watcher.activations.constLast().second, 5151u);
    EXPECT_EQ(watcher.property(reopened, "_NET_STARTUP_ID"), reopen.toUtf8());

    quitAndCheck(core);
}

} // namespace
