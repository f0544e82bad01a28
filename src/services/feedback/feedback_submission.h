// One feedback submission as it travels to the maker's service.
#pragma once

#include "services/feedback/feedback_category.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace kelm {

struct FeedbackSubmission {
    qint64 schemaVersion = 1;
    QString submissionId; // upper-case UUID; the service's receipt must echo it
    QString appId;
    QString appVersion;
    QString appBuild;
    QString platform; // "linux"
    QString osVersion;
    FeedbackCategory category = FeedbackCategory::General;
    QString message;
    std::optional<QString> replyEmail; // written only when set, never as null

    QJsonObject toJson() const;
    QByteArray encoded() const;
    // Every field but replyEmail is required; none when one is missing or of the wrong type.
    static std::optional<FeedbackSubmission> fromJson(const QJsonObject &object);

    bool operator==(const FeedbackSubmission &) const = default;
};

} // namespace kelm
