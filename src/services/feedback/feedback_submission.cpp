/*
 * Turns a feedback submission into the JSON that is sent, and reads such JSON back. encoded()
 * wraps toJson(), while fromJson() fills a record field by field and gives it up at the first one
 * that does not fit, so a caller gets a whole record or none.
 */
#include "services/feedback/feedback_submission.h"

#include <QJsonDocument>

namespace kelm {

QJsonObject FeedbackSubmission::toJson() const {
    QJsonObject object{{QStringLiteral("schemaVersion"), schemaVersion},
                       {QStringLiteral("submissionId"), submissionId},
                       {QStringLiteral("appId"), appId},
                       {QStringLiteral("appVersion"), appVersion},
                       {QStringLiteral("appBuild"), appBuild},
                       {QStringLiteral("platform"), platform},
                       {QStringLiteral("osVersion"), osVersion},
                       {QStringLiteral("category"), feedback::rawValue(category)},
                       {QStringLiteral("message"), message}};
    // An absent key, not a null, stands for no reply address.
    if (replyEmail)
        object.insert(QStringLiteral("replyEmail"), *replyEmail);
    return object;
}

QByteArray FeedbackSubmission::encoded() const {
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

std::optional<FeedbackSubmission> FeedbackSubmission::fromJson(const QJsonObject &object) {
    // A missing key reads as undefined, so one test catches both absence and a wrong type. An
    // empty string passes.
    const auto text = [&](const char *key, QString &out) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isString())
            return false;
        out = value.toString();
        return true;
    };
    FeedbackSubmission record;
    const QJsonValue version = object.value(QStringLiteral("schemaVersion"));
    // JSON numbers may be fractions: 1.0 reads as 1, but 1.5 has no integer form, toInteger()
    // gives 0, and the mismatch rejects the record.
    if (!version.isDouble() || version.toDouble() != double(version.toInteger()))
        return std::nullopt;
    record.schemaVersion = version.toInteger();
    QString category;
    if (!text("submissionId", record.submissionId) || !text("appId", record.appId) ||
        !text("appVersion", record.appVersion) || !text("appBuild", record.appBuild) ||
        !text("platform", record.platform) || !text("osVersion", record.osVersion) ||
        !text("category", category) || !text("message", record.message))
        return std::nullopt;
    const std::optional<FeedbackCategory> parsed = feedback::categoryFromRaw(category);
    if (!parsed)
        return std::nullopt;
    record.category = *parsed;
    // Reading is laxer than writing: null counts as unset too, while a number or an object fails
    // the record.
    const QJsonValue email = object.value(QStringLiteral("replyEmail"));
    if (email.isString())
        record.replyEmail = email.toString();
    else if (!email.isUndefined() && !email.isNull())
        return std::nullopt;
    return record;
}

} // namespace kelm
