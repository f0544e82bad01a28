// What the run detail shows, derived afresh from the snapshot's work part and the steps the sheet loaded:
// kept out of the widgets so that the rules can be checked as tables.
#pragma once

#include "model/step_group_summary.h"
#include "model/task_run.h"
#include "model/work_item.h"
#include "model/work_summary.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace kelm {

// The tint a status is drawn in.
enum class RunDetailTone { secondary, green, blue, red, amber, waiting };

struct RunDetailData {
    std::optional<TaskRun> run;
    bool detailsReady = false;
    bool usesDetailedSteps = false;
    QList<RunStep> steps; // by position
    QList<RunGroup> groups;
    QList<StepGroupSummary> summaries;
    std::optional<RunStep> pendingApprovalStep;
    std::optional<WorkItem> workItem;

    // Loaded steps are used only while they belong to the run's current revision: a run whose revision
    // moved on may have decided an approval they still show as pending.
    static RunDetailData make(const WorkSnapshot &work, const QString &runID,
                              const std::optional<QList<RunStep>> &detailedSteps,
                              const std::optional<qint64> &detailRevision, const QDateTime &now);

    // True when the work part is no summary, else when the loaded steps are of the run's revision (both
    // absent counting as equal).
    static bool detailsReadyFor(const WorkSnapshot &work, const std::optional<TaskRun> &run,
                                const std::optional<qint64> &detailRevision);

    // The group's status, "cancelled" in place of "pending" and "active" when the run was cancelled.
    QString groupStatus(const StepGroupSummary &group) const;
    const RunStep *step(const QString &id) const;
    const StepGroupSummary *summary(const QString &id) const;
    // The collection's project in the work part, or absent.
    static std::optional<QString> projectOfCollection(const WorkSnapshot &work, const QString &collectionID);
};

// The symbol and tint of a step or group status word.
QString runStatusSymbol(const QString &status);
RunDetailTone runStatusTone(const QString &status);
// The symbol and tint of a step's state.
RunDetailTone indicatorTone(WorkIndicatorState state);

// The heading over the run's checkpoint.
QString checkpointHeading(const TaskRun &run);
// The heading over the run's next action, absent when none is shown.
std::optional<QString> nextActionHeading(const TaskRun &run);
// The hint beside "Send feedback".
QString feedbackHint(const TaskRun &run, bool hasPendingApproval);
// The first history entry that is the owner's feedback or its resolution, or null.
const Activity *latestFeedback(const QList<Activity> &history);
bool runFinished(const TaskRun &run);

} // namespace kelm
