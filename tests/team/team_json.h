// JSON of the Team records as the core sends them, for the Team model's tests.
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace kelm::test {

// Gives the bytes in the form the scripted replies take.
inline QByteArray compact(const QJsonObject &object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Takes the object by value, so the caller's own stays as it was. An existing key is replaced:
// withValue(image, "id", "x2") is a second image that differs in its id alone.
inline QJsonObject withValue(QJsonObject object, const QString &key, const QJsonValue &value) {
    object.insert(key, value);
    return object;
}

// The seq and the item id are separate arguments so that a test can show one item under a new seq,
// as "moved" goes from 2 to 7 in the paging test.
inline QJsonObject teamMessageJson(qint64 seq, const QString &itemID, const QString &text = "Hi") {
    return {{"seq", seq},
            {"itemId", itemID},
            {"kind", "agentMessage"},
            {"label", ""},
            {"text", text},
            {"status", "completed"},
            {"createdAt", "2025-01-01T00:00:00Z"}};
}

// Messages seq first..last with item ids "i<seq>".
inline QJsonArray teamMessagesJson(qint64 first, qint64 last) {
    // Both ends are included: 6 and 12 give seven messages, "i6" to "i12". Equal seqs get equal
    // ids, so two ranges that overlap share items. A first above last gives an empty array.
    QJsonArray messages;
    for (qint64 seq = first; seq <= last; ++seq)
        messages.append(teamMessageJson(seq, QString("i%1").arg(seq)));
    return messages;
}

// Leaves out "nextBefore", "workspaceChecking" and "draftAttachments"; a test that needs one
// inserts it into the result.
inline QJsonObject teamStateJson(const QString &memberID, const QString &conversationID,
                                 const QJsonArray &messages = {}, const QString &status = "ready") {
    return {{"codexExecutable", "codex"},
            {"conversations", QJsonArray{QJsonObject{{"id", conversationID},
                                                     {"memberId", memberID},
                                                     {"title", "Conversation"},
                                                     {"createdAt", "2025-01-01T00:00:00Z"},
                                                     {"updatedAt", "2025-01-01T00:00:00Z"}}}},
            {"conversationId", conversationID},
            {"messages", messages},
            {"status", status},
            {"models", QJsonArray{}},
            {"approvals", QJsonArray{}}};
}

// The credential and the folder derive from the id, so members with different ids share neither:
// "m1" gets "k-m1" and "/src/m1".
inline QJsonObject teamMemberJson(const QString &id, const QString &projectID, const QString &name = "Ada") {
    return {{"id", id},
            {"projectId", projectID},
            {"credentialId", "k-" + id},
            {"name", name},
            {"instructions", ""},
            {"repositoryPath", "/src/" + id},
            {"model", ""},
            {"createdAt", "2025-01-01T00:00:00Z"},
            {"updatedAt", "2025-01-01T00:00:00Z"},
            {"networkAccess", false},
            {"revoked", false},
            {"revision", 1},
            {"capabilities", QJsonArray{"project.read"}},
            {"status", "ready"}};
}

inline QJsonObject teamMembersJson(const QJsonArray &members) {
    return {{"members", members}};
}

} // namespace kelm::test
