#include "model/team_overview_member.h"

namespace kelm {

void decode(const JsonValue &value, TeamOverviewMember &out) {
    JsonObject object(value);
    object.read("id", out.id);
    object.read("projectId", out.projectId);
    object.read("conversationId", out.conversationId);
}

} // namespace kelm
