// JSON of the worktree storage records as the core sends them, for the storage tests.
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace kelm::test {

// The defaults describe a row that may be cleaned: canClean is true, while busy, kept and removed
// are false. checkoutBytes, ignoredFiles and excluded are left out, so they decode as absent
// unless a test adds them. The title comes from the id, which is how c1 becomes "Chat c1" in
// messages.
inline QJsonObject storedWorktreeJson(const QString &id, const QString &lastUsedAt = "2026-01-01T00:00:00Z") {
    return {{"id", id},
            {"memberId", "m1"},
            {"memberName", "Ada"},
            {"title", "Chat " + id},
            {"path", "/data/worktrees/" + id},
            {"lastUsedAt", lastUsedAt},
            {"detail", ""},
            {"state", "ready"},
            {"projectId", "p1"},
            {"kept", false},
            {"removed", false},
            {"restorable", false},
            {"canClean", true},
            {"busy", false},
            {"recoveryBytes", 0}};
}

inline QJsonObject storagePolicyJson(qint64 revision = 1) {
    return {{"revision", revision},
            {"enabled", false},
            {"days", 5},
            {"enabledAt", ""},
            {"projects", QJsonObject{}}};
}

inline QJsonObject storageListJson(const QJsonArray &worktrees,
                                   const QJsonObject &policy = storagePolicyJson()) {
    return {{"policy", policy},
            {"projects", QJsonArray{QJsonObject{{"id", "p1"}, {"name", "Website"}},
                                    QJsonObject{{"id", "p2"}, {"name", "App"}}}},
            {"worktrees", worktrees},
            {"recoveryPath", "/data/recovery"}};
}

// The object is taken by value, so the caller's record stays as it was and calls can be nested. An
// existing key is replaced, a new one added.
inline QJsonObject withField(QJsonObject object, const QString &key, const QJsonValue &value) {
    object.insert(key, value);
    return object;
}

// Compact output matters to callers that search the text for an exact piece such as
// "worktrees":[].
inline QByteArray storageBytes(const QJsonObject &object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace kelm::test
