// Posts a feedback submission to the maker's feedback service over HTTPS and accepts it as delivered only
// when the service echoes its identifier.
#pragma once

#include "services/feedback/feedback_submitting.h"

#include <QJsonObject>
#include <QList>
#include <QSslCertificate>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace kelm {

struct FeedbackClientOptions {
    // Trusted beside the system's certificates; tests put their own authority here.
    QList<QSslCertificate> caCertificates;
    std::chrono::milliseconds idleTimeout{20000};
    std::chrono::milliseconds totalTimeout{30000};
};

class FeedbackClient : public FeedbackSubmitting {
public:
    using Options = FeedbackClientOptions;

    static constexpr qsizetype maxReceiptBytes = 4096;

    // The endpoint is kept as written: a scheme in capitals is refused rather than quietly lower-cased.
    explicit FeedbackClient(QString endpoint, Options options = {});

    // The endpoint this build was made for: "KelmFeedbackEndpoint" of the bundle's Info.json, else the
    // maker's service.
    static QString defaultEndpoint();
    static QString endpointFrom(const QJsonObject &bundleInfo);
    static QString makersEndpoint();

    QString endpoint() const { return m_endpoint; }
    // Every failure is a FeedbackError.
    QCoro::Task<void> submit(FeedbackSubmission submission) override;

    // The "Retry-After" seconds, or none when the text is not a signed 64-bit decimal integer.
    static std::optional<qint64> parseRetryAfter(const QByteArray &text);
    // https exactly, a host, and neither a user nor a password.
    static bool acceptableEndpoint(const QString &endpoint);

private:
    QString m_endpoint;
    Options m_options;
    // Copies of a client share it.
    std::shared_ptr<QNetworkAccessManager> m_session;
};

} // namespace kelm
