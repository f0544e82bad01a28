#include "model/queued_work_item.h"

namespace kelm {

void decode(const JsonValue &value, QueuedWorkItem &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("title", out.title);
    object.read("collectionId", out.collectionId);
    object.read("collectionName", out.collectionName);
    object.read("projectId", out.projectId);
    object.read("actorName", out.actorName);
    object.read("memberId", out.memberId);
    object.read("conversationId", out.conversationId);
    object.read("state", out.state);
    object.read("detail", out.detail);
    object.read("createdAt", out.createdAt);
}

} // namespace kelm
