// A small HTTPS server on 127.0.0.1 for the network clients' tests: its certificate authority is made when
// it starts, and each request is answered by a handler the test sets.
#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslServer>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace kelm::test {

struct HttpRequest {
    QByteArray method;
    QByteArray path;
    QList<std::pair<QByteArray, QByteArray>> headers; // names lower-cased
    QByteArray body;

    QByteArray header(const QByteArray &name) const;
};

struct HttpResponse {
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

class HttpsServer {
public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;

    HttpsServer();
    ~HttpsServer();

    // False with a reason in error() when no certificate could be made or the port could not be opened.
    bool start();
    QString error() const { return m_error; }

    // The certificate clients must trust to reach this server.
    QSslCertificate authority() const { return m_certificate; }
    quint16 port() const;
    // "https://127.0.0.1:PORT" + path
    QString url(const QString &path) const;

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    const QList<HttpRequest> &requests() const { return m_requests; }

private:
    void accept();

    QTemporaryDir m_dir;
    QSslServer m_server;
    QSslCertificate m_certificate;
    Handler m_handler;
    QList<HttpRequest> m_requests;
    QString m_error;
};

} // namespace kelm::test
