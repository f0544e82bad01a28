// Whether an entry may become a task, worked out against one projected outline and the runs of the
// snapshot it came from. Built once for each outline shape and asked many times: every paint of a hovered
// or selected row asks for its row, and indexing a large collection per question made scrolling stutter.
// The index keeps its own copy of what the rule reads, so an outline that differs only in what the rule
// does not read (titles, notes, revisions: a typed rename) keeps it.
#pragma once

#include "model/project.h"
#include "model/task_run.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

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
    // What the rule reads of one entry of the outline.
    struct Shape {
        QString id;
        QString collectionId;
        std::optional<QString> parentId;
        QString placement;
        bool live = false;
        bool isTask = false;
        bool accepted = false;
        bool operator==(const Shape &) const = default;
    };
    // The live entries of one collection, as places in the outline.
    struct Scope {
        QHash<QString, QList<qsizetype>> byID;     // every record of an id, first one first
        QHash<QString, QList<qsizetype>> children; // by parent id
    };
    static Shape shapeOf(const Entry &entry);
    static QStringList runEntriesOf(const QList<TaskRun> &runs);
    bool decide(const Entry &entry) const;

    QList<Shape> m_shapes;          // one for each entry of the outline, in its order
    QStringList m_runList;          // the runs' entries in the runs' order
    QHash<QString, Scope> m_scopes; // by collection id
    QSet<QString> m_runEntries;
    mutable QHash<QString, bool> m_answers; // by what the answer depends on, see decide()
};

} // namespace kelm
