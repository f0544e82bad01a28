/*
 * Fills the smaller records that a conversation's state carries, such as its task batch,
 * attachments, usage limits and Git status, and words the Git status as a short badge. The
 * decoders share one pattern, reading members by key into fields, and the outer records reach the
 * inner ones through the overload for the field's type. Only the badge involves decisions, and it
 * works on the decoded status and counts alone.
 */
#include "model/team_state_parts.h"

#include "model/text_parts.h"

namespace kelm {

void decode(const JsonValue &value, TaskBatchItem &out) {
    const JsonObject object(value);
    object.read("entryId", out.entryId);
    object.read("title", out.title);
    object.read("collectionId", out.collectionId);
    object.read("collectionName", out.collectionName);
    object.read("runId", out.runId);
    object.read("status", out.status);
    object.read("nextAction", out.nextAction);
    object.read("waitingFor", out.waitingFor);
    object.read("deletedAt", out.deletedAt);
}

void decode(const JsonValue &value, TaskBatchSnapshot &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("memberId", out.memberId);
    object.read("conversationId", out.conversationId);
    object.read("projectId", out.projectId);
    object.read("state", out.state);
    object.read("detail", out.detail);
    object.read("instructions", out.instructions);
    object.read("finished", out.finished);
    // Entries are read by the TaskBatchItem overload above; whatever it requires of an item is
    // thereby required of the whole batch.
    object.read("items", out.items);
}

void decode(const JsonValue &value, TeamAttentionItem &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("version", out.version);
    object.read("kind", out.kind);
    object.read("title", out.title);
    object.read("detail", out.detail);
    object.read("acknowledged", out.acknowledged);
    object.read("runId", out.runId);
    object.read("revision", out.revision);
}

void decode(const JsonValue &value, TeamImageAttachment &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("name", out.name);
    object.read("mimeType", out.mimeType);
    object.read("path", out.path);
    object.read("byteCount", out.byteCount);
    object.read("width", out.width);
    object.read("height", out.height);
}

void decode(const JsonValue &value, TeamRateWindow &out) {
    const JsonObject object(value);
    object.read("usedPercent", out.usedPercent);
    object.read("windowDurationMins", out.windowDurationMins);
    object.read("resetsAt", out.resetsAt);
}

void decode(const JsonValue &value, TeamRateLimits &out) {
    const JsonObject object(value);
    object.read("limitId", out.limitId);
    object.read("limitName", out.limitName);
    // Both windows use the TeamRateWindow overload, and each is optional, so a limit may come with
    // one window, both or neither.
    object.read("primary", out.primary);
    object.read("secondary", out.secondary);
}

void decode(const JsonValue &value, TeamDictationState &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("conversationId", out.conversationId);
    object.read("status", out.status);
    object.read("sdp", out.sdp);
    object.read("error", out.error);
    object.read("recoveredText", out.recoveredText);
}

void decode(const JsonValue &value, WorkFeedbackRequest &out) {
    const JsonObject object(value);
    object.read("runId", out.runId);
    object.read("entryId", out.entryId);
    object.read("projectId", out.projectId);
    object.read("collectionId", out.collectionId);
    object.read("title", out.title);
    object.read("question", out.question);
    object.read("kind", out.kind);
}

void decode(const JsonValue &value, WorkspaceGitStatus &out) {
    const JsonObject object(value);
    object.read("status", out.status);
    object.read("checkedAt", out.checkedAt);
    object.read("changedFiles", out.changedFiles);
    object.read("files", out.files);
    object.read("target", out.target);
    object.read("branchCommits", out.branchCommits);
    object.read("detail", out.detail);
}

// The first matching rule wins, so the order is a ranking. The status words come first because the
// counts say something only after a finished check.
std::optional<QString> WorkspaceGitStatus::badge() const {
    if (status == QLatin1String("unavailable"))
        return QStringLiteral("Git unavailable");
    // A folder with no repository yet: Git works, there is only nothing to count.
    if (status == QLatin1String("missing"))
        return QStringLiteral("No Git repository");
    // Must come before the counts: changedFiles defaults to 0 and branchCommits may be absent,
    // which would otherwise show as "No comparison branch" while the check is still running.
    if (status == QLatin1String("checking"))
        return std::nullopt;
    // Uncommitted files outrank commits: with 2 changed files and 5 commits the badge mentions
    // only the files.
    if (changedFiles >= 1)
        return countText(changedFiles, QStringLiteral("uncommitted file"),
                         QStringLiteral("uncommitted files"));
    // An absent count means there was nothing to compare with, unlike a count of 0, which ends in
    // no badge at all. This test also has to precede the dereference below.
    if (!branchCommits)
        return QStringLiteral("No comparison branch");
    if (*branchCommits >= 1)
        return countText(*branchCommits, QStringLiteral("commit"), QStringLiteral("commits")) +
               QStringLiteral(" outside comparison branch");
    // Reached with no changed files and no commits outside the comparison branch; statusParts()
    // then adds no Git entry.
    return std::nullopt;
}

} // namespace kelm
