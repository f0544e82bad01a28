// The Team records the core sends for members, conversations, transcript items and the open conversation,
// with the values several screens derive from them. Decoded strictly: an absent optional list stays
// absent, and one bad message fails the whole conversation.
#pragma once

#include "model/json_decoder.h"
#include "model/team_account_records.h"
#include "model/team_conversation_key.h"
#include "model/team_question_records.h"
#include "model/team_state_parts.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace kelm {

struct TeamSavedPrompt {
    QString id;
    QString text;

    bool operator==(const TeamSavedPrompt &) const = default;
};

struct TeamMember {
    QString id;
    std::optional<QString> projectId; // absent for a member of the organization itself
    QString credentialId;
    QString name;
    QString instructions;
    QString repositoryPath;
    QString model; // empty: the Codex default model
    QString createdAt;
    QString updatedAt;
    std::optional<QString> role; // "chief_of_staff" marks the Chief of Staff
    bool networkAccess = false;
    bool revoked = false;
    qint64 revision = 0;
    QList<QString> capabilities;
    QString status;
    std::optional<QString> reasoningEffort;
    std::optional<QString> executionAccess;
    std::optional<QString> emoji;
    std::optional<bool> maintenancePaused;
    std::optional<bool> useWorktrees;
    std::optional<QList<TeamSavedPrompt>> savedPrompts;
    std::optional<qint64> promptsRevision;

    bool operator==(const TeamMember &) const = default;

    bool worktrees() const { return useWorktrees.value_or(false); }
};

struct TeamConversation {
    QString id;
    QString memberId;
    QString title;
    QString createdAt;
    QString updatedAt;
    std::optional<QString> threadId;
    std::optional<QString> titleSource;
    std::optional<qint64> titleRevision;
    std::optional<QString> status;
    std::optional<QString> workspaceMode;
    std::optional<QString> workspacePath;
    std::optional<QString> workspaceProblem;
    std::optional<WorkspaceGitStatus> git;

    // What a menu shows after the conversation's title: the Git badge, a folder problem, a busy status.
    QStringList statusParts() const;
};

struct TeamMessage {
    qint64 seq = 0;
    QString itemId;
    QString kind;
    QString label;
    QString text;
    QString status; // "inProgress", "completed", "failed" or "interrupted"
    QString createdAt;
    std::optional<QString> phase;
    std::optional<QString> turnId;
    std::optional<QString> turnStartedAt;
    std::optional<QString> turnCompletedAt;
    std::optional<QString> questions; // JSON text of a TeamStoredQuestions
    std::optional<qint64> contentRevision;
    std::optional<qint64> readRevision;
    std::optional<QList<TeamImageAttachment>> attachments;

    bool operator==(const TeamMessage &) const = default;
    bool isMessage() const;
    // The decoded questions text; absent when there is none or it does not decode.
    std::optional<TeamStoredQuestions> storedQuestion() const;
    std::optional<TeamStoredQuestions> withdrawnQuestion() const;
};

// One member conversation: the whole reply of "team.state".
struct TeamState {
    std::optional<TaskBatchSnapshot> taskBatch;
    std::optional<QList<TeamImageAttachment>> draftAttachments;
    std::optional<WorkspaceGitStatus> git;
    QString codexExecutable;
    QList<TeamConversation> conversations;
    QString conversationId;
    QList<TeamMessage> messages;
    std::optional<qint64> nextBefore;
    std::optional<qint64> unreadCount;
    QString status; // "disconnected", "connecting", "ready", "working", "waiting" or "error"
    std::optional<QString> error;
    std::optional<QString> activeConversationId;
    std::optional<TeamAccount> account;
    std::optional<QString> codexAccountId;
    std::optional<qint64> accountRevision;
    std::optional<QList<CodexAccountProfile>> codexAccounts;
    std::optional<CodexAccountPolicies> accountPolicies;
    std::optional<CodexAccountWarning> accountWarning;
    std::optional<QString> defaultAccountProblem;
    std::optional<CodexAccountProfile> nextCodexAccount;
    QList<TeamCodexModel> models;
    QList<TeamApproval> approvals;
    std::optional<QList<WorkFeedbackRequest>> workFeedback;
    std::optional<QList<IntegrationApproval>> integrationApprovals;
    std::optional<qint64> contextTokens;
    std::optional<qint64> contextWindow;
    std::optional<TeamDictationState> dictation;
    std::optional<QString> activeTurnStartedAt;
    std::optional<bool> canSendFollowUp;
    std::optional<TeamRateLimits> rateLimits;
    std::optional<QMap<QString, TeamRateLimits>> rateLimitsByLimitId;
    std::optional<QString> rateLimitsUpdatedAt;
    std::optional<QString> workspaceMode;
    std::optional<QString> workspacePath;
    std::optional<QString> workspaceBranch;
    std::optional<QString> workspaceBase;
    std::optional<QString> workspaceBlocker;
    std::optional<QList<TeamAttentionItem>> attentionItems;
    std::optional<bool> workspaceChecking;
    std::optional<bool> workspaceRemoved;
    std::optional<bool> workspaceRestorable;
    std::optional<bool> workspaceKept;
    std::optional<TeamWorkspaceOperation> workspaceOperation;

    bool acceptsComposerInput() const;
    // "seq:contentRevision:status" of every message, joined by ","; changes whenever the transcript does.
    QString scrollVersion() const;
};

// "connecting", "working" and "waiting".
bool isBusyStatus(const QString &status);

// The reply of "team.list".
struct TeamMemberList {
    QList<TeamMember> members;
};

void decode(const JsonValue &value, TeamSavedPrompt &out);
void decode(const JsonValue &value, TeamMember &out);
void decode(const JsonValue &value, TeamConversation &out);
void decode(const JsonValue &value, TeamMessage &out);
void decode(const JsonValue &value, TeamState &out);
void decode(const JsonValue &value, TeamMemberList &out);

} // namespace kelm

// A message holds only Qt containers, integers and optionals of them, none of which points into itself, so
// a transcript's list grows by moving bytes rather than constructing each of its thousands of messages anew.
Q_DECLARE_TYPEINFO(kelm::TeamMessage, Q_RELOCATABLE_TYPE);
