#include "model/team_records.h"

namespace kelm {

void decode(const JsonValue &value, TeamMember &out) {
    JsonObject object(value);
    object.read("id", out.id);
    object.read("projectId", out.projectId);
    object.read("name", out.name);
    object.read("role", out.role);
    object.read("status", out.status);
    object.read("revision", out.revision);
}

void decode(const JsonValue &value, TeamConversation &out) {
    JsonObject object(value);
    object.read("id", out.id);
    object.read("memberId", out.memberId);
    object.read("title", out.title);
    object.read("createdAt", out.createdAt);
    object.read("updatedAt", out.updatedAt);
}

void decode(const JsonValue &value, TeamState &out) {
    JsonObject object(value);
    object.read("conversations", out.conversations);
    object.read("conversationId", out.conversationId);
    object.read("status", out.status);
}

void decode(const JsonValue &value, TeamMemberList &out) {
    JsonObject object(value);
    object.read("members", out.members);
}

} // namespace kelm
