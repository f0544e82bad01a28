// The feedback form's state.
#pragma once

#include "services/feedback_app.h"
#include "services/feedback_client.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>

namespace kelm {

// Holds the form's values with its sending and submitted marks, which are read through the
// getters.
class FeedbackModel : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    FeedbackModel(FeedbackApp app, std::shared_ptr<FeedbackSubmitting> client, Clock now = {},
                  QObject *parent = nullptr);

    const FeedbackApp &app() const { return m_app; }
    // Dereferences without a test, so the constructor must be given a client that is not null.
    FeedbackSubmitting &client() const { return *m_client; }

    FeedbackCategory category() const { return m_category; }
    QString message() const { return m_message; }
    QString replyEmail() const { return m_replyEmail; }
    bool isSending() const { return m_sending; }
    bool didSubmit() const { return m_didSubmit; }

    // Readies the form for a new message unless one is being sent; the entered text stays.
    void beginPresentation();

signals:
    // Carries no detail of what changed, so a listener has to read the getters again.
    void changed();

private:
    FeedbackApp m_app;
    std::shared_ptr<FeedbackSubmitting> m_client;
    // Holds a callable even when none was passed, because the constructor fills in a UTC clock.
    Clock m_now;
    FeedbackCategory m_category = FeedbackCategory::General;
    QString m_message;
    QString m_replyEmail;
    bool m_sending = false;
    bool m_didSubmit = false;
};

} // namespace kelm
