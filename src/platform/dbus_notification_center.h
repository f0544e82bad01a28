// Desktop notifications through org.freedesktop.Notifications on a D-Bus connection. The server's numeric
// ids live only in memory: a notification of an earlier run cannot be withdrawn, as the server forgets
// them with the session anyway.
#pragma once

#include "platform/icons.h"
#include "platform/notification_center.h"

#include <QDBusConnection>
#include <QHash>
#include <QList>

#include <optional>

namespace kelm {

class DBusNotificationCenter : public NotificationCenter {
    Q_OBJECT
public:
    static constexpr const char *service = "org.freedesktop.Notifications";
    static constexpr const char *path = "/org/freedesktop/Notifications";

    // `connection` is the session bus in the application; tests pass a private bus. `applicationIcon` is
    // what each notification names as its icon: a file address or an icon theme's name.
    explicit DBusNotificationCenter(QDBusConnection connection = QDBusConnection::sessionBus(),
                                    QString applicationName = QStringLiteral("Corvanta Kelm"),
                                    QString applicationIcon = Icons::applicationIconAddress(),
                                    QObject *parent = nullptr);

    QCoro::Task<bool> available() override;
    void post(const DesktopNotification &notification) override;
    void remove(const QStringList &ids) override;
    void removeAll() override;

    // The server's id of a posted notification, 0 when unknown (not yet answered, closed or never posted).
    uint serverID(const QString &id) const { return m_serverIDs.value(id); }

    // The body as sent: a server that announces "body-markup" reads it as markup, where a plain "<" or "&"
    // would be lost or break the whole body.
    static QString bodyText(const QString &body, bool serverReadsMarkup);

private slots:
    void actionInvoked(uint serverID, const QString &action);
    void notificationClosed(uint serverID, uint reason);

private:
    void askCapabilities();
    void send(const DesktopNotification &notification, bool bodyMarkup);
    void close(uint serverID);
    void forget(uint serverID);

    QDBusConnection m_connection;
    QString m_applicationName;
    QString m_applicationIcon;
    QHash<QString, uint> m_serverIDs;   // event id to the server's id
    QHash<uint, QString> m_events;      // and back
    QHash<uint, QString> m_sessions;    // the server's id to the link a click opens
    QHash<QString, quint64> m_postings; // the latest posting of each event, so late replies are dropped
    QHash<QString, bool> m_withdrawn;   // removed before the server answered: close it once it does
    quint64 m_generation = 0;
    std::optional<bool> m_bodyMarkup; // asked once, before the first notification
    bool m_askingCapabilities = false;
    QList<DesktopNotification> m_unsent; // posted while the capabilities are unknown
};

} // namespace kelm
