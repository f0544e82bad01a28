/*
 * Turns a work snapshot and separately loaded steps into the data for one run's sheet, and maps
 * statuses to symbols, tones and wording. RunDetailData::make finds the run, picks loaded or
 * snapshot steps by revision, sorts them, and derives the group summaries, the pending approval
 * and the work item from that one list, so they describe the same steps. The other functions are
 * lookups without state of their own.
 */
#include "work/run_detail_rules.h"

#include <algorithm>

namespace kelm {

namespace {

QList<RunStep> snapshotSteps(const WorkSnapshot &work, const QString &runID) {
    QList<RunStep> steps;
    for (const RunStep &step : work.steps) {
        if (step.runId == runID)
            steps.append(step);
    }
    // The sort is stable, so steps with equal positions keep their snapshot order and don't swap
    // places between updates.
    std::stable_sort(steps.begin(), steps.end(),
                     [](const RunStep &a, const RunStep &b) { return a.position < b.position; });
    return steps;
}

} // namespace

// A failed run does not count as finished: its pending approval can still be decided and its
// summary is still called current.
bool runFinished(const TaskRun &run) {
    return isStatus(run.status, QLatin1StringView("completed")) ||
           isStatus(run.status, QLatin1StringView("cancelled"));
}

// Unless the work part is a summary, its own steps are enough. With a summary the loaded revision
// must equal the run's: at run revision 7, details of revision 6 are not ready and those of 7 are.
// With neither a run nor a loaded revision both sides are empty, which counts as equal.
bool RunDetailData::detailsReadyFor(const WorkSnapshot &work, const std::optional<TaskRun> &run,
                                    const std::optional<qint64> &detailRevision) {
    if (work.summary != true)
        return true;
    const std::optional<qint64> revision = run ? std::optional<qint64>(run->revision) : std::nullopt;
    return detailRevision == revision;
}

RunDetailData RunDetailData::make(const WorkSnapshot &work, const QString &runID,
                                  const std::optional<QList<RunStep>> &detailedSteps,
                                  const std::optional<qint64> &detailRevision, const QDateTime &now) {
    RunDetailData data;
    for (const TaskRun &run : work.runs) {
        if (run.id == runID) {
            data.run = run;
            break;
        }
    }
    data.detailsReady = detailsReadyFor(work, data.run, detailRevision);
    // Independent of the summary flag: loaded steps of the current revision are preferred even
    // over a full snapshot. An empty detailRevision never equals the run's revision, so outdated
    // or absent details fall back to the snapshot's steps.
    data.usesDetailedSteps = detailedSteps && data.run && detailRevision == data.run->revision;
    data.steps = data.usesDetailedSteps ? *detailedSteps : snapshotSteps(work, runID);
    // Loaded steps arrive in no order this code relies on, and the search for the pending approval
    // below needs them by position.
    std::stable_sort(data.steps.begin(), data.steps.end(),
                     [](const RunStep &a, const RunStep &b) { return a.position < b.position; });
    for (const RunGroup &group : work.groups) {
        if (group.runId == runID)
            data.groups.append(group);
    }
    data.summaries = StepGroupSummary::make(data.steps, data.groups);
    // Without a run the steps, groups and summaries are still filled, while the pending approval
    // and the work item stay empty.
    if (!data.run)
        return data;
    // A finished run has nothing left to decide. Otherwise the lowest position wins: with
    // approvals pending at positions 2 and 5, the step at 2 is offered first.
    if (!runFinished(*data.run)) {
        for (const RunStep &step : data.steps) {
            if (step.approval && isStatus(step.approval->status, QLatin1StringView("pending"))) {
                data.pendingApprovalStep = step;
                break;
            }
        }
    }
    data.workItem.emplace(*data.run, QString(), QString(), data.steps, data.groups, QString(), now);
    return data;
}

// In a cancelled run, work that was pending or active will not go on, so such a group reads as
// cancelled. A group that completed or failed keeps its own status.
QString RunDetailData::groupStatus(const StepGroupSummary &group) const {
    const QString status = group.status();
    if (run && isStatus(run->status, QLatin1StringView("cancelled")) &&
        (status == QLatin1String("pending") || status == QLatin1String("active")))
        return QStringLiteral("cancelled");
    return status;
}

// The pointer leads into `steps`, so it is valid only while this object lives and the list is
// unchanged. An unknown id gives null.
const RunStep *RunDetailData::step(const QString &id) const {
    for (const RunStep &step : steps) {
        if (step.id == id)
            return &step;
    }
    return nullptr;
}

const StepGroupSummary *RunDetailData::summary(const QString &id) const {
    for (const StepGroupSummary &group : summaries) {
        if (group.id == id)
            return &group;
    }
    return nullptr;
}

std::optional<QString> RunDetailData::projectOfCollection(const WorkSnapshot &work,
                                                          const QString &collectionID) {
    for (const Collection &collection : work.collections) {
        if (collection.id == collectionID)
            return collection.projectId;
    }
    return std::nullopt;
}

// The comparison is exact and case-sensitive; "pending" and unknown statuses get the plain circle.
QString runStatusSymbol(const QString &status) {
    if (status == QLatin1String("completed"))
        return QStringLiteral("checkmark.circle.fill");
    if (status == QLatin1String("cancelled"))
        return QStringLiteral("nosign");
    if (status == QLatin1String("active"))
        return QStringLiteral("circle.inset.filled");
    if (status == QLatin1String("skipped"))
        return QStringLiteral("forward.end.circle");
    if (status == QLatin1String("failed"))
        return QStringLiteral("exclamationmark.circle.fill");
    return QStringLiteral("circle");
}

// Cancelled and skipped share the secondary tone with pending and unknown statuses, so only their
// symbols tell them apart.
RunDetailTone runStatusTone(const QString &status) {
    if (status == QLatin1String("completed"))
        return RunDetailTone::green;
    if (status == QLatin1String("active"))
        return RunDetailTone::blue;
    if (status == QLatin1String("failed"))
        return RunDetailTone::red;
    return RunDetailTone::secondary;
}

RunDetailTone indicatorTone(WorkIndicatorState state) {
    switch (state) {
    case WorkIndicatorState::running:
        return RunDetailTone::blue;
    case WorkIndicatorState::completed:
        return RunDetailTone::green;
    case WorkIndicatorState::failed:
    case WorkIndicatorState::blocked:
        return RunDetailTone::red;
    case WorkIndicatorState::needsInput:
    case WorkIndicatorState::ready:
    case WorkIndicatorState::stale:
        return RunDetailTone::amber;
    case WorkIndicatorState::external:
        return RunDetailTone::waiting;
    default:
        return RunDetailTone::secondary;
    }
}

namespace {

// A waiting run counts as waiting for the owner unless it names "external", so one that gives no
// reason does too.
bool waitsForOwner(const TaskRun &run) {
    return isStatus(run.status, QLatin1StringView("waiting")) && run.waitingFor != QStringLiteral("external");
}

} // namespace

// Works as a pair with nextActionHeading, so that the question is headed once. If a waiting run
// has the checkpoint "Which colour?" and no next action, the checkpoint is the question. With the
// next action "Pick a colour" as well, the checkpoint becomes "Current summary" and the next
// action is the question.
QString checkpointHeading(const TaskRun &run) {
    if (runFinished(run))
        return QStringLiteral("Last agent summary");
    if (waitsForOwner(run) && (run.nextAction.isEmpty() || run.nextAction == run.checkpoint))
        return QStringLiteral("Question for you");
    return QStringLiteral("Current summary");
}

// No heading means that the section is left out: a next action equal to the checkpoint would show
// the same text twice.
std::optional<QString> nextActionHeading(const TaskRun &run) {
    if (run.nextAction.isEmpty() || run.nextAction == run.checkpoint)
        return std::nullopt;
    return waitsForOwner(run) ? QStringLiteral("Question for you") : QStringLiteral("Next action");
}

// The order of the tests matters: a run that waits for the owner and also has a pending approval
// gets the approval hint, since feedback alone doesn't decide it.
QString feedbackHint(const TaskRun &run, bool hasPendingApproval) {
    if (runFinished(run))
        return QStringLiteral("Saved in this task\u2019s history.");
    if (hasPendingApproval)
        return QStringLiteral(
            "Feedback is saved separately. Use Approve or Request changes above to decide.");
    if (waitsForOwner(run))
        return QStringLiteral("Sending feedback makes this task available to resume.");
    return QStringLiteral("Saved with the task for the next session.");
}

// Returns the first match, so the history must be ordered newest first. The pointer leads into
// `history` and must not outlive it or a change to it.
const Activity *latestFeedback(const QList<Activity> &history) {
    for (const Activity &event : history) {
        if (event.kind == QLatin1String("human.feedback") ||
            event.kind == QLatin1String("feedback.resolved") ||
            event.kind == QLatin1String("feedback.withdrawn"))
            return &event;
    }
    return nullptr;
}

} // namespace kelm
