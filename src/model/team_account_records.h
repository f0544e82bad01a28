// Codex accounts, their switching policies and the models on offer, as they travel inside TeamState and
// the reply of "team.models"; and the selection that turns a model list and a chosen model into labels.
#pragma once

#include "model/json_decoder.h"
#include "model/team_state_parts.h"

#include <QList>
#include <QString>

#include <optional>

namespace kelm {

struct TeamAccount {
    QString type; // "chatgpt" for a ChatGPT account
    std::optional<QString> email;
    std::optional<QString> planType;
};

struct CodexAccountConversation {
    QString id;
    QString title;
    QString memberName;
};

struct CodexAccountProfile {
    QString id;
    QString name;
    QString createdAt;
    qint64 revision = 0;
    bool preferred = false;
    bool checked = false;
    bool signingIn = false;
    std::optional<QList<CodexAccountConversation>> conversations;
    std::optional<TeamAccount> account;
    std::optional<QString> error;
    std::optional<TeamRateLimits> rateLimits;
};

struct CodexAccountPreference {
    QString accountId;
    bool useAutomatically = false;
};

struct CodexAccountPolicy {
    QString scope; // "global" or "agent"
    qint64 revision = 0;
    bool useGlobal = false;
    bool automaticSwitch = false;
    QList<CodexAccountPreference> accounts;
    std::optional<QString> defaultAccountId;
};

struct CodexAccountPolicies {
    CodexAccountPolicy global;
    CodexAccountPolicy agent;
};

struct CodexAccountWarning {
    QString code;
    QString message;
    std::optional<double> resetsAt; // seconds since the epoch

    // "Next known reset: " and the local date, abbreviated, and short time; absent without a finite reset
    // time.
    std::optional<QString> resetLabel(const QLocale &locale = QLocale()) const;
};

struct TeamThinkingEffort {
    QString reasoningEffort;
    QString description;
};

struct TeamCodexModel {
    QString id;
    QString model;
    QString displayName;
    bool isDefault = false;
    std::optional<QList<TeamThinkingEffort>> supportedReasoningEfforts;
    std::optional<QString> defaultReasoningEffort;
    std::optional<bool> hidden;
};

// The reply of "team.models".
struct TeamModelList {
    QList<TeamCodexModel> models;
};

// "xhigh" reads "Extra high", "max" "Max", anything else with its first character upper-cased.
QString thinkingEffortName(const QString &effort);

// The Codex executable the core is configured with ("" for automatic detection) and those it found.
struct RuntimeInspection {
    QString configured;
    QList<QString> candidates;
};

// One check of an executable: "ready", or anything else for an installation that needs attention.
struct RuntimeCheck {
    QString path;
    QString status;
    QString detail;
    std::optional<QString> version;
};

// A model list with the chosen model name; the empty name stands for the Codex default model.
struct TeamModelSelection {
    QList<TeamCodexModel> models;
    QString model;

    std::optional<TeamCodexModel> selected() const;
    QString defaultLabel() const;
    QString chatLabel(const std::optional<QString> &effort) const;
    bool supports(const QString &effort) const;
};

void decode(const JsonValue &value, TeamAccount &out);
void decode(const JsonValue &value, CodexAccountConversation &out);
void decode(const JsonValue &value, CodexAccountProfile &out);
void decode(const JsonValue &value, CodexAccountPreference &out);
void decode(const JsonValue &value, CodexAccountPolicy &out);
void decode(const JsonValue &value, CodexAccountPolicies &out);
void decode(const JsonValue &value, CodexAccountWarning &out);
void decode(const JsonValue &value, TeamThinkingEffort &out);
void decode(const JsonValue &value, TeamCodexModel &out);
void decode(const JsonValue &value, TeamModelList &out);
void decode(const JsonValue &value, RuntimeInspection &out);
void decode(const JsonValue &value, RuntimeCheck &out);

} // namespace kelm
