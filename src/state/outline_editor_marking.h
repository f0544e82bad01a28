// Whether an entry may become a task, worked out against one projected outline and the runs of the
// snapshot it came from. Built once for each outline shape and asked many times: every paint of a hovered
// or selected row asks for its row, and indexing a large collection per question made scrolling stutter.
// An outline that differs only in what the rule does not read (titles, notes, revisions: a typed rename)
// keeps the index.
#pragma once

#include "model/project.h"
#include "model/task_run.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace kelm {

class TaskMarkingIndex {
public:
    TaskMarkingIndex(const QList<Entry> &outline, const QList<TaskRun> &runs);

    // Whether the index answers for `outline` and `runs` as one built from them would: the same entries in
    // the same order, alike in everything the rule reads, and runs of the same entries.
    bool fits(const QList<Entry> &outline, const QList<TaskRun> &runs) const;

    // An accepted non-task entry qualifies when no ancestor in its collection is a task, unaccepted or
    // part of a cycle, its branch holds no task and nothing of the other pane, and no run belongs to the
    // branch or an ancestor.
    bool canMarkAsTask(const Entry &entry) const;

private:
    static QStringList runEntriesOf(const QList<TaskRun> &runs);
    // The live record of the id in the collection (the first, for a repeated id), or -1.
    qsizetype find(QStringView collectionID, QStringView id) const;
    bool decide(const Entry &entry) const;

    // The outline the index was built from, shared rather than copied; its texts are the keys below.
    QList<Entry> m_outline;
    QStringList m_runList; // the runs' entries in the runs' order
    QSet<QString> m_runEntries;
    // Live records by id: the first of each id, and each record's next one with the same id (-1 ends).
    QHash<QStringView, qsizetype> m_first;
    QList<qsizetype> m_sameID;
    // The live children of each record in list order: m_children[m_childStart[i] .. m_childStart[i + 1]).
    // A child belongs to the first record of its parent's id in its own collection.
    QList<qsizetype> m_childStart;
    QList<qsizetype> m_children;
    mutable QHash<QString, bool> m_answers; // by what the answer depends on, see decide()
};

} // namespace kelm
