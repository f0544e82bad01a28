// Builds the JSON of core replies ("system.snapshot", "system.workSnapshot") for the application tests.
#pragma once

#include "snapshot_reply_json.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace kelm::test {

inline QString newID() {
    // The default form wraps the id in braces; this one is the plain 36 characters, random anew on
    // each call.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

inline QJsonObject projectJson(const QString &id, const QString &name) {
    return {{"id", id},
            {"name", name},
            {"timezone", "UTC"},
            {"createdAt", "2024-05-01T09:00:00Z"},
            {"revision", 1}};
}

// Nothing here ties projectId to a project, so the caller keeps the two in step. A position may be
// fractional: 1.5 lies between neighbours at 1 and 2.
inline QJsonObject collectionJson(const QString &id, const QString &projectId, const QString &name,
                                  double position = 0) {
    return {{"id", id},        {"projectId", projectId}, {"name", name},          {"position", position},
            {"dailyLimit", 3}, {"noDailyLimit", false},  {"roadmapMode", "list"}, {"revision", 1}};
}

inline QJsonObject entryJson(const QString &id, const QString &collectionId, const QString &title,
                             double position = 0, const std::optional<QString> &parentId = std::nullopt) {
    QJsonObject entry{{"id", id},
                      {"collectionId", collectionId},
                      {"position", position},
                      {"title", title},
                      {"notes", ""},
                      {"origin", "human"},
                      {"creatorId", "owner"},
                      {"suggestion", "accepted"},
                      {"placement", "backlog"},
                      {"isTask", false},
                      {"revision", 1},
                      {"createdAt", "2024-05-01T09:00:00Z"},
                      {"updatedAt", "2024-05-01T09:00:00Z"}};
    // A root entry has no parentId key at all, rather than a null one; an empty string passed as
    // the parent would still be written.
    if (parentId)
        entry.insert("parentId", *parentId);
    return entry;
}

inline QJsonObject queuedJson(const QString &id, const QString &projectId) {
    QJsonObject item;
    // These members only need to be present as text. "state" is "x" too, so a test that depends on
    // one of them sets it on the returned object.
    for (const char *key : {"title", "collectionId", "collectionName", "actorName", "memberId",
                            "conversationId", "state", "detail"})
        item.insert(key, QStringLiteral("x"));
    item.insert("id", id);
    item.insert("projectId", projectId);
    item.insert("createdAt", "2024-05-01T09:00:00Z");
    return item;
}

inline QJsonObject workJson(const QJsonArray &queued = {}) {
    QJsonObject work = emptyWorkJson();
    work.insert("queued", queued);
    work.insert("summary", true);
    return work;
}

// The zone is only copied into the reply: the day stays 2024-05-01 with 2 completed, whatever is
// passed.
inline QJsonObject velocityJson(const QString &timezone = "UTC") {
    const QJsonObject today{
        {"date", "2024-05-01"}, {"completed", 2}, {"manuallyCompleted", 0}, {"started", 1}};
    const QJsonObject workspace{{"id", "workspace"},
                                {"name", "Workspace"},
                                {"today", today},
                                {"baseline", QJsonArray{}},
                                {"undatedCompletions", 0}};
    return {{"timezone", timezone}, {"workspace", workspace}, {"projects", QJsonArray{}}};
}

// A snapshot whose work summary carries the queue the application shows.
struct SnapshotJson : SnapshotReplyJson {
    // The base has already set work to its empty lists when this body runs, and the assignment
    // replaces them. A test that assigns work again starts from workJson, or loses the queued and
    // summary members.
    SnapshotJson() { work = workJson(); }
};

// Without a velocity the key is left out, not written as null, and "work" is the reply's one
// member.
inline QByteArray workSummaryJson(const QJsonObject &work, const std::optional<QJsonObject> &velocity) {
    QJsonObject reply{{"work", work}};
    if (velocity)
        reply.insert("velocity", *velocity);
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

} // namespace kelm::test
