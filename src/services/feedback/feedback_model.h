// The feedback form's state: validates what the owner wrote, sends it, waits out rate limits and cools
// down after a success. One instance lives as long as the process.
#pragma once

#include "services/feedback/feedback_app.h"
#include "services/feedback/feedback_submitting.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace kelm {

class FeedbackModel : public QObject {
    Q_OBJECT
public:
    // May be called from any thread.
    using Clock = std::function<QDateTime()>;

    static constexpr qsizetype maxMessageLength = 4000;
    static constexpr qsizetype maxEmailBytes = 254;
    static constexpr qint64 coolDownSeconds = 30;
    static constexpr qint64 minRateLimitSeconds = 1;
    static constexpr qint64 maxRateLimitSeconds = 300;

    FeedbackModel(FeedbackApp app, std::shared_ptr<FeedbackSubmitting> client, Clock now = {},
                  QObject *parent = nullptr);

    const FeedbackApp &app() const { return m_app; }
    FeedbackSubmitting &client() const { return *m_client; }

    FeedbackCategory category() const { return m_category; }
    QString message() const { return m_message; }
    QString replyEmail() const { return m_replyEmail; }
    bool isSending() const { return m_sending; }
    bool didSubmit() const { return m_didSubmit; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    std::optional<QDateTime> retryAt() const { return m_retryAt; }

    void setCategory(FeedbackCategory category);
    void setMessage(const QString &message);
    void setReplyEmail(const QString &email);

    // Unicode scalars as typed, surrounding blanks included.
    qsizetype messageLength() const;
    // Whole seconds until another send is allowed, rounded up; 0 when none is pending.
    qint64 remainingSeconds() const;
    std::optional<QString> validationMessage() const;
    bool canSubmit() const;

    // Never throws: the outcome lands in the members.
    QCoro::Task<void> submit();
    // Readies the form for a new message unless one is being sent; the entered text stays.
    void beginPresentation();
    // Empties the form unless one is being sent; a running wait goes on.
    void discard();

    static bool isValidEmail(const QString &address);

signals:
    // Any member changed.
    void changed();

private:
    FeedbackSubmission makeSubmission() const;

    const FeedbackApp m_app;
    const std::shared_ptr<FeedbackSubmitting> m_client;
    const Clock m_now;
    FeedbackCategory m_category = FeedbackCategory::General;
    QString m_message;
    QString m_replyEmail;
    bool m_sending = false;
    bool m_didSubmit = false;
    std::optional<QString> m_errorMessage;
    std::optional<QDateTime> m_retryAt;
};

} // namespace kelm
