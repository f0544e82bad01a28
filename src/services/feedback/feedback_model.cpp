/*
 * Holds the state of the feedback form: the draft, its validation, the sending flag, the last
 * error and the time before which nothing may be sent again. A submission passes canSubmit(), is
 * built from the trimmed draft and goes to the client; success clears the draft and starts a
 * cool-down, while failure keeps the draft and stores a message. After a success the model stays
 * in its submitted state until beginPresentation() resets it. Each change of state is announced
 * through changed().
 */
#include "services/feedback/feedback_model.h"

#include "services/feedback/feedback_error.h"

#include <QPointer>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>

namespace kelm {

namespace {

QString trimmed(const QString &text) {
    return text.trimmed(); // white space and newlines at both ends
}

// Counts Unicode scalars rather than UTF-16 units: "a" followed by an emoji has size 3 but counts
// as 2. A surrogate without its partner counts as one.
qsizetype scalarCount(const QString &text) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

} // namespace

// An empty clock is replaced by the UTC system clock, so m_now can be called without a check.
FeedbackModel::FeedbackModel(FeedbackApp app, std::shared_ptr<FeedbackSubmitting> client, Clock now,
                             QObject *parent)
    : QObject(parent)
    , m_app(std::move(app))
    , m_client(std::move(client))
    , m_now(now ? std::move(now) : Clock([] { return QDateTime::currentDateTimeUtc(); })) {}

void FeedbackModel::setCategory(FeedbackCategory category) {
    // Setting the same value emits nothing, which keeps a view that writes back on changed() from
    // looping.
    if (m_category == category)
        return;
    m_category = category;
    emit changed();
}

void FeedbackModel::setMessage(const QString &message) {
    if (m_message == message)
        return;
    m_message = message;
    emit changed();
}

void FeedbackModel::setReplyEmail(const QString &email) {
    if (m_replyEmail == email)
        return;
    m_replyEmail = email;
    emit changed();
}

qsizetype FeedbackModel::messageLength() const {
    return scalarCount(m_message);
}

qint64 FeedbackModel::remainingSeconds() const {
    if (!m_retryAt)
        return 0;
    const qint64 ms = m_now().msecsTo(*m_retryAt);
    if (ms <= 0)
        return 0;
    // Rounds up, so 1 ms still reads as 1 second and 1001 ms as 2. Zero is therefore reported only
    // once the wait is over, which canSubmit() relies on.
    return (ms + 999) / 1000;
}

// Gives the first problem only, in the order message, length, address. The length is that of the
// text as typed, including outer white space that makeSubmission() later trims.
std::optional<QString> FeedbackModel::validationMessage() const {
    if (trimmed(m_message).isEmpty())
        return QStringLiteral("Write a message to send feedback.");
    if (messageLength() > maxMessageLength)
        return QStringLiteral("Please keep your message to 4,000 characters.");
    const QString email = trimmed(m_replyEmail);
    if (!email.isEmpty() && !isValidEmail(email))
        return QStringLiteral("Enter a valid email address or leave it blank.");
    return std::nullopt;
}

bool FeedbackModel::canSubmit() const {
    return !m_sending && !m_didSubmit && remainingSeconds() == 0 && !validationMessage();
}

bool FeedbackModel::isValidEmail(const QString &address) {
    for (QChar c : address) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7E)
            return false; // also every half of a surrogate pair
    }
    // Only ASCII is left at this point, so bytes and characters are the same number.
    if (address.toUtf8().size() > maxEmailBytes)
        return false;
    static const QRegularExpression pattern(QStringLiteral(
        R"(^[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*@[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)+$)"));
    return pattern.match(address).hasMatch();
}

FeedbackSubmission FeedbackModel::makeSubmission() const {
    FeedbackSubmission submission;
    submission.schemaVersion = 1;
    // A fresh identifier for every attempt, so a retry after a failure does not repeat the earlier
    // one. The client compares the echo with exactly this upper-case form.
    submission.submissionId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    submission.appId = m_app.id;
    submission.appVersion = m_app.version;
    submission.appBuild = m_app.build;
    submission.platform = QStringLiteral("linux");
    submission.osVersion = m_app.osVersion;
    submission.category = m_category;
    submission.message = trimmed(m_message);
    const QString email = trimmed(m_replyEmail);
    // A blank address leaves the field unset instead of sending an empty string.
    if (!email.isEmpty())
        submission.replyEmail = email;
    return submission;
}

QCoro::Task<void> FeedbackModel::submit() {
    if (!canSubmit())
        co_return;
    // Set before the first suspension, so a second submit() meanwhile returns at canSubmit().
    m_sending = true;
    m_errorMessage.reset();
    emit changed();

    // The model may be destroyed while the request runs. The guarded pointer shows that
    // afterwards, and the local share keeps the client alive until the call ends.
    const QPointer<FeedbackModel> self(this);
    const std::shared_ptr<FeedbackSubmitting> client = m_client;
    std::optional<QString> failure;
    std::optional<qint64> wait;
    try {
        FeedbackSubmission submission = makeSubmission();
        QCoro::Task<void> sending = client->submit(std::move(submission));
        co_await std::move(sending);
    } catch (const FeedbackError &error) {
        failure = error.description();
        // The service's wait is forced into the allowed range, so a zero, negative or huge value
        // can neither lift the pause nor lock the form indefinitely.
        if (error.kind() == FeedbackError::Kind::RateLimited)
            wait = std::clamp(error.seconds(), minRateLimitSeconds, maxRateLimitSeconds);
    } catch (...) {
        failure = FeedbackError::descriptionOf(FeedbackError::Kind::Unavailable);
    }
    // No member may be touched before this check.
    if (!self)
        co_return;
    if (!failure) {
        m_message.clear();
        m_replyEmail.clear();
        m_category = FeedbackCategory::General;
        m_retryAt = m_now().addSecs(coolDownSeconds);
        m_didSubmit = true;
        // Cleared before the signal, so listeners see the finished state.
        m_sending = false;
        emit changed();
        co_return;
    }
    // Other failures set no new wait, so the user can try again at once.
    if (wait)
        m_retryAt = m_now().addSecs(*wait);
    m_errorMessage = failure;
    m_sending = false;
    emit changed();
}

void FeedbackModel::beginPresentation() {
    // Does nothing during a send or without an earlier success, so a draft and its error survive
    // reopening the form.
    if (m_sending || !m_didSubmit)
        return;
    m_didSubmit = false;
    emit changed();
}

// Drops the draft and the error but keeps the retry time, so discarding does not shorten a wait.
// During a send it does nothing, as the draft is needed again should that fail.
void FeedbackModel::discard() {
    if (m_sending)
        return;
    m_message.clear();
    m_replyEmail.clear();
    m_category = FeedbackCategory::General;
    m_errorMessage.reset();
    emit changed();
}

} // namespace kelm
