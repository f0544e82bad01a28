/*
 * Fills the work, activity, history and forecast records from JSON objects, reading each member
 * under the key of its own name. Nested records and lists go through the same `read`, so a reply
 * is decoded from the outside in: WorkSummaryReply reads its WorkSnapshot, which reads its runs
 * and steps.
 */
#include "model/work_summary.h"

namespace kelm {

void decode(const JsonValue &value, WorkSnapshot &out) {
    const JsonObject object(value);
    // Being optional, `queued` can tell a missing list from an empty one.
    object.read("queued", out.queued);
    object.read("summary", out.summary);
    object.read("collections", out.collections);
    object.read("runs", out.runs);
    object.read("steps", out.steps);
    object.read("groups", out.groups);
}

void decode(const JsonValue &value, Activity &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("projectId", out.projectId);
    object.read("entityId", out.entityId);
    object.read("kind", out.kind);
    object.read("actor", out.actor);
    object.read("text", out.text);
    object.read("createdAt", out.createdAt);
}

void decode(const JsonValue &value, TaskHistoryPage &out) {
    const JsonObject object(value);
    object.read("events", out.events);
    object.read("nextBeforeId", out.nextBeforeId);
}

void decode(const JsonValue &value, Forecast &out) {
    const JsonObject object(value);
    object.read("entryId", out.entryId);
    object.read("date", out.date);
}

void decode(const JsonValue &value, WorkSummaryReply &out) {
    const JsonObject object(value);
    object.read("work", out.work);
    object.read("velocity", out.velocity);
}

} // namespace kelm
