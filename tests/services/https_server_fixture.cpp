/*
 * Answers HTTPS requests on the loopback address for tests, using a self-signed certificate that
 * the openssl tool makes at each start. start() has to succeed before the port and the URLs mean
 * anything: it writes key and certificate to the temporary folder, loads them into the TLS
 * configuration and then listens. After that the event loop does the work: accept() takes each
 * connection, gathers bytes until a request is whole, records it, asks the handler for the
 * response and closes the connection. A test therefore has to keep the event loop running while it
 * waits for an answer.
 */
#include "https_server_fixture.h"

#include <QFile>
#include <QProcess>
#include <QSslKey>
#include <QSslSocket>

namespace kelm::test {

QByteArray HttpRequest::header(const QByteArray &name) const {
    // Stored names are already lower-cased, so folding the wanted name makes the search ignore
    // case. The first of several equal names wins, and a missing header looks the same as an empty
    // one.
    for (const auto &[key, value] : headers) {
        if (key == name.toLower())
            return value;
    }
    return {};
}

HttpsServer::HttpsServer() = default;

HttpsServer::~HttpsServer() {
    m_server.close();
}

bool HttpsServer::start() {
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString key = m_dir.filePath(QStringLiteral("key.pem"));
    const QString cert = m_dir.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert, QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    // waitForFinished is also false when the program could not be started at all.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        m_error = QStringLiteral("openssl could not make a certificate: ") +
                  QString::fromUtf8(openssl.readAllStandardError());
        return false;
    }
    QFile keyFile(key);
    QFile certFile(cert);
    if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("the certificate files cannot be read");
        return false;
    }
    m_certificate = QSslCertificate(certFile.readAll(), QSsl::Pem);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(m_certificate);
    // The algorithm has to match the "-newkey ec" above, or the key would load as null.
    config.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem));
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(config);
    // Connected before listening, so no connection can arrive unnoticed. This signal comes once a
    // connection is in the queue, which for a TLS server is after the handshake.
    QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, &m_server, [this] { accept(); });
    // Port 0 lets the system pick a free one, so several servers can run side by side; port()
    // tells which it was.
    if (!m_server.listen(QHostAddress::LocalHost, 0)) {
        m_error = m_server.errorString();
        return false;
    }
    return true;
}

quint16 HttpsServer::port() const {
    return m_server.serverPort();
}

QString HttpsServer::url(const QString &path) const {
    return QStringLiteral("https://127.0.0.1:%1%2").arg(port()).arg(path);
}

void HttpsServer::accept() {
    // One signal may stand for several queued connections, so the queue is emptied.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // A request may come in several pieces. The lambda shares this buffer between its calls,
        // and it is freed with the connection.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            HttpRequest request;
            // Splitting at the line feed leaves a carriage return on each line, which trimmed()
            // removes. value() gives an empty array for a missing part, so a short request line is
            // no error.
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            qsizetype length = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon < 0)
                    continue;
                const QByteArray name = lines[i].left(colon).trimmed().toLower();
                const QByteArray value = lines[i].mid(colon + 1).trimmed();
                request.headers.append({name, value});
                if (name == "content-length")
                    length = value.toLongLong();
            }
            // The 4 is the blank line's own length. With the headers ending at 50 and a length of
            // 10, the request is whole at 64 bytes; until then the next readyRead tries again.
            if (buffer->size() < end + 4 + length)
                return;
            request.body = buffer->mid(end + 4, length);
            buffer->clear();
            // Recorded before the handler runs, so the handler already finds this request in
            // requests().
            m_requests.append(request);
            const HttpResponse response = m_handler ? m_handler(request) : HttpResponse{404, {}, {}};
            QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
            out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
            out += "Connection: close\r\n";
            for (const auto &[name, value] : response.headers)
                out += name + ": " + value + "\r\n";
            out += "\r\n" + response.body;
            socket->write(out);
            // Qt sends what is still unwritten before it closes, so the response is not cut off.
            // The disconnected signal then deletes the socket.
            socket->disconnectFromHost();
        });
    }
}

} // namespace kelm::test
