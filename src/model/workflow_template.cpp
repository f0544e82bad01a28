/*
 * Decodes a collection's workflow and the library of shared workflows from JSON, and finds the
 * library's linked entry. Each record reads its own members, and nested lists such as a step's
 * fields or a library's templates are reached through the reads of the record that holds them.
 */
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

// Takes the four members by reference instead of a record, so that types without a common base can
// share one body. The caller's `ownerKey` decides which JSON key fills `owner`.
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

void decode(const JsonValue &value, SharedWorkflowUse &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("name", out.name);
    object.read("projectName", out.projectName);
}

void decode(const JsonValue &value, SharedWorkflow &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("name", out.name);
    object.read("revision", out.revision);
    object.read("collections", out.collections);
}

void decode(const JsonValue &value, SharedWorkflowLibrary &out) {
    const JsonObject object(value);
    object.read("linkedId", out.linkedId);
    object.read("templates", out.templates);
}

// Returns a copy, which stays usable after the library is changed or gone. Should an id be listed
// twice, the first entry is taken.
std::optional<SharedWorkflow> SharedWorkflowLibrary::linked() const {
    if (!linkedId)
        return std::nullopt;
    for (const SharedWorkflow &workflow : templates) {
        if (workflow.id == *linkedId)
            return workflow;
    }
    return std::nullopt;
}

} // namespace kelm
