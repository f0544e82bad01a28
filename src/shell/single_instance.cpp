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
const QByteArray kShow = QByteArrayLiteral("show\n");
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
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().contains(kShow.trimmed()))
                    emit activationRequested();
                socket->disconnectFromServer();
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

bool SingleInstance::handOver() {
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(kConnectMs))
        return false;
    socket.write(kShow);
    socket.waitForBytesWritten(kConnectMs);
    socket.waitForDisconnected(kConnectMs);
    return true;
}

bool SingleInstance::claim() {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (handOver())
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
