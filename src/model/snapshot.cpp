/*
 * Fills a Snapshot from one JSON object, taking each field from the key of the same name. A field
 * added to the struct needs its own line here, or it keeps its default whatever the core sends.
 */
#include "model/snapshot.h"

namespace kelm {

// Values go straight into `out` in this order. When a read throws, the fields before it already
// hold new data, so a caller must not use `out` after a failure.
void decode(const JsonValue &value, Snapshot &out) {
    const JsonObject object(value);
    object.read("projectGroups", out.projectGroups);
    object.read("projects", out.projects);
    object.read("projectId", out.projectId);
    object.read("collections", out.collections);
    object.read("trashedCollections", out.trashedCollections);
    object.read("entries", out.entries);
    object.read("steps", out.steps);
    object.read("groups", out.groups);
    object.read("runs", out.runs);
    object.read("runSteps", out.runSteps);
    object.read("runGroups", out.runGroups);
    object.read("work", out.work);
    object.read("velocity", out.velocity);
    object.read("activity", out.activity);
    object.read("forecasts", out.forecasts);
    object.read("schedules", out.schedules);
    object.read("occurrences", out.occurrences);
    object.read("credentials", out.credentials);
    object.read("capabilityDefinitions", out.capabilityDefinitions);
    object.read("connectionActivity", out.connectionActivity);
    object.read("agentAccess", out.agentAccess);
    object.read("mcp", out.mcp);
    object.read("mcpHttp", out.mcpHttp);
    object.read("seq", out.seq);
    object.read("serverTime", out.serverTime);
}

} // namespace kelm
