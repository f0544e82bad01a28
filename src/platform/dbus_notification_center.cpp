/*
 * Posts, replaces and withdraws desktop notifications over D-Bus, and turns a click on one into
 * the activated signal. Posts wait in a list until the server has said whether it reads markup;
 * once that is known they are sent directly. The server answers each send later with its own
 * number, which is recorded in hashes from the application's id to the number, back again, and on
 * to the session. Replacing, withdrawing and clicks all work through those hashes, so a removal
 * that comes before the answer is noted and carried out when the number arrives.
 */
#include "platform/dbus_notification_center.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>

#include <algorithm>
#include <utility>

#include <qcoro/qcorosignal.h>

namespace kelm {

namespace {

constexpr const char *interface = "org.freedesktop.Notifications";

QDBusMessage method(const char *name) {
    return QDBusMessage::createMethodCall(QLatin1String(DBusNotificationCenter::service),
                                          QLatin1String(DBusNotificationCenter::path),
                                          QLatin1String(interface), QLatin1String(name));
}

} // namespace

DBusNotificationCenter::DBusNotificationCenter(QDBusConnection connection, QString applicationName,
                                               QString applicationIcon, QObject *parent)
    : NotificationCenter(parent)
    , m_connection(std::move(connection))
    , m_applicationName(std::move(applicationName))
    , m_applicationIcon(std::move(applicationIcon)) {
    m_connection.connect(QLatin1String(service), QLatin1String(path), QLatin1String(interface),
                         QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
    m_connection.connect(QLatin1String(service), QLatin1String(path), QLatin1String(interface),
                         QStringLiteral("NotificationClosed"), this, SLOT(notificationClosed(uint, uint)));
}

QCoro::Task<bool> DBusNotificationCenter::available() {
    if (!m_connection.isConnected())
        co_return false;
    // After 5000 ms without an answer the call finishes as an error, so a silent server gives
    // false and the caller is not left suspended.
    QDBusPendingCall call = m_connection.asyncCall(method("GetServerInformation"), 5000);
    QDBusPendingCallWatcher watcher(call);
    if (!watcher.isFinished()) {
        const auto finished = co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
        Q_UNUSED(finished);
    }
    const QDBusPendingReply<QString, QString, QString, QString> reply = watcher;
    co_return reply.isValid() && !reply.isError();
}

QString DBusNotificationCenter::bodyText(const QString &body, bool serverReadsMarkup) {
    if (!serverReadsMarkup)
        return body;
    QString escaped = body;
    // The ampersand goes first, or it would escape the entities made by the other two: "a<b" would
    // become "a&lt;b" and then "a&amp;lt;b".
    escaped.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    escaped.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    escaped.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return escaped;
}

void DBusNotificationCenter::post(const DesktopNotification &notification) {
    if (m_bodyMarkup) {
        send(notification, *m_bodyMarkup);
        return;
    }
    // A repost replaces the waiting one, as it would replace a shown one.
    const auto same = [&](const DesktopNotification &waiting) { return waiting.id == notification.id; };
    if (const auto found = std::find_if(m_unsent.begin(), m_unsent.end(), same); found != m_unsent.end())
        *found = notification;
    else
        m_unsent.append(notification);
    askCapabilities();
}

void DBusNotificationCenter::askCapabilities() {
    // One question at a time: posts made while it is open only join m_unsent, and its single
    // answer sends them all.
    if (m_askingCapabilities)
        return;
    m_askingCapabilities = true;
    auto *watcher =
        new QDBusPendingCallWatcher(m_connection.asyncCall(method("GetCapabilities"), 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_askingCapabilities = false;
        const QDBusPendingReply<QStringList> reply = *watcher;
        // Without an answer these go as plain text, which every server shows, and the next post asks again.
        if (reply.isValid())
            m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
        const bool markup = m_bodyMarkup.value_or(false);
        const QList<DesktopNotification> unsent = std::exchange(m_unsent, {});
        for (const DesktopNotification &notification : unsent)
            send(notification, markup);
    });
}

void DBusNotificationCenter::send(const DesktopNotification &notification, bool bodyMarkup) {
    QDBusMessage message = method("Notify");
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("app.corvanta.kelm"));
    if (!notification.threadId.isEmpty())
        hints.insert(QStringLiteral("x-kelm-thread"), notification.threadId);
    // The argument order and types form the signature of Notify. The second argument is the number
    // to replace: 0, the hash's default for an unknown id, asks for a new notification. The final
    // -1 leaves the expiry to the server.
    message << m_applicationName << m_serverIDs.value(notification.id) << m_applicationIcon
            << notification.title << bodyText(notification.body, bodyMarkup)
            << QStringList{QStringLiteral("default"), QStringLiteral("Open")} << hints << qint32(-1);
    const quint64 posting = ++m_generation;
    m_postings.insert(notification.id, posting);
    // Posting an id again cancels an earlier withdrawal, which would otherwise close the new
    // notification as soon as its number arrived.
    m_withdrawn.remove(notification.id);
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(message), this);
    const QString id = notification.id;
    const QString session = notification.session;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, id, session, posting] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        // Only the latest posting of an id may record its number. If postings 7 and 8 share an id,
        // the answer to 7 finds 8 in the hash and stops here.
        if (!reply.isValid() || m_postings.value(id) != posting)
            return;
        m_postings.remove(id);
        const uint serverID = reply.value();
        // Removed while the answer was under way: the number is known only now, so close it and
        // record nothing.
        if (m_withdrawn.take(id)) {
            close(serverID);
            return;
        }
        // The server may answer a replacement with a new number. If 4 becomes 9, the entries of 4
        // go, so its later signals no longer reach this id.
        if (const uint previous = m_serverIDs.value(id); previous && previous != serverID)
            forget(previous);
        m_serverIDs.insert(id, serverID);
        m_events.insert(serverID, id);
        m_sessions.insert(serverID, session);
    });
}

void DBusNotificationCenter::remove(const QStringList &ids) {
    for (const QString &id : ids) {
        m_unsent.removeIf([&](const DesktopNotification &waiting) { return waiting.id == id; });
        // Both steps can apply to one id: a repost in flight is marked for closing, while the
        // notification already shown is closed below.
        if (m_postings.contains(id))
            m_withdrawn.insert(id, true);
        const uint serverID = m_serverIDs.value(id);
        if (!serverID)
            continue;
        forget(serverID);
        close(serverID);
    }
}

void DBusNotificationCenter::removeAll() {
    m_unsent.clear();
    // keys() returns copies, so remove() may change the hashes meanwhile. An id in both lists is
    // visited twice; the second visit finds number 0 and closes nothing.
    remove(m_serverIDs.keys() + m_postings.keys());
}

void DBusNotificationCenter::close(uint serverID) {
    QDBusMessage message = method("CloseNotification");
    message << serverID;
    m_connection.call(message, QDBus::NoBlock);
}

void DBusNotificationCenter::forget(uint serverID) {
    const QString id = m_events.take(serverID);
    // Removes the id only while it still points at this number. An unknown number yields an empty
    // id, so the closing signal that follows our own close() changes nothing.
    if (!id.isEmpty() && m_serverIDs.value(id) == serverID)
        m_serverIDs.remove(id);
    m_sessions.remove(serverID);
}

void DBusNotificationCenter::actionInvoked(uint serverID, const QString &action) {
    // "default" is the action key that send() offers. Numbers without a session here, such as
    // those of other programs' notifications, are ignored.
    if (action != QLatin1String("default") || !m_sessions.contains(serverID))
        return;
    emit activated(m_sessions.value(serverID));
}

void DBusNotificationCenter::notificationClosed(uint serverID, uint reason) {
    Q_UNUSED(reason);
    forget(serverID);
}

} // namespace kelm
