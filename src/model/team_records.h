// The Team records the core sends for members and conversations. Decoded under the same strict rules as
// the workspace records; fields the application does not read yet are left out and ignored.
#pragma once

#include "model/json_decoder.h"

#include <QList>
#include <QString>

#include <optional>

namespace kelm {

struct TeamMember {
    QString id;
    std::optional<QString> projectId; // absent for a member of the organization itself
    QString name;
    std::optional<QString> role; // "chief_of_staff" marks the Chief of Staff
    QString status;
    qint64 revision = 0;
};

struct TeamConversation {
    QString id;
    QString memberId;
    QString title;
    QString createdAt;
    QString updatedAt;
};

// One member conversation: the whole reply of "team.state".
struct TeamState {
    QList<TeamConversation> conversations;
    QString conversationId;
    QString status; // "disconnected", "connecting", "ready", "working", "waiting" or "error"
};

// One conversation, by member and conversation id.
struct TeamConversationKey {
    QString memberID;
    QString conversationID;

    QString tabID() const { return memberID + QLatin1Char('/') + conversationID; }
    bool operator==(const TeamConversationKey &) const = default;
};

// The reply of "team.list".
struct TeamMemberList {
    QList<TeamMember> members;
};

void decode(const JsonValue &value, TeamMember &out);
void decode(const JsonValue &value, TeamConversation &out);
void decode(const JsonValue &value, TeamState &out);
void decode(const JsonValue &value, TeamMemberList &out);

} // namespace kelm
