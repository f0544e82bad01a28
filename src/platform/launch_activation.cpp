/*
 * Brings a window forward on behalf of a launch and tells the desktop that the launch is over. The
 * id and token come from the environment or from the caller, and presentForLaunch() drives the
 * rest: on X11 it tags the window, shows it, asks for the focus, then broadcasts the closing
 * message in pieces; on Wayland it lends the token to Qt through the environment while the window
 * is activated. With neither, the window is simply shown, raised and activated.
 */
#include "platform/launch_activation.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <cstring>
#include <memory>

#include <xcb/xcb.h>

namespace kelm {

namespace {

constexpr qsizetype kStartupPieceBytes = 20; // the data of one format-8 client message

bool launchOnWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

xcb_connection_t *launchX11Connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t launchAtom(xcb_connection_t *connection, const char *name) {
    // xcb hands over replies allocated with malloc, so they are released with free. The call waits
    // for the server's answer, and the 0 makes the server create an atom it does not know yet.
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name),
                              nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t launchRoot(xcb_connection_t *connection, xcb_window_t window) {
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr), &std::free);
    // The window's own root matters where the display has several screens; the first screen's root
    // is only the fallback when the geometry request fails.
    if (geometry)
        return geometry->root;
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    return screens.rem ? screens.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

// Before the window is mapped again: the window manager ties it to the launch by this property.
void tagWithStartupId(xcb_connection_t *connection, xcb_window_t window, const QString &startupId) {
    const QByteArray id = startupId.toUtf8();
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, launchAtom(connection, "_NET_STARTUP_ID"),
                        launchAtom(connection, "UTF8_STRING"), 8, uint32_t(id.size()), id.constData());
}

// Asks for the focus with the launcher's time, which focus-stealing prevention weighs against the person's
// last input elsewhere; the program's own last event may be much older.
void requestFocusAt(xcb_connection_t *connection, xcb_window_t root, xcb_window_t window, quint32 time) {
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = launchAtom(connection, "_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 1; // asked by an application, not a pager
    event.data.data32[1] = time;
    // Addressed to the root with the substructure masks, because that is where a window manager
    // listens for such requests.
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&event));
}

// The pieces of one message carry the sender's window, which keeps them apart from other senders'.
void sendStartupMessage(xcb_connection_t *connection, xcb_window_t root, xcb_window_t sender,
                        const QByteArray &message) {
    const xcb_atom_t begin = launchAtom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = launchAtom(connection, "_NET_STARTUP_INFO");
    bool first = true;
    for (const QByteArray &piece : startupMessagePieces(message)) {
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = sender;
        // The first piece has a type of its own, so a receiver can tell where a message starts.
        event.type = first ? begin : more;
        // Reads a full 20 bytes, which relies on startupMessagePieces() padding the last piece.
        std::memcpy(event.data.data8, piece.constData(), kStartupPieceBytes);
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char *>(&event));
        first = false;
    }
}

} // namespace

LaunchActivation LaunchActivation::fromEnvironment() {
    return {qEnvironmentVariable("DESKTOP_STARTUP_ID"), qEnvironmentVariable("XDG_ACTIVATION_TOKEN")};
}

quint32 LaunchActivation::launchTime() const {
    const qsizetype at = startupId.lastIndexOf(QLatin1String("_TIME"));
    if (at < 0)
        return 0;
    bool ok = false;
    // Skips the 5 characters of "_TIME": an id ending in "_TIME4711" gives 4711, while "_TIME47x"
    // does not parse and gives 0.
    const quint32 time = startupId.mid(at + 5).toUInt(&ok);
    return ok ? time : 0;
}

QByteArray startupRemoveMessage(const QString &startupId) {
    QByteArray id = startupId.toUtf8();
    if (id.contains(' ') || id.contains('"') || id.contains('\\')) {
        // Backslashes go first; the other way round, those added before the quotes would be
        // doubled as well.
        id.replace('\\', "\\\\").replace('"', "\\\"");
        id = '"' + id + '"';
    }
    return QByteArrayLiteral("remove: ID=") + id;
}

QList<QByteArray> startupMessagePieces(const QByteArray &message) {
    QByteArray text = message + '\0';
    // A 25-byte message is 26 with its NUL, gets 14 more and makes two pieces. The outer remainder
    // keeps a text of exactly 20 or 40 bytes from gaining an empty piece.
    text.append(
        QByteArray((kStartupPieceBytes - text.size() % kStartupPieceBytes) % kStartupPieceBytes, '\0'));
    QList<QByteArray> pieces;
    for (qsizetype at = 0; at < text.size(); at += kStartupPieceBytes)
        pieces.append(text.mid(at, kStartupPieceBytes));
    return pieces;
}

void presentForLaunch(QWidget *window, const LaunchActivation &launch) {
    if (!window)
        return;
    xcb_connection_t *x11 = launch.startupId.isEmpty() ? nullptr : launchX11Connection();
    // winId() creates the native window if there is none yet, so the id can be set on it before
    // show().
    const xcb_window_t native = x11 ? xcb_window_t(window->winId()) : xcb_window_t(XCB_WINDOW_NONE);
    if (x11)
        tagWithStartupId(x11, native, launch.startupId);
    // Qt's Wayland activation takes the token from the environment and clears it once used.
    const QString token = launch.activationToken.isEmpty() ? launch.startupId : launch.activationToken;
    const bool wayland = !token.isEmpty() && launchOnWayland();
    if (wayland)
        qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());

    // Drops only the minimised flag, so a maximised or full-screen window comes back as it was.
    if (window->windowState() & Qt::WindowMinimized)
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();

    if (wayland)
        qunsetenv("XDG_ACTIVATION_TOKEN"); // never handed down to a child process
    if (x11) {
        const xcb_window_t root = launchRoot(x11, native);
        // An id without a time sends no request of its own, leaving activateWindow() above as the
        // only one.
        if (const quint32 time = launch.launchTime())
            requestFocusAt(x11, root, native, time);
        sendStartupMessage(x11, root, native, startupRemoveMessage(launch.startupId));
        // xcb only buffers requests; without the flush these could sit unsent while the program is
        // idle.
        xcb_flush(x11);
    }
}

} // namespace kelm
