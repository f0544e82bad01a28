// The output values reported on run steps, listed with the field that asked for each.
#pragma once

#include "model/task_run.h"
#include "model/workflow_template.h"

#include <QList>
#include <QString>

namespace kelm {

struct TaskOutput {
    WorkflowField field;
    OutputValue value;
    QString stepTitle; // carried, not shown

    const QString &id() const { return field.id; }

    // For each step in order, each of its fields that has a reported value; values keyed by no field
    // of the step are left out.
    static QList<TaskOutput> make(const QList<RunStep> &steps);

    bool operator==(const TaskOutput &) const = default;
};

// A text as it is; a checkbox as "Yes" or "No".
QString outputDisplayText(const OutputValue &value);

} // namespace kelm
