// The work part of the state, the activity log, a run's history pages and forecast start dates.
#pragma once

#include "model/json_decoder.h"
#include "model/project.h"
#include "model/queued_work_item.h"
#include "model/task_run.h"
#include "model/velocity.h"

#include <QList>
#include <QString>

#include <optional>

namespace kelm {

struct WorkSnapshot {
    std::optional<QList<QueuedWorkItem>> queued;
    std::optional<bool> summary;
    QList<Collection> collections;
    QList<TaskRun> runs;
    QList<RunStep> steps;
    QList<RunGroup> groups;
};

struct Activity {
    qint64 id = 0;
    QString projectId;
    QString entityId;
    QString kind;
    QString actor;
    QString text;
    QString createdAt;
};

// The result of "task.history".
struct TaskHistoryPage {
    QList<Activity> events;
    std::optional<qint64> nextBeforeId;
};

struct Forecast {
    QString entryId;
    QString date; // "yyyy-MM-dd"
};

// The result of "system.workSnapshot": both members required.
struct WorkSummaryReply {
    WorkSnapshot work;
    VelocitySnapshot velocity;
};

void decode(const JsonValue &value, WorkSnapshot &out);
void decode(const JsonValue &value, Activity &out);
void decode(const JsonValue &value, TaskHistoryPage &out);
void decode(const JsonValue &value, Forecast &out);
void decode(const JsonValue &value, WorkSummaryReply &out);

} // namespace kelm
