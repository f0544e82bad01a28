#include "model/team_records.h"

#include <QStringList>

namespace kelm {

bool isBusyStatus(const QString &status) {
    return status == QLatin1String("connecting") || status == QLatin1String("working") ||
           status == QLatin1String("waiting");
}

void decode(const JsonValue &value, TeamSavedPrompt &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("text", out.text);
}

void decode(const JsonValue &value, TeamMember &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("projectId", out.projectId);
    object.read("credentialId", out.credentialId);
    object.read("name", out.name);
    object.read("instructions", out.instructions);
    object.read("repositoryPath", out.repositoryPath);
    object.read("model", out.model);
    object.read("createdAt", out.createdAt);
    object.read("updatedAt", out.updatedAt);
    object.read("role", out.role);
    object.read("networkAccess", out.networkAccess);
    object.read("revoked", out.revoked);
    object.read("revision", out.revision);
    object.read("capabilities", out.capabilities);
    object.read("status", out.status);
    object.read("reasoningEffort", out.reasoningEffort);
    object.read("executionAccess", out.executionAccess);
    object.read("emoji", out.emoji);
    object.read("maintenancePaused", out.maintenancePaused);
    object.read("useWorktrees", out.useWorktrees);
    object.read("savedPrompts", out.savedPrompts);
    object.read("promptsRevision", out.promptsRevision);
}

void decode(const JsonValue &value, TeamConversation &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("memberId", out.memberId);
    object.read("title", out.title);
    object.read("createdAt", out.createdAt);
    object.read("updatedAt", out.updatedAt);
    object.read("threadId", out.threadId);
    object.read("titleSource", out.titleSource);
    object.read("titleRevision", out.titleRevision);
    object.read("status", out.status);
    object.read("workspaceMode", out.workspaceMode);
    object.read("workspacePath", out.workspacePath);
    object.read("workspaceProblem", out.workspaceProblem);
    object.read("git", out.git);
}

void decode(const JsonValue &value, TeamMessage &out) {
    const JsonObject object(value);
    object.read("seq", out.seq);
    object.read("itemId", out.itemId);
    object.read("kind", out.kind);
    object.read("label", out.label);
    object.read("text", out.text);
    object.read("status", out.status);
    object.read("createdAt", out.createdAt);
    object.read("phase", out.phase);
    object.read("turnId", out.turnId);
    object.read("turnStartedAt", out.turnStartedAt);
    object.read("turnCompletedAt", out.turnCompletedAt);
    object.read("questions", out.questions);
    object.read("contentRevision", out.contentRevision);
    object.read("readRevision", out.readRevision);
    object.read("attachments", out.attachments);
}

void decode(const JsonValue &value, TeamState &out) {
    const JsonObject object(value);
    object.read("taskBatch", out.taskBatch);
    object.read("draftAttachments", out.draftAttachments);
    object.read("git", out.git);
    object.read("codexExecutable", out.codexExecutable);
    object.read("conversations", out.conversations);
    object.read("conversationId", out.conversationId);
    object.read("messages", out.messages);
    object.read("nextBefore", out.nextBefore);
    object.read("unreadCount", out.unreadCount);
    object.read("status", out.status);
    object.read("error", out.error);
    object.read("activeConversationId", out.activeConversationId);
    object.read("account", out.account);
    object.read("codexAccountId", out.codexAccountId);
    object.read("accountRevision", out.accountRevision);
    object.read("codexAccounts", out.codexAccounts);
    object.read("accountPolicies", out.accountPolicies);
    object.read("accountWarning", out.accountWarning);
    object.read("defaultAccountProblem", out.defaultAccountProblem);
    object.read("nextCodexAccount", out.nextCodexAccount);
    object.read("models", out.models);
    object.read("approvals", out.approvals);
    object.read("workFeedback", out.workFeedback);
    object.read("integrationApprovals", out.integrationApprovals);
    object.read("contextTokens", out.contextTokens);
    object.read("contextWindow", out.contextWindow);
    object.read("dictation", out.dictation);
    object.read("activeTurnStartedAt", out.activeTurnStartedAt);
    object.read("canSendFollowUp", out.canSendFollowUp);
    object.read("rateLimits", out.rateLimits);
    object.read("rateLimitsByLimitId", out.rateLimitsByLimitId);
    object.read("rateLimitsUpdatedAt", out.rateLimitsUpdatedAt);
    object.read("workspaceMode", out.workspaceMode);
    object.read("workspacePath", out.workspacePath);
    object.read("workspaceBranch", out.workspaceBranch);
    object.read("workspaceBase", out.workspaceBase);
    object.read("workspaceBlocker", out.workspaceBlocker);
    object.read("attentionItems", out.attentionItems);
    object.read("workspaceChecking", out.workspaceChecking);
    object.read("workspaceRemoved", out.workspaceRemoved);
    object.read("workspaceRestorable", out.workspaceRestorable);
    object.read("workspaceKept", out.workspaceKept);
    object.read("workspaceOperation", out.workspaceOperation);
}

void decode(const JsonValue &value, TeamMemberList &out) {
    const JsonObject object(value);
    object.read("members", out.members);
}

bool TeamMessage::isMessage() const {
    static const QStringList messageKinds{QStringLiteral("userMessage"), QStringLiteral("agentMessage"),
                                          QStringLiteral("plan"), QStringLiteral("imageView"),
                                          QStringLiteral("imageGeneration")};
    return messageKinds.contains(kind) || (attachments && !attachments->isEmpty());
}

std::optional<TeamStoredQuestions> TeamMessage::storedQuestion() const {
    if (!questions)
        return std::nullopt;
    try {
        return decodeRecord<TeamStoredQuestions>(questions->toUtf8());
    } catch (const std::exception &) {
        return std::nullopt; // a question that cannot be read is no question
    }
}

std::optional<TeamStoredQuestions> TeamMessage::withdrawnQuestion() const {
    std::optional<TeamStoredQuestions> stored = storedQuestion();
    if (stored && !stored->withdrawal)
        stored.reset();
    return stored;
}

QString TeamConversation::statusMenuTitle(const QString &menuTitle) const {
    static const QString separator = QStringLiteral(" \u00b7 ");
    QString title = menuTitle;
    if (git) {
        if (const std::optional<QString> badge = git->badge())
            title += separator + *badge;
    }
    if (workspaceProblem)
        title += separator + QStringLiteral("Folder unavailable");
    if (status && isBusyStatus(*status))
        title += separator + status->left(1).toUpper() + status->mid(1);
    return title;
}

bool TeamState::acceptsComposerInput() const {
    if (workspaceRemoved.value_or(false) || workspaceChecking.value_or(false) || workspaceOperation ||
        workspaceBlocker)
        return false;
    if (isBusyStatus(status))
        return canSendFollowUp.value_or(false);
    return true;
}

QString TeamState::scrollVersion() const {
    QString version;
    for (const TeamMessage &message : messages) {
        if (!version.isEmpty())
            version += QLatin1Char(',');
        version += QString::number(message.seq) + QLatin1Char(':') +
                   QString::number(message.contentRevision.value_or(0)) + QLatin1Char(':') + message.status;
    }
    return version;
}

} // namespace kelm
