#include "model/velocity.h"

namespace kelm {

void decode(const JsonValue &value, VelocityDay &out) {
    const JsonObject object(value);
    object.read("date", out.date);
    object.read("completed", out.completed);
    object.read("manuallyCompleted", out.manuallyCompleted);
    object.read("started", out.started);
}

void decode(const JsonValue &value, VelocitySummary &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("name", out.name);
    object.read("historyStartedOn", out.historyStartedOn);
    object.read("today", out.today);
    object.read("baseline", out.baseline);
    object.read("undatedCompletions", out.undatedCompletions);
}

void decode(const JsonValue &value, VelocitySnapshot &out) {
    const JsonObject object(value);
    object.read("timezone", out.timezone);
    object.read("workspace", out.workspace);
    object.read("projects", out.projects);
}

} // namespace kelm
