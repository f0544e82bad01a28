/*
 * Copies JSON objects into the project, group, collection and entry structs, one named key at a
 * time, and finds entries by id. The decode overloads share one name and are told apart by the
 * type of their output argument.
 */
#include "model/project.h"

namespace kelm {

QString Entry::originLabel() const {
    return origin == QLatin1String("agent") ? QStringLiteral("Agent") : QStringLiteral("Human");
}

void decode(const JsonValue &value, ProjectGroup &out) {
    // The key strings are the names used in the JSON; renaming a struct member must not change
    // them unless the sender changes too.
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("name", out.name);
    object.read("position", out.position);
    object.read("revision", out.revision);
}

void decode(const JsonValue &value, Project &out) {
    const JsonObject object(value);
    object.read("trackReleases", out.trackReleases);
    object.read("groupId", out.groupId);
    object.read("id", out.id);
    object.read("name", out.name);
    object.read("timezone", out.timezone);
    object.read("createdAt", out.createdAt);
    object.read("revision", out.revision);
}

void decode(const JsonValue &value, Collection &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("projectId", out.projectId);
    object.read("name", out.name);
    // Position is a double for collections and entries, but a whole number for groups.
    object.read("position", out.position);
    object.read("dailyLimit", out.dailyLimit);
    object.read("noDailyLimit", out.noDailyLimit);
    object.read("roadmapMode", out.roadmapMode);
    object.read("revision", out.revision);
    object.read("deletedAt", out.deletedAt);
    object.read("trashBatch", out.trashBatch);
}

void decode(const JsonValue &value, Entry &out) {
    const JsonObject object(value);
    // This is a number, not a Boolean: isMilestone() accepts exactly 1, so 0 and an absent value
    // both mean an ordinary entry.
    object.read("milestone", out.milestone);
    object.read("targetDate", out.targetDate);
    object.read("id", out.id);
    object.read("collectionId", out.collectionId);
    object.read("parentId", out.parentId);
    object.read("position", out.position);
    object.read("title", out.title);
    object.read("notes", out.notes);
    object.read("origin", out.origin);
    object.read("creatorId", out.creatorId);
    // MilestoneProgress compares this text exactly and indexes only "accepted" entries as
    // children.
    object.read("suggestion", out.suggestion);
    object.read("placement", out.placement);
    object.read("isTask", out.isTask);
    object.read("revision", out.revision);
    object.read("createdAt", out.createdAt);
    object.read("updatedAt", out.updatedAt);
    object.read("deletedAt", out.deletedAt);
    object.read("trashBatch", out.trashBatch);
    object.read("externalRef", out.externalRef);
}

// Scans the list from the front and returns a copy, so the result outlives the list and edits to
// it do not reach the list.
std::optional<Entry> findEntry(const QList<Entry> &entries, const QString &id) {
    for (const Entry &entry : entries) {
        if (entry.id == id)
            return entry;
    }
    return std::nullopt;
}

} // namespace kelm
