#include "fake_notification_service_fixture.h"

#include "test_support.h"

#include <QStandardPaths>

#include <sys/prctl.h>

#include <csignal>

namespace kelm::test {

namespace {

int counter = 0;

void endWithTheTest() {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

} // namespace

FakeNotificationService::~FakeNotificationService() {
    if (!m_clientName.isEmpty())
        QDBusConnection::disconnectFromBus(m_clientName);
    if (!m_serverName.isEmpty())
        QDBusConnection::disconnectFromBus(m_serverName);
    if (m_bus.state() != QProcess::NotRunning) {
        m_bus.terminate();
        m_bus.waitForFinished();
    }
}

bool FakeNotificationService::startBus() {
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
        m_error = QStringLiteral("dbus-daemon is not installed");
        return false;
    }
    m_bus.setChildProcessModifier(endWithTheTest);
    m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                QStringLiteral("--print-address=1")});
    if (!m_bus.waitForStarted()) {
        m_error = QStringLiteral("dbus-daemon did not start");
        return false;
    }
    QByteArray line;
    // An address that never came is reported below, with what the bus said.
    spinUntilOrTimeout([&] {
        line += m_bus.readAllStandardOutput();
        return line.contains('\n') || m_bus.state() == QProcess::NotRunning;
    });
    m_address = QString::fromUtf8(line.trimmed());
    if (m_address.isEmpty()) {
        m_error = QString::fromUtf8(m_bus.readAllStandardError());
        return false;
    }
    ++counter;
    m_serverName = QStringLiteral("fake-notifications-%1").arg(counter);
    m_clientName = QStringLiteral("notifications-client-%1").arg(counter);
    QDBusConnection server = QDBusConnection::connectToBus(m_address, m_serverName);
    if (!server.isConnected() ||
        !server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                               QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)) {
        m_error = QStringLiteral("the fake could not connect to its bus");
        return false;
    }
    return true;
}

bool FakeNotificationService::registerService() {
    return QDBusConnection(m_serverName).registerService(QStringLiteral("org.freedesktop.Notifications"));
}

QDBusConnection FakeNotificationService::clientConnection() {
    return QDBusConnection::connectToBus(m_address, m_clientName);
}

uint FakeNotificationService::Notify(const QString &application, uint replaces, const QString &icon,
                                     const QString &summary, const QString &body, const QStringList &actions,
                                     const QVariantMap &hints, int timeout) {
    calls.append({application, replaces, summary, body, actions, hints, timeout, icon});
    return replaces ? replaces : ++next;
}

void FakeNotificationService::CloseNotification(uint id) {
    closed.append(id);
}

QStringList FakeNotificationService::GetCapabilities() {
    ++capabilityQueries;
    return capabilities;
}

QString FakeNotificationService::GetServerInformation(QString &vendor, QString &version,
                                                      QString &specVersion) {
    vendor = QStringLiteral("Tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake");
}

} // namespace kelm::test
