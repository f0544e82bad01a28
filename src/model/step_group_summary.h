// The step list of a run: consecutive steps of one run group together, other steps alone.
#pragma once

#include "model/task_run.h"

#include <QList>
#include <QString>

namespace kelm {

struct StepGroupSummary {
    QString id;           // the group's id, or the lone step's own id
    QString title;        // the group's title, or the lone step's own title
    QList<RunStep> steps; // ascending position

    // Steps and groups of one run; the caller filters by run.
    static QList<StepGroupSummary> make(const QList<RunStep> &steps, const QList<RunGroup> &groups);

    // "pending", "skipped", "completed", "failed" or "active".
    QString status() const;
};

} // namespace kelm
