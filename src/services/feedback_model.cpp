/*
 * Sets up the form's state, with current UTC time when no clock is passed.
 */
#include "services/feedback_model.h"

namespace kelm {

FeedbackModel::FeedbackModel(FeedbackApp app, std::shared_ptr<FeedbackSubmitting> client, Clock now,
                             QObject *parent)
    : QObject(parent)
    , m_app(std::move(app))
    , m_client(std::move(client))
    , m_now(now ? std::move(now) : Clock([] { return QDateTime::currentDateTimeUtc(); })) {}

void FeedbackModel::beginPresentation() {
    // Without a submitted mark there is nothing to reset, so listeners get no needless changed().
    if (m_sending || !m_didSubmit)
        return;
    m_didSubmit = false;
    emit changed();
}

} // namespace kelm
