/*
 * Fills the knowledge records from the core's replies, builds editor drafts and their save
 * parameters, and groups members into titled sections for the access sheet. The page and catalogue
 * decoders read lists whose elements come back to the single-record decoders here, so a bad field
 * deep inside fails the whole reply. Drafts start from nothing or from a decoded document and
 * leave as a JSON object. Sections are sorted with the same name comparison that is offered to
 * other callers, which keeps its collators per thread.
 */
#include "model/knowledge_records.h"

#include "model/project_bucket.h"

#include <QCollator>
#include <QUuid>

#include <algorithm>

namespace kelm {

// The access string is stored as received; a value other than the three named in the header is not
// rejected here.
void decode(const JsonValue &value, KnowledgeGrant &out) {
    const JsonObject object(value);
    object.read("memberId", out.memberId);
    object.read("access", out.access);
}

// A missing grants member fails the decode, while an empty array gives an empty list. The order of
// the reads affects lookup speed and which of several bad fields is reported, so a new field
// belongs where the core sends it.
void decode(const JsonValue &value, KnowledgeSpace &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("scope", out.scope);
    object.read("name", out.name);
    object.read("memberId", out.memberId);
    object.read("projectId", out.projectId);
    object.read("membershipVersion", out.membershipVersion);
    object.read("revision", out.revision);
    object.read("grants", out.grants);
}

void decode(const JsonValue &value, KnowledgeMember &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("name", out.name);
    object.read("role", out.role);
    object.read("projectName", out.projectName);
    object.read("projectId", out.projectId);
}

// A document may arrive without body or excerpt; both then stay empty optionals, which differ from
// an empty string.
void decode(const JsonValue &value, KnowledgeDocument &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("spaceId", out.spaceId);
    object.read("title", out.title);
    object.read("folder", out.folder);
    object.read("sourceUrl", out.sourceUrl);
    object.read("createdAt", out.createdAt);
    object.read("updatedAt", out.updatedAt);
    object.read("updatedBy", out.updatedBy);
    object.read("revision", out.revision);
    object.read("body", out.body);
    object.read("excerpt", out.excerpt);
    object.read("deletedAt", out.deletedAt);
}

void decode(const JsonValue &value, KnowledgeRevision &out) {
    const JsonObject object(value);
    object.read("revision", out.revision);
    object.read("title", out.title);
    object.read("folder", out.folder);
    object.read("authorName", out.authorName);
    object.read("createdAt", out.createdAt);
    object.read("deletedAt", out.deletedAt);
}

// A bad grant is reported with its full path, such as "spaces[2].grants[0].access". An absent
// project list stays distinct from an empty one.
void decode(const JsonValue &value, KnowledgeCatalogue &out) {
    const JsonObject object(value);
    object.read("spaces", out.spaces);
    object.read("members", out.members);
    object.read("projects", out.projects);
    object.read("projectGroups", out.projectGroups);
}

// An absent nextOffset stays distinct from an offset of 0, so test the optional and not its
// number.
void decode(const JsonValue &value, KnowledgePage &out) {
    const JsonObject object(value);
    object.read("documents", out.documents);
    object.read("nextOffset", out.nextOffset);
}

void decode(const JsonValue &value, KnowledgeHistoryPage &out) {
    const JsonObject object(value);
    object.read("history", out.history);
    object.read("nextOffset", out.nextOffset);
}

// Leaves documentID and expectedRevision empty, which is what makes params() describe a new
// document.
KnowledgeDraft KnowledgeDraft::newDocument(const QString &spaceID, const QString &title,
                                           const QString &body) {
    KnowledgeDraft draft;
    draft.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    draft.spaceID = spaceID;
    draft.title = title;
    draft.body = body;
    return draft;
}

// Pass a document that carries its body if the draft is to be saved: without one the draft starts
// with empty text, and params() sends that text.
KnowledgeDraft KnowledgeDraft::editing(const KnowledgeDocument &document) {
    KnowledgeDraft draft;
    draft.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    draft.documentID = document.id;
    // Fixed when editing starts, so the save names the revision the text was based on, even if the
    // document changes meanwhile.
    draft.expectedRevision = document.revision;
    draft.spaceID = document.spaceId;
    draft.title = document.title;
    draft.folder = document.folder;
    draft.body = document.body.value_or(QString());
    draft.sourceUrl = document.sourceUrl;
    return draft;
}

// The draft's own id is not among the parameters; "id" is the document's.
QJsonObject KnowledgeDraft::params() const {
    QJsonObject params;
    params.insert(QStringLiteral("spaceId"), spaceID);
    params.insert(QStringLiteral("title"), title);
    params.insert(QStringLiteral("folder"), folder);
    params.insert(QStringLiteral("body"), body);
    params.insert(QStringLiteral("sourceUrl"), sourceUrl);
    if (documentID && expectedRevision) {
        params.insert(QStringLiteral("id"), *documentID);
        params.insert(QStringLiteral("expectedRevision"), *expectedRevision);
    }
    return params;
}

int compareKnowledgeNames(const QString &a, const QString &b) {
    // Collators are costly to build and not to be shared across threads. The C locale compares code
    // points and ignores numeric mode, so a process without a locale sorts as English does.
    static const QLocale locale = QLocale::system().language() == QLocale::C
                                      ? QLocale(QLocale::English, QLocale::UnitedStates)
                                      : QLocale::system();
    // The locale is chosen by the first call in the process, so a later change of the system
    // locale has no effect on the order.
    thread_local const QCollator caseless = [] {
        QCollator collator(locale);
        collator.setNumericMode(true);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        return collator;
    }();
    thread_local const QCollator cased = [] {
        QCollator collator(locale);
        collator.setNumericMode(true);
        collator.setCaseSensitivity(Qt::CaseSensitive);
        return collator;
    }();
    // "note2" sorts before "Note10" here, as 2 is less than 10; "note" and "Note" tie and go to
    // the cased collator.
    const int order = caseless.compare(a, b);
    return order != 0 ? order : cased.compare(a, b);
}

namespace {

// Takes the list by value, so sorting leaves the caller's list as it was.
QList<KnowledgeMember> knowledgeSortedMembers(QList<KnowledgeMember> members) {
    std::stable_sort(members.begin(), members.end(), [](const KnowledgeMember &a, const KnowledgeMember &b) {
        // Only a difference decides here; two chiefs go on to be compared by name, which keeps the
        // ordering consistent for the sort.
        if (a.isChiefOfStaff() != b.isChiefOfStaff())
            return a.isChiefOfStaff();
        const int byName = compareKnowledgeNames(a.name, b.name);
        if (byName != 0)
            return byName < 0;
        // Members with equal names get a fixed order whatever order they arrived in.
        return a.id < b.id;
    });
    return members;
}

} // namespace

QList<KnowledgeAccessSection> KnowledgeAccessSection::make(const QList<KnowledgeMember> &members,
                                                           const QList<Project> &projects,
                                                           const QList<ProjectGroup> &groups) {
    QList<KnowledgeAccessSection> sections;
    QList<KnowledgeMember> organization;
    QList<KnowledgeMember> other;
    QHash<QString, QList<KnowledgeMember>> byProject;
    QSet<QString> known;
    for (const Project &project : projects)
        known.insert(project.id);
    // Each member goes to exactly one group: no project, a given project, or a project not in the
    // list.
    for (const KnowledgeMember &member : members) {
        if (!member.projectId)
            organization.append(member);
        else if (known.contains(*member.projectId))
            byProject[*member.projectId].append(member);
        else
            other.append(member);
    }
    if (!organization.isEmpty())
        sections.append({QStringLiteral("organization"), QStringLiteral("Organization"),
                         knowledgeSortedMembers(organization)});
    // Members in byProject are reached only through the buckets, so this relies on every given
    // project appearing in one bucket, once.
    for (const ProjectBucket &bucket : ProjectBucket::make(projects, groups)) {
        for (const Project &project : bucket.projects) {
            const auto found = byProject.constFind(project.id);
            if (found == byProject.constEnd() || found->isEmpty())
                continue;
            // Project "Site" in bucket "Ops" is titled "Ops / Site"; in an unnamed bucket, just
            // "Site".
            const QString title =
                bucket.name.isEmpty() ? project.name : bucket.name + QStringLiteral(" / ") + project.name;
            sections.append({project.id, title, knowledgeSortedMembers(*found)});
        }
    }
    if (!other.isEmpty())
        sections.append(
            {QStringLiteral("other"), QStringLiteral("Other projects"), knowledgeSortedMembers(other)});
    return sections;
}

} // namespace kelm
