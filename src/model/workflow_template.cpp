#include "model/workflow_template.h"

namespace kelm {

void decode(const JsonValue &value, WorkflowField &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("label", out.label);
    object.read("type", out.type);
    object.read("required", out.required);
    object.read("options", out.options);
}

void decode(const JsonValue &value, WorkflowStep &out) {
    const JsonObject object(value);
    object.read("requireApproval", out.requireApproval);
    object.read("id", out.id);
    object.read("collectionId", out.collectionId);
    object.read("position", out.position);
    object.read("title", out.title);
    object.read("instructions", out.instructions);
    object.read("groupId", out.groupId);
    object.read("fields", out.fields);
}

void decodeGroup(const JsonValue &value, std::string_view ownerKey, QString &id, QString &owner,
                 QString &title, qint64 &position) {
    const JsonObject object(value);
    object.read("id", id);
    object.read(ownerKey, owner);
    object.read("title", title);
    object.read("position", position);
}

void decode(const JsonValue &value, WorkflowGroup &out) {
    decodeGroup(value, "collectionId", out.id, out.collectionId, out.title, out.position);
}

} // namespace kelm
