#include "ui/team_link_actions.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>

namespace kelm {

TeamLinkActions TeamLinkActions::desktop() {
    TeamLinkActions actions;
    actions.openSession = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    actions.openFile = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    actions.revealFile = &TeamLinkActions::revealInFileManager;
    actions.openExternal = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    return actions;
}

void TeamLinkActions::revealInFileManager(const QUrl &file) {
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).absolutePath());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QDesktopServices::openUrl(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{file.toString()} << QString();
    // Asynchronous: a desktop without a file manager service must not stall the window.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [folder](QDBusPendingCallWatcher *finished) {
                         if (finished->isError())
                             QDesktopServices::openUrl(folder);
                         finished->deleteLater();
                     });
}

} // namespace kelm
