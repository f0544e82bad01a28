// Valid JSON for each record, to be spoiled one member at a time by the tests.
#pragma once

#include "model/json_decoder.h"
#include "snapshot_reply_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace kelm::test {

// QJsonObject keeps its keys sorted, so the bytes for a given object come out the same whatever
// order its members were inserted in.
inline QByteArray jsonBytes(const QJsonObject &object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Going through serialised bytes makes the decoder parse real JSON text instead of receiving a
// ready-made object. A DecodeError is not caught here, so it escapes into the calling test and
// fails it; use decodeFailure when a refusal is expected.
template <class T> T decodeJson(const QJsonObject &object) {
    return decodeRecord<T>(jsonBytes(object));
}

// The message of the DecodeError that decoding throws, or "" when it decodes.
template <class T> QString decodeFailure(const QByteArray &json) {
    // The decoded record is thrown away, as only the outcome matters. Just DecodeError is caught,
    // so an exception of another type still reaches the test instead of passing for a refusal.
    try {
        (void)decodeRecord<T>(json);
    } catch (const DecodeError &error) {
        return error.message();
    }
    // Tests read an empty string as "decoded" and a non-empty one as "refused", usually through
    // isEmpty() or contains().
    return QString();
}

// Serialises and forwards to the byte overload, which stays available for text that no QJsonObject
// can hold, such as malformed JSON.
template <class T> QString decodeFailure(const QJsonObject &object) {
    return decodeFailure<T>(jsonBytes(object));
}

// The object is taken by value, so the caller's copy stays as it was and calls can be nested to
// change several members. An existing key has its value replaced and a new key is added. Only
// top-level keys are reached: a nested member needs its whole parent object rebuilt.
inline QJsonObject with(QJsonObject object, const QString &key, const QJsonValue &value) {
    object.insert(key, value);
    return object;
}

// Removing a key that is not there does nothing, so a misspelt key leaves the JSON valid and a
// test that expects a refusal then fails.
inline QJsonObject without(QJsonObject object, const QString &key) {
    object.remove(key);
    return object;
}

// A completed Team message of `kind` saying "Hello".
inline QJsonObject messageJson(qint64 seq, const QString &kind = "agentMessage") {
    // The item id is derived from the sequence number, so seq 4 gives "i4" and messages with
    // different numbers never share an id.
    return {{"seq", seq},
            {"itemId", QString("i%1").arg(seq)},
            {"kind", kind},
            {"label", ""},
            {"text", "Hello"},
            {"status", "completed"},
            {"createdAt", "2025-01-01T00:00:00Z"}};
}

// The id "p1" is the one that the collection, activity, schedule, occurrence and credential
// builders refer to, so changing it here means changing it there too.
inline QJsonObject projectJson() {
    return {{"trackReleases", true},
            {"groupId", "g1"},
            {"id", "p1"},
            {"name", "Website"},
            {"timezone", "Europe/Berlin"},
            {"createdAt", "2025-01-01T00:00:00Z"},
            {"revision", 3}};
}

// Entries, workflow steps and runs from this header name "c1". A collection made with another id
// has none of them unless their collectionId is replaced as well.
inline QJsonObject collectionJson(const QString &id = "c1") {
    return {{"id", id},        {"projectId", "p1"},     {"name", "Backlog"},      {"position", 1},
            {"dailyLimit", 3}, {"noDailyLimit", false}, {"roadmapMode", "dates"}, {"revision", 1}};
}

// The members milestone, targetDate and deletedAt are left out on purpose of the base case, so
// tests add them with with(). The position is fractional, and updatedAt carries milliseconds while
// createdAt does not, which covers both forms of timestamp.
inline QJsonObject entryJson(const QString &id = "e1") {
    return {{"id", id},
            {"collectionId", "c1"},
            {"position", 1.5},
            {"title", "Write the docs"},
            {"notes", ""},
            {"origin", "human"},
            {"creatorId", "owner"},
            {"suggestion", "accepted"},
            {"placement", "backlog"},
            {"isTask", true},
            {"revision", 2},
            {"createdAt", "2025-01-02T10:00:00Z"},
            {"updatedAt", "2025-01-02T10:00:00.250Z"}};
}

inline QJsonObject fieldJson(const QString &id = "f1") {
    return {{"id", id}, {"label", "Link"}, {"type", "link"}, {"required", true}, {"options", QJsonArray{}}};
}

// Has neither requireApproval nor groupId, so decoding it as it stands exercises the absent case
// of both.
inline QJsonObject workflowStepJson() {
    return {{"id", "s1"},      {"collectionId", "c1"}, {"position", 1},
            {"title", "Plan"}, {"instructions", ""},   {"fields", QJsonArray{fieldJson()}}};
}

inline QJsonObject runJson(const QString &id = "r1") {
    return {{"id", id},
            {"entryId", "e1"},
            {"collectionId", "c1"},
            {"title", "Write the docs"},
            {"status", "active"},
            {"actorId", "a1"},
            {"actorName", "Agent"},
            {"startedAt", "2025-01-02T10:00:00Z"},
            {"updatedAt", "2025-01-02T10:00:00Z"},
            {"checkpoint", ""},
            {"nextAction", ""},
            {"statusSince", "2025-01-02T10:00:00Z"},
            {"sessionUrl", "https://example.invalid/s"},
            {"revision", 1}};
}

// Outputs are keyed by field id: "f1" is the default id of fieldJson(). The value is text here,
// while runStepJson() stores a boolean under the same key, so the two builders cover different
// value types.
inline QJsonObject approvalJson() {
    return {{"id", "ap1"},
            {"runId", "r1"},
            {"stepId", "rs1"},
            {"status", "pending"},
            {"completion", "done"},
            {"summary", "Done"},
            {"sessionUrl", ""},
            {"submittedBy", "a1"},
            {"submittedAt", "2025-01-02T10:00:00Z"},
            {"outputs", QJsonObject{{"f1", "https://x.invalid"}}},
            {"comment", ""}};
}

inline QJsonObject runStepJson(const QString &id = "rs1") {
    return {{"id", id},
            {"runId", "r1"},
            {"position", 1},
            {"title", "Plan"},
            {"instructions", ""},
            {"status", "active"},
            {"outcome", ""},
            {"fields", QJsonArray{fieldJson()}},
            {"outputs", QJsonObject{{"f1", true}}}};
}

inline QJsonObject runGroupJson() {
    return {{"id", "rg1"}, {"runId", "r1"}, {"title", "Review"}, {"position", 1}};
}

// Each value is built from its own key, for example "conversationId-value" for conversationId. A
// decoder that stored one member in another's place would therefore give a visibly wrong string.
inline QJsonObject queuedJson() {
    QJsonObject object;
    for (const char *key : {"id", "title", "collectionId", "collectionName", "projectId", "actorName",
                            "memberId", "conversationId", "state", "detail", "createdAt"})
        object.insert(key, QString::fromLatin1(key) + "-value");
    return object;
}

inline QJsonObject workJson() {
    return emptyWorkJson();
}

inline QJsonObject activityJson(qint64 id = 1) {
    return {{"id", id},
            {"projectId", "p1"},
            {"entityId", "e1"},
            {"kind", "created"},
            {"actor", "owner"},
            {"text", "Created"},
            {"createdAt", "2025-01-02T10:00:00Z"}};
}

// The times agree with each other: startDate 2025-06-02 at localTime 09:00 in UTC is the lastDueAt
// of 2025-06-02T09:00:00Z. Change them together, along with the dueAt in occurrenceJson().
inline QJsonObject scheduleJson() {
    return {{"id", "sc1"},
            {"projectId", "p1"},
            {"title", "Triage"},
            {"notes", ""},
            {"recurrence", "daily"},
            {"localTime", "09:00"},
            {"startDate", "2025-06-02"},
            {"weekday", 1},
            {"timezone", "UTC"},
            {"enabled", true},
            {"lastDueAt", "2025-06-02T09:00:00Z"},
            {"revision", 1},
            {"targets", QJsonArray{}}};
}

inline QJsonObject occurrenceJson() {
    return {{"id", "o1"},
            {"scheduleId", "sc1"},
            {"projectId", "p1"},
            {"title", "Triage"},
            {"notes", ""},
            {"dueAt", "2025-06-02T09:00:00Z"},
            {"coveredThrough", "2025-06-02T09:00:00Z"},
            {"status", "ready"},
            {"result", ""},
            {"targets", QJsonArray{}},
            {"revision", 1}};
}

// Without revokedAt the credential counts as not revoked. Its capability "project.read" is the one
// that snapshotJson() defines.
inline QJsonObject credentialJson() {
    return {{"id", "cr1"},
            {"name", "Laptop"},
            {"createdAt", "2025-01-02T10:00:00Z"},
            {"updatedAt", "2025-01-02T10:00:00Z"},
            {"accessMode", "selected"},
            {"projectIds", QJsonArray{"p1"}},
            {"capabilities", QJsonArray{"project.read"}},
            {"revision", 1}};
}

inline QJsonObject velocityDayJson(const QString &date, qint64 completed) {
    return {{"date", date}, {"completed", completed}, {"manuallyCompleted", 0}, {"started", 1}};
}

// Today has 2 completions and the single baseline day, the date before, has 1, so a test can tell
// which of the two it was given. The member historyStartedOn is left out to cover its absence.
inline QJsonObject velocitySummaryJson(const QString &id) {
    return {{"id", id},
            {"name", "All projects"},
            {"today", velocityDayJson("2025-06-03", 2)},
            {"baseline", QJsonArray{velocityDayJson("2025-06-02", 1)}},
            {"undatedCompletions", 0}};
}

inline QJsonObject velocityJson() {
    return {{"timezone", "Europe/Berlin"},
            {"workspace", velocitySummaryJson("workspace")},
            {"projects", QJsonArray{velocitySummaryJson("p1")}}};
}

// A snapshot with every required member and one record in most lists.
inline QJsonObject snapshotJson() {
    SnapshotReplyJson snapshot;
    // The records below refer to one another by id: project p1 holds collection c1, which holds
    // entry e1, and run r1 belongs to that entry. Replacing one record with a different id breaks
    // these links.
    snapshot.projectId = QStringLiteral("p1");
    snapshot.projects = QJsonArray{projectJson()};
    snapshot.collections = QJsonArray{collectionJson()};
    snapshot.entries = QJsonArray{entryJson()};
    snapshot.steps = QJsonArray{workflowStepJson()};
    snapshot.groups =
        QJsonArray{QJsonObject{{"id", "g1"}, {"collectionId", "c1"}, {"title", "G"}, {"position", 1}}};
    snapshot.runs = QJsonArray{runJson()};
    snapshot.runSteps = QJsonArray{runStepJson()};
    snapshot.runGroups = QJsonArray{runGroupJson()};
    snapshot.activity = QJsonArray{activityJson()};
    snapshot.forecasts = QJsonArray{QJsonObject{{"entryId", "e1"}, {"date", "2025-06-02"}}};
    snapshot.schedules = QJsonArray{scheduleJson()};
    snapshot.occurrences = QJsonArray{occurrenceJson()};
    snapshot.credentials = QJsonArray{credentialJson()};
    snapshot.capabilityDefinitions = QJsonArray{QJsonObject{{"id", "project.read"},
                                                            {"title", "Read"},
                                                            {"description", "Read project data"},
                                                            {"defaultEnabled", true}}};
    snapshot.seq = 7;
    snapshot.serverTime = QStringLiteral("2025-06-02T09:00:00Z");
    // The object is built from the fields as they stand at this call, so further records have to
    // be assigned before it.
    return snapshot.object();
}

} // namespace kelm::test
