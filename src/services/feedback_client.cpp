#include "services/feedback_client.h"

#include "core/core_error.h"

namespace kelm {

FeedbackClient::FeedbackClient(QUrl endpoint)
    : m_endpoint(std::move(endpoint)) {}

QUrl FeedbackClient::defaultEndpoint() {
    return QUrl(QString::fromUtf8("https://feedback.corvanta.app/v1/feedback"));
}

QCoro::Task<void> FeedbackClient::submit(FeedbackSubmission) {
    // Sending arrives with the feedback form; until then nothing can be confirmed as delivered.
    throw CoreError(QString::fromUtf8("We couldn\u2019t confirm your feedback was submitted. Your message is "
                                      "still here; you can try again or copy it."));
    co_return;
}

} // namespace kelm
