// The records of the organization overview ("team.overview"): every member across projects and a summary
// of each conversation.
#pragma once

#include "model/json_decoder.h"
#include "model/team_state_parts.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace kelm {

struct TeamOverviewConversation {
    QString id;
    QString title;
    QString updatedAt;
    std::optional<QString> status;
    std::optional<QString> inputKey;
    std::optional<QString> replyKey;
    qint64 unreadCount = 0;
    bool needsInput = false;
    QList<QString> inputReasons;
    std::optional<QList<WorkFeedbackRequest>> workFeedback;
    std::optional<QList<TeamAttentionItem>> attentionItems;

    bool operator==(const TeamOverviewConversation &) const = default;

    // What the conversation wants from the owner: its input reasons and unread replies; empty for nothing.
    QString attentionLabel() const;
};

struct TeamOverviewMember {
    QString id;
    std::optional<QString> projectId;
    QString name;
    QString status;
    std::optional<QString> role;
    std::optional<QString> emoji;
    std::optional<QString> conversationId; // the member's current conversation
    bool revoked = false;
    qint64 unreadCount = 0;
    qint64 needsInputCount = 0;
    QList<TeamOverviewConversation> conversations;

    bool operator==(const TeamOverviewMember &) const = default;

    QString statusLabel() const;
};

// The reply of "team.overview".
struct TeamOverview {
    QList<TeamOverviewMember> members;
};

void decode(const JsonValue &value, TeamOverviewConversation &out);
void decode(const JsonValue &value, TeamOverviewMember &out);
void decode(const JsonValue &value, TeamOverview &out);

// The same keys the decoders read; an absent optional field is left out rather than written as null.
QJsonObject toJson(const WorkFeedbackRequest &request);
QJsonObject toJson(const TeamOverviewConversation &conversation);
QJsonObject toJson(const TeamOverviewMember &member);
QJsonObject toJson(const TeamOverview &overview);

} // namespace kelm
