// The progress of one milestone: the task boundaries under it, each counted once by its first run, and
// the leaves no task covers.
#pragma once

#include "model/project.h"
#include "model/task_run.h"

#include <QList>
#include <QString>

namespace kelm {

struct MilestoneProgress {
    qint64 completed = 0;       // first run "completed"
    qint64 started = 0;         // first run in any other state but "cancelled"
    qint64 scheduled = 0;       // no run, in the Roadmap
    qint64 backlog = 0;         // no run, anywhere else
    qint64 cancelled = 0;       // first run "cancelled"
    qint64 uncoveredLeaves = 0; // entries without children that are not tasks and lie under no task

    MilestoneProgress() = default;
    // Counts from `milestone` down through the live, accepted members of `entries`. The milestone itself
    // is the first entry visited; a task ends the walk below it. An id met twice (a parent cycle) is not
    // visited again.
    MilestoneProgress(const Entry &milestone, const QList<Entry> &entries, const QList<TaskRun> &runs);

    qint64 taskTotal() const { return completed + started + scheduled + backlog + cancelled; }
    // "2/5 tasks complete · 1 started · ..." as the milestone card shows it.
    QString summary() const;

    bool operator==(const MilestoneProgress &) const = default;

    // The live, accepted entries of a collection, in list order: what the milestones sheet works with.
    static QList<Entry> plannable(const QList<Entry> &entries, const QString &collectionID);
    // The milestones among `entries`: by target day, those without one last, then by position; stable.
    static QList<Entry> milestones(const QList<Entry> &entries);
};

} // namespace kelm
