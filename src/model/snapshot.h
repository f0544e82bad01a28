// The core's whole state for one project: the result of "system.snapshot".
#pragma once

#include "model/agent_connection.h"
#include "model/json_decoder.h"
#include "model/project.h"
#include "model/scheduled_task.h"
#include "model/task_run.h"
#include "model/velocity.h"
#include "model/work_summary.h"
#include "model/workflow_template.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace kelm {

struct Snapshot {
    std::optional<QList<ProjectGroup>> projectGroups;
    QList<Project> projects;
    std::optional<QString> projectId;
    QList<Collection> collections;
    QList<Collection> trashedCollections;
    QList<Entry> entries; // trashed ones included, with deletedAt
    QList<WorkflowStep> steps;
    QList<WorkflowGroup> groups;
    QList<TaskRun> runs;
    QList<RunStep> runSteps;
    QList<RunGroup> runGroups;
    WorkSnapshot work;
    std::optional<VelocitySnapshot> velocity;
    QList<Activity> activity;
    QList<Forecast> forecasts;
    QList<ScheduledTask> schedules;
    QList<Occurrence> occurrences;
    QList<Credential> credentials;
    QList<CapabilityDefinition> capabilityDefinitions;
    QList<ConnectionActivity> connectionActivity;
    bool agentAccess = false;
    MCPSettings mcp;
    MCPHTTPStatus mcpHttp;
    qint64 seq = 0;
    QString serverTime;
};

// decodeRecord<Snapshot>(bytes) decodes a "system.snapshot" result; it throws DecodeError naming the
// path of the first bad value.

void decode(const JsonValue &value, Snapshot &out);

} // namespace kelm
