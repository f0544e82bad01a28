// A collection's workflow: steps, their output fields and step groups.
#pragma once

#include "model/json_decoder.h"

#include <QList>
#include <QString>

#include <optional>

namespace kelm {

struct WorkflowField {
    QString id;
    QString label;
    QString type; // "text", "link", "select" or "checkbox"
    bool required = false;
    QList<QString> options;

    bool operator==(const WorkflowField &) const = default;
};

struct WorkflowStep {
    std::optional<bool> requireApproval;
    QString id;
    QString collectionId;
    qint64 position = 0;
    QString title;
    QString instructions;
    std::optional<QString> groupId;
    QList<WorkflowField> fields;

    bool requiresApproval() const { return requireApproval.value_or(false); }
};

struct WorkflowGroup {
    QString id;
    QString collectionId;
    QString title;
    qint64 position = 0;
};

void decode(const JsonValue &value, WorkflowField &out);
void decode(const JsonValue &value, WorkflowStep &out);
void decode(const JsonValue &value, WorkflowGroup &out);

// Workflow groups and run groups differ only in the key of their owner ("collectionId" or "runId").
void decodeGroup(const JsonValue &value, std::string_view ownerKey, QString &id, QString &owner,
                 QString &title, qint64 &position);

} // namespace kelm
