// The knowledge libraries' records as the core sends them, the editor's draft, and the member
// sections of the access sheet.
#pragma once

#include "model/json_decoder.h"
#include "model/project.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace kelm {

struct KnowledgeGrant {
    QString memberId;
    QString access; // "none", "read" or "write"

    bool operator==(const KnowledgeGrant &) const = default;
};

struct KnowledgeSpace {
    QString id;
    QString scope; // "organization", "project" or "member"
    QString name;
    std::optional<QString> memberId;
    std::optional<QString> projectId;
    std::optional<QString> membershipVersion; // opaque, sent back unchanged
    qint64 revision = 0;
    QList<KnowledgeGrant> grants;

    bool operator==(const KnowledgeSpace &) const = default;
};

struct KnowledgeMember {
    QString id;
    QString name;
    QString role; // "chief_of_staff" marks the organization's Chief of Staff
    std::optional<QString> projectName;
    std::optional<QString> projectId;

    bool operator==(const KnowledgeMember &) const = default;
    bool isChiefOfStaff() const { return role == QLatin1String("chief_of_staff"); }
};

struct KnowledgeDocument {
    QString id;
    QString spaceId;
    QString title;
    QString folder;
    QString sourceUrl;
    QString createdAt;
    QString updatedAt;
    QString updatedBy;
    qint64 revision = 0;
    std::optional<QString> body;
    std::optional<QString> excerpt;
    std::optional<QString> deletedAt;

    bool operator==(const KnowledgeDocument &) const = default;
    bool trashed() const { return deletedAt.has_value(); }
};

struct KnowledgeRevision {
    qint64 revision = 0;
    QString title;
    QString folder;
    QString authorName;
    QString createdAt;
    std::optional<QString> deletedAt;

    bool operator==(const KnowledgeRevision &) const = default;
};

// The reply of "team.knowledge.spaces".
struct KnowledgeCatalogue {
    QList<KnowledgeSpace> spaces;
    QList<KnowledgeMember> members;
    std::optional<QList<Project>> projects;
    std::optional<QList<ProjectGroup>> projectGroups;
};

// The reply of "team.knowledge.search".
struct KnowledgePage {
    QList<KnowledgeDocument> documents;
    std::optional<qint64> nextOffset;
};

// The reply of "team.knowledge.history".
struct KnowledgeHistoryPage {
    QList<KnowledgeRevision> history;
    std::optional<qint64> nextOffset;
};

void decode(const JsonValue &value, KnowledgeGrant &out);
void decode(const JsonValue &value, KnowledgeSpace &out);
void decode(const JsonValue &value, KnowledgeMember &out);
void decode(const JsonValue &value, KnowledgeDocument &out);
void decode(const JsonValue &value, KnowledgeRevision &out);
void decode(const JsonValue &value, KnowledgeCatalogue &out);
void decode(const JsonValue &value, KnowledgePage &out);
void decode(const JsonValue &value, KnowledgeHistoryPage &out);

// The text being edited in the document editor. Every draft has an id of its own, so two edits of one
// document are told apart.
struct KnowledgeDraft {
    QString id;
    std::optional<QString> documentID; // none for a new document
    std::optional<qint64> expectedRevision;
    QString spaceID;
    QString title;
    QString folder;
    QString body;
    QString sourceUrl;

    // A new document of `spaceID` with the given text.
    static KnowledgeDraft newDocument(const QString &spaceID, const QString &title = {},
                                      const QString &body = {});
    // An edit of `document` from its current revision.
    static KnowledgeDraft editing(const KnowledgeDocument &document);

    // The parameters of "team.knowledge.save": the document's id and revision only when both are
    // known, so a half-known draft creates a document rather than overwriting one.
    QJsonObject params() const;
};

// One titled group of members in the access sheet.
struct KnowledgeAccessSection {
    QString id;    // "organization", a project's id, or "other"
    QString title; // "Organization", the project's title, or "Other projects"
    QList<KnowledgeMember> members;

    bool operator==(const KnowledgeAccessSection &) const = default;

    // The organization's members, then each project with members in bucket order, then members of
    // projects not given. In each, the Chief of Staff first, then by name as a file browser sorts
    // names, then by id.
    static QList<KnowledgeAccessSection> make(const QList<KnowledgeMember> &members,
                                              const QList<Project> &projects,
                                              const QList<ProjectGroup> &groups);
};

// Orders names as a file browser does: runs of digits by value, letter case only between names that
// are otherwise equal. Returns <0, 0 or >0.
int compareKnowledgeNames(const QString &a, const QString &b);

} // namespace kelm
