// Records that travel inside a conversation's TeamState and the overview but belong to other screens: the
// task batch, reminders, image attachments, usage limits, the core's dictation record, work-feedback
// requests and the Git status of a workspace.
#pragma once

#include "model/json_decoder.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace kelm {

struct TaskBatchItem {
    QString entryId;
    QString title;
    QString collectionId;
    QString collectionName;
    std::optional<QString> runId;
    std::optional<QString> status;
    std::optional<QString> nextAction;
    std::optional<QString> waitingFor;
    std::optional<QString> deletedAt;
};

struct TaskBatchSnapshot {
    QString id;
    QString memberId;
    QString conversationId;
    QString projectId;
    QString state;
    QString detail;
    QString instructions;
    bool finished = false;
    QList<TaskBatchItem> items;
};

// One reminder of a conversation.
struct TeamAttentionItem {
    QString id;
    QString version;
    QString kind; // "work", "question", "workspace" or another reminder
    QString title;
    QString detail;
    bool acknowledged = false;
    std::optional<QString> runId;
    std::optional<qint64> revision;

    bool operator==(const TeamAttentionItem &) const = default;
};

// An image the core has stored for a draft or a message.
struct TeamImageAttachment {
    QString id;
    QString name;
    QString mimeType;
    QString path;
    qint64 byteCount = 0;
    qint64 width = 0;
    qint64 height = 0;

    bool operator==(const TeamImageAttachment &) const = default;
};

struct TeamRateWindow {
    double usedPercent = 0;
    std::optional<qint64> windowDurationMins;
    std::optional<double> resetsAt; // seconds since the epoch
};

struct TeamRateLimits {
    std::optional<QString> limitId;
    std::optional<QString> limitName;
    std::optional<TeamRateWindow> primary;
    std::optional<TeamRateWindow> secondary;
};

// The core's side of a running dictation.
struct TeamDictationState {
    QString id;
    QString conversationId;
    QString status; // the recorder acts on "error" and "cancelled"
    std::optional<QString> sdp;
    std::optional<QString> error;
    std::optional<QString> recoveredText;
};

struct WorkFeedbackRequest {
    QString runId;
    QString entryId;
    QString projectId;
    QString collectionId;
    QString title;
    QString question;
    QString kind; // "feedback", "approval", ...

    bool operator==(const WorkFeedbackRequest &) const = default;
};

struct WorkspaceGitStatus {
    QString status; // "unavailable", "missing" (no repository), "checking" or a finished check
    std::optional<QString> checkedAt;
    qint64 changedFiles = 0;
    QList<QString> files;
    std::optional<QString> target;
    std::optional<qint64> branchCommits;
    QString detail;

    // One-line summary beside a conversation; absent while checking or when there is nothing to say.
    std::optional<QString> badge() const;
};

void decode(const JsonValue &value, TaskBatchItem &out);
void decode(const JsonValue &value, TaskBatchSnapshot &out);
void decode(const JsonValue &value, TeamAttentionItem &out);
void decode(const JsonValue &value, TeamImageAttachment &out);
void decode(const JsonValue &value, TeamRateWindow &out);
void decode(const JsonValue &value, TeamRateLimits &out);
void decode(const JsonValue &value, TeamDictationState &out);
void decode(const JsonValue &value, WorkFeedbackRequest &out);
void decode(const JsonValue &value, WorkspaceGitStatus &out);

} // namespace kelm
