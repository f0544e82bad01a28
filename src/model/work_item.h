// One task run of the work summary with what the Work views show around it: its project and collection
// names, its steps in order, its groups and its state at a given moment.
#pragma once

#include "model/project.h"
#include "model/task_run.h"
#include "model/work_indicator_state.h"
#include "model/work_summary.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace kelm {

class WorkSearch;

struct WorkItem {
    TaskRun run;
    QString projectName;    // empty when the collection or its project is not known
    QString collectionName; // empty when the collection is not known
    QString projectID;      // the collection's project; empty when the collection is not known
    QList<RunStep> steps;   // ascending position; equal positions keep their given order
    QList<RunGroup> groups; // as given
    WorkIndicatorState state;

    WorkItem() = default;
    WorkItem(TaskRun run, QString projectName, QString collectionName, QList<RunStep> steps,
             QList<RunGroup> groups, QString projectID, const QDateTime &now);

    const QString &id() const { return run.id; }

    // One item per run, in the summary's order. Only the summary's own collections are looked up; a
    // repeated collection or project id keeps its first record.
    static QList<WorkItem> make(const WorkSnapshot &work, const QList<Project> &projects,
                                const QDateTime &now);

    // The step being worked on: the first active one by position, else the first neither completed nor
    // skipped; none when every step is finished.
    static std::optional<RunStep> currentStep(QList<RunStep> steps);
    const RunStep *currentStep() const;

    bool finished() const; // completed or cancelled
    bool hasPendingApproval() const;
    bool hasFailedStep() const;

    QString statusLabel() const;  // "Approval required", "Failed step", "Completed manually", ...
    QString currentTitle() const; // the current step's title, "Work stopped", "Finished", ...
    QString stepDescription(const RunStep &step) const; // group · step · state
    QString context() const;                            // project · collection, leaving out empty ones
    WorkIndicatorState indicator(const RunStep &step) const;
    std::optional<QString> initialStepID(const std::optional<QString> &preferred) const;
    // The state the run's entry shows: a pending approval or a failed step of a live run shows over its
    // connection state.
    WorkIndicatorState overviewState() const;
    bool needsAttention() const;

    bool matches(const QString &query) const;
    bool matches(const WorkSearch &search) const;
    // Every searched text but the status, folded: the part of the search that does not follow the clock.
    QString foldedSearchText() const;
    // The same search over an already folded text.
    bool matches(const WorkSearch &search, QStringView foldedText) const;

    // The order of the Work list, newest update first: by the instant of updatedAt, by its text where it
    // does not parse, then by run id. Compared as text alone, a time written without fractional seconds
    // would pass a later one written with them.
    static QString orderKey(const TaskRun &run);
    static bool before(const QString &orderKeyA, const TaskRun &a, const QString &orderKeyB,
                       const TaskRun &b);

    static QList<WorkItem> visible(const QList<WorkItem> &items, const std::optional<QString> &collectionID,
                                   const QString &query, bool needsAttention, bool includeCompleted,
                                   bool includeCancelled, const std::optional<QString> &projectID);
};

// What the Work screen keeps: scope, switches and search.
struct WorkFilter {
    std::optional<QString> collectionID;
    std::optional<QString> projectID;
    QString query;
    bool needsAttention = false;
    bool includeCompleted = false;
    bool includeCancelled = false;

    // Every rule but the search.
    bool keeps(const WorkItem &item) const;
};

} // namespace kelm
