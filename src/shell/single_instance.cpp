#include "shell/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

namespace kelm {

namespace {
constexpr int kConnectMs = 1000;
// A copy that took the lock listens a moment later; one that never answers in this time is hung.
constexpr int kClaimMs = 10000;
// A request is one short line; a peer that sends more without ending it is not a launch of ours.
constexpr qsizetype kMaxRequestBytes = 8192;
const QByteArray kShow = QByteArrayLiteral("show");
const QByteArray kStartupIdPart = QByteArrayLiteral("startup-id=");
const QByteArray kActivationTokenPart = QByteArrayLiteral("activation-token=");
} // namespace

SingleInstance::SingleInstance(QString name, QObject *parent)
    : QObject(parent)
    , m_name(std::move(name))
    , m_lock(m_name + QStringLiteral(".lock")) {
    // Held as long as this copy runs, so age says nothing; a lock whose process is gone is stale.
    m_lock.setStaleLockTime(0);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // The line may come in pieces; it counts once whole.
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > kMaxRequestBytes)
                        socket->disconnectFromServer();
                    return;
                }
                const std::optional<LaunchActivation> launch = parseRequest(socket->readLine().chopped(1));
                socket->disconnectFromServer();
                if (launch)
                    emit activationRequested(*launch);
            });
        }
    });
}

SingleInstance::~SingleInstance() {
    m_server.close();
}

QString SingleInstance::serverName(const QString &workspaceSuffix) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    // Socket paths are short; the workspace folder can be long, so it goes in hashed.
    const QByteArray key = QByteArray::number(::getuid()) + '|' + workspaceSuffix.toUtf8();
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16));
    return folder + QStringLiteral("/corvanta-kelm-") + hash;
}

QByteArray SingleInstance::request(const LaunchActivation &launch) {
    QByteArray line = kShow;
    if (!launch.startupId.isEmpty())
        line += ' ' + kStartupIdPart + launch.startupId.toUtf8().toPercentEncoding();
    if (!launch.activationToken.isEmpty())
        line += ' ' + kActivationTokenPart + launch.activationToken.toUtf8().toPercentEncoding();
    return line;
}

std::optional<LaunchActivation> SingleInstance::parseRequest(const QByteArray &line) {
    const QList<QByteArray> parts = line.split(' ');
    if (parts.constFirst() != kShow)
        return std::nullopt;
    LaunchActivation launch;
    for (const QByteArray &part : parts.mid(1)) {
        if (part.startsWith(kStartupIdPart))
            launch.startupId =
                QString::fromUtf8(QByteArray::fromPercentEncoding(part.mid(kStartupIdPart.size())));
        else if (part.startsWith(kActivationTokenPart))
            launch.activationToken =
                QString::fromUtf8(QByteArray::fromPercentEncoding(part.mid(kActivationTokenPart.size())));
    }
    return launch;
}

bool SingleInstance::handOver(const LaunchActivation &launch) {
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(kConnectMs))
        return false;
    socket.write(request(launch) + '\n');
    socket.waitForBytesWritten(kConnectMs);
    socket.waitForDisconnected(kConnectMs);
    return true;
}

bool SingleInstance::claim(const LaunchActivation &launch) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (handOver(launch))
            return false;
        if (m_lock.tryLock(0))
            break;
        if (m_lock.error() != QLockFile::LockFailedError) {
            // No lock can be had at all here (a read-only runtime folder): the socket alone decides.
            qWarning("Corvanta Kelm: cannot take the lock of the running copy (%s.lock)", qPrintable(m_name));
            break;
        }
        // Another launch holds the lock and is about to listen.
        if (waited.elapsed() > kClaimMs) {
            qWarning("Corvanta Kelm: a running copy holds %s.lock but does not answer", qPrintable(m_name));
            return false;
        }
        QThread::msleep(20);
    }
    // Nobody answers: a socket left by a copy that crashed is stale.
    QLocalServer::removeServer(m_name);
    if (!m_server.listen(m_name))
        qWarning("Corvanta Kelm: cannot listen for later launches (%s)", qPrintable(m_server.errorString()));
    return true; // running without the hand-over beats not running at all
}

} // namespace kelm
