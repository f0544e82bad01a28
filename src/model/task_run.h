// Task runs with their steps, groups, approvals and output values.
#pragma once

#include "model/json_decoder.h"
#include "model/timestamps.h"
#include "model/workflow_template.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <variant>

namespace kelm {

// A value recorded for an output field: text, or a checkbox's state. In JSON a bare string or Boolean.
struct OutputValue {
    std::variant<QString, bool> value;

    static OutputValue text(QString text) { return {std::move(text)}; }
    static OutputValue checkbox(bool checked) { return {checked}; }
    bool isText() const { return std::holds_alternative<QString>(value); }
    bool isCheckbox() const { return std::holds_alternative<bool>(value); }
    QString textValue() const { return isText() ? std::get<QString>(value) : QString(); }
    bool checkboxValue() const { return isCheckbox() && std::get<bool>(value); }

    bool operator==(const OutputValue &) const = default;
};

using OutputValues = QMap<QString, OutputValue>; // keyed by output field id

struct TaskRun {
    QString id;
    QString entryId;
    QString collectionId;
    QString title;
    QString status; // "active", "waiting", "blocked", "completed", "cancelled"
    QString actorId;
    QString actorName;
    QString startedAt;
    QString updatedAt;
    std::optional<QString> claimExpiresAt;
    QString checkpoint;
    QString nextAction;
    std::optional<QString> waitingFor; // "external", else the owner's feedback
    QString statusSince;
    QString sessionUrl;
    qint64 revision = 0;
    std::optional<QString> closedAt;
    std::optional<QString> closedBy;
    std::optional<QString> closureNote;

    // An active run whose claim ran out at or before `now`.
    bool stale(const QDateTime &now = currentTime()) const;
    // "Completed manually", "Reported complete", "Cancelled", "Waiting on external work",
    // "Needs your feedback", "Blocked", "Ready to resume", "Agent connected" or "Connection stale".
    QString connectionLabel(const QDateTime &now = currentTime()) const;

    bool operator==(const TaskRun &) const = default;
};

struct StepApproval {
    QString id;
    QString runId;
    QString stepId;
    QString status;     // "pending", "approved", "changes_requested"
    QString completion; // "skipped" asks to skip the step
    QString summary;
    QString sessionUrl;
    QString submittedBy;
    QString submittedAt;
    OutputValues outputs;
    std::optional<QString> decision;
    std::optional<QString> decidedBy;
    std::optional<QString> decidedAt;
    QString comment;

    bool operator==(const StepApproval &) const = default;
};

struct RunStep {
    std::optional<bool> requireApproval;
    std::optional<StepApproval> approval;
    QString id;
    QString runId;
    qint64 position = 0;
    QString title;
    QString instructions;
    QString status; // "pending", "active", "completed", "skipped", "failed"
    QString outcome;
    std::optional<QString> groupId;
    QList<WorkflowField> fields;
    OutputValues outputs;

    bool requiresApproval() const { return requireApproval.value_or(false); }

    bool operator==(const RunStep &) const = default;
};

struct RunGroup {
    QString id;
    QString runId;
    QString title;
    qint64 position = 0;
};

void decode(const JsonValue &value, OutputValue &out);
void decode(const JsonValue &value, TaskRun &out);
void decode(const JsonValue &value, StepApproval &out);
void decode(const JsonValue &value, RunStep &out);
void decode(const JsonValue &value, RunGroup &out);

} // namespace kelm
