// A small fake of the desktop's notification service, on a private session bus of its own that it
// starts: it records what Notify and CloseNotification receive and can play a click.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>

namespace kelm::test {

struct NotifyCall {
    QString application;
    uint replaces = 0;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int timeout = 0;
    QString icon; // app_icon: a file address or an icon theme's name
};

class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    ~FakeNotificationService() override;

    // Starts the bus and connects the fake to it; false with a reason in error() when it cannot.
    bool startBus();
    QString error() const { return m_error; }
    QString address() const { return m_address; }
    // Takes the service's name on the bus; until then nobody answers.
    bool registerService();
    // A connection of its own for the code under test.
    QDBusConnection clientConnection();

    QList<NotifyCall> calls;
    QList<uint> closed;
    uint next = 40;
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    int capabilityQueries = 0;

public slots:
    uint Notify(const QString &application, uint replaces, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities();
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion);

signals:
    void ActionInvoked(uint id, const QString &action);
    void NotificationClosed(uint id, uint reason);

private:
    QProcess m_bus;
    QString m_address;
    QString m_error;
    QString m_serverName;
    QString m_clientName;
};

} // namespace kelm::test
