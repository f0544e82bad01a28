// A run's detail: the result of "system.workDetail", the run with every step whole, and the value that
// names the run a detail sheet shows.
#pragma once

#include "model/json_decoder.h"
#include "model/task_run.h"

#include <QList>
#include <QString>

#include <optional>

namespace kelm {

struct WorkDetail {
    TaskRun run;
    QList<RunStep> steps;
};

// Identified by the run alone: the same run keeps the same sheet.
struct WorkDetailSelection {
    QString runID;
    std::optional<QString> stepID; // the step to show first; none for the run's own choice

    const QString &id() const { return runID; }
    bool operator==(const WorkDetailSelection &) const = default;
};

void decode(const JsonValue &value, WorkDetail &out);

} // namespace kelm
