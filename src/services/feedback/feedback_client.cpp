/*
 * Sends one feedback submission as a JSON POST and turns whatever happens into either a normal
 * return or a FeedbackError. While the request runs, signal handlers record the status, the wait
 * header and a bounded body in a shared Exchange; once the reply ends or the deadline cuts it off,
 * settle() judges that record. Splitting it this way matters because the code aborts replies
 * itself, so the network error alone doesn't tell what the service answered. The endpoint is
 * checked before anything is sent.
 */
#include "services/feedback/feedback_client.h"

#include "platform/awaitable_event.h"
#include "platform/bundle_paths.h"
#include "services/feedback/feedback_error.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include <charconv>
#include <limits>

namespace kelm {

namespace {

// What the reply showed of itself while it ran.
struct Exchange {
    // Empty until response headers arrive; still empty at the end means the service never
    // answered.
    std::optional<int> status;
    QByteArray retryAfter;
    QByteArray body;
    bool overflow = false;
    bool timedOut = false;
};

QNetworkRequest makeRequest(const QString &endpoint, const FeedbackClient::Options &options) {
    QNetworkRequest request{QUrl(endpoint)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Accept", "application/json");
    // Limits the time without any transfer, 20 seconds by default. A reply that trickles on is
    // stopped by the total deadline in submit() instead.
    request.setTransferTimeout(int(options.idleTimeout.count()));
    // Nothing of the exchange is kept: no cookies in or out, no cache, no redirects followed.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Added to the default authorities rather than replacing them; with none given, the request
    // keeps the standard configuration.
    if (!options.caCertificates.isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(options.caCertificates);
        request.setSslConfiguration(ssl);
    }
    return request;
}

// Moves the buffered bytes into the body. An unknown status also compares unequal to 200, so
// nothing is read before the headers have been seen.
void receive(QNetworkReply *reply, Exchange &exchange) {
    if (exchange.overflow || exchange.status != 200)
        return;
    const qint64 available = reply->bytesAvailable();
    if (available <= 0)
        return;
    // Checked before reading, so the body never grows past the limit: with 4000 bytes held, 96
    // more are accepted and 97 set the overflow flag.
    if (exchange.body.size() + available > FeedbackClient::maxReceiptBytes) {
        exchange.overflow = true;
        // Queued because this can run inside the reply's own readyRead signal.
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        return;
    }
    exchange.body += reply->read(available);
}

// The order of the checks decides the error reported. Status comes before the network error, since
// the abort after a 429 or 400 also leaves an error that would hide the real answer. Overflow
// comes before it for the same reason.
void settle(const Exchange &exchange, QNetworkReply::NetworkError error, const QString &submissionId) {
    // A timeout wins even if a status had already arrived, because the exchange was not completed.
    if (exchange.timedOut || !exchange.status)
        throw FeedbackError::unavailable();
    switch (*exchange.status) {
    case 429: {
        // A missing or unreadable header, for instance one holding a date, gives a wait of 60
        // seconds. A readable value is passed on unchanged, even zero or a negative one.
        const std::optional<qint64> seconds = exchange.retryAfter.isEmpty()
                                                  ? std::nullopt
                                                  : FeedbackClient::parseRetryAfter(exchange.retryAfter);
        throw FeedbackError::rateLimited(seconds.value_or(60));
    }
    case 400:
    case 413:
        throw FeedbackError::invalidInput();
    case 200:
        break;
    default:
        throw FeedbackError::unavailable();
    }
    if (exchange.overflow)
        throw FeedbackError::invalidResponse();
    if (error != QNetworkReply::NoError)
        throw FeedbackError::unavailable();
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(exchange.body, &parse);
    // For a document that is not an object, object() is empty and the id undefined, so the check
    // below rejects it. The echoed identifier must match exactly, including the case of its
    // letters.
    const QJsonValue id = document.object().value(QStringLiteral("submissionId"));
    if (parse.error != QJsonParseError::NoError || !document.isObject() || !id.isString() ||
        id.toString() != submissionId)
        throw FeedbackError::invalidResponse();
}

} // namespace

FeedbackClient::FeedbackClient(QString endpoint, Options options)
    : m_endpoint(std::move(endpoint))
    , m_options(std::move(options))
    , m_session(std::make_shared<QNetworkAccessManager>()) {
    // With redirects left alone, a 3xx arrives as an ordinary status and ends as unavailable.
    m_session->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_session->setStrictTransportSecurityEnabled(false);
}

QString FeedbackClient::makersEndpoint() {
    return QStringLiteral("https://feedback.corvanta.app/v1/feedback");
}

// A missing, empty or non-string entry falls back to the maker's address. The result is not
// validated here; submit() does that.
QString FeedbackClient::endpointFrom(const QJsonObject &bundleInfo) {
    const QJsonValue value = bundleInfo.value(QStringLiteral("KelmFeedbackEndpoint"));
    return value.isString() && !value.toString().isEmpty() ? value.toString() : makersEndpoint();
}

QString FeedbackClient::defaultEndpoint() {
    return endpointFrom(BundlePaths::current().info());
}

bool FeedbackClient::acceptableEndpoint(const QString &endpoint) {
    // QUrl lower-cases the scheme, so the exact spelling is checked on the text.
    if (!endpoint.startsWith(QLatin1String("https:")))
        return false;
    // Strict parsing refuses malformed text instead of repairing it, and the host check catches
    // input such as "https:" alone.
    const QUrl url(endpoint, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() && url.userName().isEmpty() && url.password().isEmpty();
}

// Accepts one optional sign followed by digits only: "+30" gives 30 and "-5" gives -5, while "",
// "3.5", " 30" and "+-3" give none.
std::optional<qint64> FeedbackClient::parseRetryAfter(const QByteArray &text) {
    QByteArray digits = text;
    bool negative = false;
    if (digits.startsWith('+') || digits.startsWith('-')) {
        negative = digits.startsWith('-');
        // from_chars() takes a minus but no plus, so the sign is removed here and only a minus is
        // put back.
        digits.remove(0, 1);
    }
    if (digits.isEmpty())
        return std::nullopt;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    // Parsed with its sign so that the one value whose magnitude exceeds the positive range still fits.
    const QByteArray signedText = negative ? QByteArray("-") + digits : digits;
    qint64 value = 0;
    const auto [end, error] =
        std::from_chars(signedText.constData(), signedText.constData() + signedText.size(), value);
    // Digits beyond the signed 64-bit range end here as none.
    if (error != std::errc() || end != signedText.constData() + signedText.size())
        return std::nullopt;
    return value;
}

QCoro::Task<void> FeedbackClient::submit(FeedbackSubmission submission) {
    if (!acceptableEndpoint(m_endpoint))
        throw FeedbackError::unavailable();
    // The session outlives this exchange even if the client goes away meanwhile.
    const std::shared_ptr<QNetworkAccessManager> session = m_session;
    const QNetworkRequest request = makeRequest(m_endpoint, m_options);
    const QByteArray body = submission.encoded();
    // Declared after the session, so on leaving the coroutine the reply is destroyed before the
    // manager that made it.
    const std::unique_ptr<QNetworkReply> reply(session->post(request, body));
    const auto exchange = std::make_shared<Exchange>();
    AwaitableEvent finished;
    QNetworkReply *raw = reply.get();
    // Records status and wait as soon as the headers are in, before any abort. Until a status
    // exists there is nothing to record.
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, exchange] {
        const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return;
        exchange->status = status.toInt();
        exchange->retryAfter = raw->rawHeader("Retry-After");
        // The body of any other reply is not read. Aborting from inside this signal upsets the reply.
        if (exchange->status != 200)
            QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, exchange] { receive(raw, *exchange); });
    QObject::connect(raw, &QNetworkReply::finished, raw, [&finished] { finished.notify(); });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, raw, [raw, exchange] {
        // Set before abort(), which finishes the reply and wakes the coroutine; settle() has to
        // find the flag in place.
        exchange->timedOut = true;
        raw->abort();
    });
    deadline.start(m_options.totalTimeout);
    // A reply that has already finished would not signal again, so waiting for it could hang. The
    // result of the wait is ignored because the Exchange and the reply's error hold the outcome.
    if (!raw->isFinished()) {
        const bool notified = co_await finished.wait();
        Q_UNUSED(notified);
    }
    deadline.stop();
    // Picks up bytes that were still buffered when the reply finished.
    receive(raw, *exchange);
    const QNetworkReply::NetworkError error = raw->error();
    // The finished handler refers to a local event that is destroyed before the reply, so the
    // connections are cut first.
    raw->disconnect();
    settle(*exchange, error, submission.submissionId);
}

} // namespace kelm
