// What a launcher gives each launch so that the window it brings up may take the focus and the launcher's
// busy feedback ends: the X11 startup-notification id and the Wayland activation token. A launch that hands
// over to the running copy passes them on, and the running copy ends that launch's startup sequence.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

class QWidget;

namespace kelm {

struct LaunchActivation {
    QString startupId;       // DESKTOP_STARTUP_ID
    QString activationToken; // XDG_ACTIVATION_TOKEN

    // This process's own. Read it before the application object is made: the X11 platform takes
    // DESKTOP_STARTUP_ID out of the environment as it connects.
    static LaunchActivation fromEnvironment();

    bool isEmpty() const { return startupId.isEmpty() && activationToken.isEmpty(); }
    // The X server time of the launcher's click, from the "_TIME" an id ends with; 0 without one.
    quint32 launchTime() const;

    bool operator==(const LaunchActivation &) const = default;
};

// The startup-notification message that ends a launch's startup sequence, its id quoted as the protocol
// asks when it holds a space, a quote or a backslash.
QByteArray startupRemoveMessage(const QString &startupId);
// A startup-notification message as the X client messages that carry it: 20 bytes each, the last ending in
// the message's NUL and padded with more.
QList<QByteArray> startupMessagePieces(const QByteArray &message);

// Brings `window` (a top-level widget) on screen and to the front, un-minimised. With a later launch's
// activation, on X11 the window carries that launch's id and asks for the focus with the time of its click,
// and the launch's startup sequence ends; on Wayland the activation uses its token.
void presentForLaunch(QWidget *window, const LaunchActivation &launch = {});

} // namespace kelm

Q_DECLARE_METATYPE(kelm::LaunchActivation)
