// How the feedback form reaches the maker's feedback service.
#pragma once

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kelm {

enum class FeedbackCategory { General, Bug, Feature, Security };

struct FeedbackSubmission {
    qint64 schemaVersion = 1;
    QString submissionId;
    QString appId;
    QString appVersion;
    QString appBuild;
    QString platform; // "linux"
    QString osVersion;
    FeedbackCategory category = FeedbackCategory::General;
    QString message;
    std::optional<QString> replyEmail;
};

// A normal return means that the service confirmed the submission.
class FeedbackSubmitting {
public:
    virtual ~FeedbackSubmitting() = default;
    virtual QCoro::Task<void> submit(FeedbackSubmission submission) = 0;
};

class FeedbackClient : public FeedbackSubmitting {
public:
    explicit FeedbackClient(QUrl endpoint);

    // The maker's feedback endpoint, fixed at build time.
    static QUrl defaultEndpoint();

    QUrl endpoint() const { return m_endpoint; }
    QCoro::Task<void> submit(FeedbackSubmission submission) override;

private:
    QUrl m_endpoint;
};

} // namespace kelm
