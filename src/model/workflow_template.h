// A collection's workflow: steps, their output fields and step groups; and the library of shared
// workflows that collections link to or copy.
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

// A collection that follows a shared workflow, as the library lists it.
struct SharedWorkflowUse {
    QString id;
    QString name;
    QString projectName;
};

// A named workflow that several collections can link to or copy.
struct SharedWorkflow {
    QString id;
    QString name;
    qint64 revision = 0; // sent back as "expectedTemplateRevision"
    QList<SharedWorkflowUse> collections;
};

// The reply of "workflow.library" for one collection: every shared workflow, and the one the collection
// is linked to.
struct SharedWorkflowLibrary {
    std::optional<QString> linkedId;
    QList<SharedWorkflow> templates;

    // The listed shared workflow whose id is `linkedId`; none when it is absent or names none listed.
    std::optional<SharedWorkflow> linked() const;
};

void decode(const JsonValue &value, WorkflowField &out);
void decode(const JsonValue &value, WorkflowStep &out);
void decode(const JsonValue &value, WorkflowGroup &out);
void decode(const JsonValue &value, SharedWorkflowUse &out);
void decode(const JsonValue &value, SharedWorkflow &out);
void decode(const JsonValue &value, SharedWorkflowLibrary &out);

// Workflow groups and run groups differ only in the key of their owner ("collectionId" or "runId").
void decodeGroup(const JsonValue &value, std::string_view ownerKey, QString &id, QString &owner,
                 QString &title, qint64 &position);

} // namespace kelm
