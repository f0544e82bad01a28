// Builds the JSON of core replies ("system.snapshot", "system.workSnapshot") for tests and measurements.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace kelm::test {

// Each call gives a fresh random UUID, written as 36 characters since the braces are dropped. The
// ids differ from run to run, so a test that compares ids or looks an entry up by id passes one of
// its own instead.
inline QString newID() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Only the id and name vary. The creation time and revision 1 are fixed, so equal arguments give
// equal JSON and a test can write out the reply it expects.
inline QJsonObject projectJson(const QString &id, const QString &name) {
    return {{"id", id},
            {"name", name},
            {"timezone", "UTC"},
            {"createdAt", "2024-05-01T09:00:00Z"},
            {"revision", 1}};
}

// The position is a double, so a collection can be put between two neighbours without renumbering
// them: 0.5 lies between 0 and 1.
inline QJsonObject collectionJson(const QString &id, const QString &projectId, const QString &name,
                                  double position = 0) {
    return {{"id", id},        {"projectId", projectId}, {"name", name},          {"position", position},
            {"dailyLimit", 3}, {"noDailyLimit", false},  {"roadmapMode", "list"}, {"revision", 1}};
}

// Without further changes this is an accepted idea in the backlog, written by a person and not a
// task. A test that needs another kind inserts over the key afterwards, since QJsonObject::insert
// replaces a value that is already there.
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
    // An entry at the top level has no "parentId" key at all, rather than one holding null.
    if (parentId)
        entry.insert("parentId", *parentId);
    return entry;
}

inline QJsonObject queuedJson(const QString &id, const QString &projectId) {
    // The text fields get the filler "x" first, then the three keys that matter get real values.
    // The two sets of keys do not overlap, so nothing set here is overwritten.
    QJsonObject item;
    for (const char *key : {"title", "collectionId", "collectionName", "actorName", "memberId",
                            "conversationId", "state", "detail"})
        item.insert(key, QStringLiteral("x"));
    item.insert("id", id);
    item.insert("projectId", projectId);
    item.insert("createdAt", "2024-05-01T09:00:00Z");
    return item;
}

inline QJsonObject workJson(const QJsonArray &queued = {}) {
    return {{"queued", queued},     {"summary", true},       {"collections", QJsonArray{}},
            {"runs", QJsonArray{}}, {"steps", QJsonArray{}}, {"groups", QJsonArray{}}};
}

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

// A test sets the fields it cares about, and object() supplies every other key of the reply,
// mostly as empty lists. The reply is built anew at each call, so a field changed later shows only
// in the next object() or bytes().
struct SnapshotJson {
    std::optional<QString> projectId;
    QJsonArray projects;
    QJsonArray collections;
    QJsonArray entries;
    QJsonObject work = workJson();
    bool agentAccess = true;
    qint64 seq = 1;

    QJsonObject object() const {
        QJsonObject snapshot{
            {"projects", projects},
            {"collections", collections},
            {"trashedCollections", QJsonArray{}},
            {"entries", entries},
            {"steps", QJsonArray{}},
            {"groups", QJsonArray{}},
            {"runs", QJsonArray{}},
            {"runSteps", QJsonArray{}},
            {"runGroups", QJsonArray{}},
            {"work", work},
            {"activity", QJsonArray{}},
            {"forecasts", QJsonArray{}},
            {"schedules", QJsonArray{}},
            {"occurrences", QJsonArray{}},
            {"credentials", QJsonArray{}},
            {"capabilityDefinitions", QJsonArray{}},
            {"connectionActivity", QJsonArray{}},
            {"agentAccess", agentAccess},
            {"mcp", QJsonObject{{"stdioEnabled", true},
                                {"httpEnabled", false},
                                {"http", QJsonObject{{"host", "127.0.0.1"}, {"port", 37375}}}}},
            {"mcpHttp", QJsonObject{{"running", false}, {"urls", QJsonArray{}}}},
            {"seq", seq},
            {"serverTime", "2024-05-01T09:00:00Z"}};
        // With no project chosen the key is left out, not sent as null.
        if (projectId)
            snapshot.insert("projectId", *projectId);
        return snapshot;
    }

    // The reply bytes; with `size`, padded with trailing white space to exactly that many bytes.
    QByteArray bytes(qsizetype size = 0) const {
        QByteArray json = QJsonDocument(object()).toJson(QJsonDocument::Compact);
        // JSON allows white space after the value, so the padded reply still parses: a body of 900
        // bytes asked for as 1000 gets 100 spaces. A size at or below the natural length adds
        // nothing and cuts nothing, which is why the default 0 gives the plain reply.
        if (size > json.size())
            json.append(QByteArray(size - json.size(), ' '));
        return json;
    }
};

// Without a velocity the key is missing from the reply, which lets a test tell "not sent" from
// "sent but empty".
inline QByteArray workSummaryJson(const QJsonObject &work, const std::optional<QJsonObject> &velocity) {
    QJsonObject reply{{"work", work}};
    if (velocity)
        reply.insert("velocity", *velocity);
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

} // namespace kelm::test
