// Whether an entry may become a task, worked out against one projected outline and the runs of the
// snapshot it came from. Built once for each outline and asked many times: every paint of a hovered or
// selected row asks for its row, and indexing a large collection per question made scrolling stutter.
#pragma once

#include "model/project.h"
#include "model/task_run.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace kelm {

class TaskMarkingIndex {
public:
    TaskMarkingIndex(const QList<Entry> &outline, const QList<TaskRun> &runs);

    // `outline` must be the list the index was built from. An accepted non-task entry qualifies when no
    // ancestor in its collection is a task, unaccepted or part of a cycle, its branch holds no task and
    // nothing of the other pane, and no run belongs to the branch or an ancestor.
    bool canMarkAsTask(const Entry &entry, const QList<Entry> &outline) const;

private:
    // The live entries of one collection, as places in the outline.
    struct Scope {
        QHash<QString, QList<qsizetype>> byID;     // every record of an id, first one first
        QHash<QString, QList<qsizetype>> children; // by parent id
    };
    bool decide(const Entry &entry, const QList<Entry> &outline) const;

    QHash<QString, Scope> m_scopes; // by collection id
    QSet<QString> m_runEntries;
    mutable QHash<QString, bool> m_answers; // by what the answer depends on, see decide()
};

} // namespace kelm
