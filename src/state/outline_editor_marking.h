// Whether an entry may become a task, worked out against one projected outline and the runs of the
// snapshot it came from. Built once for each outline shape and asked many times: every paint of a hovered
// or selected row asks for its row, and indexing a large collection per question made scrolling stutter.
// An outline that differs only in what the rule does not read (titles, notes, revisions: a typed rename)
// keeps the index. It keeps what the rule reads of each entry itself rather than the outline's list, so
// that the list can be changed in place while the index lives.
#pragma once

#include "model/project.h"
#include "model/task_run.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace kelm {

class TaskMarkingIndex {
public:
    TaskMarkingIndex(const QList<Entry> &outline, const QList<TaskRun> &runs);

    // Whether the index answers for `outline` and `runs` as one built from them would: the same entries in
    // the same order, alike in everything the rule reads, and runs of the same entries.
    bool fits(const QList<Entry> &outline, const QList<TaskRun> &runs) const;
    // The same for an outline known to differ from the one the index fits only in the entries at `changed`,
    // each where it stood; those alone are looked at. Takes `outline` as the one it answers for.
    bool fitsChanged(const QList<Entry> &outline, const QList<qsizetype> &changed,
                     const QList<TaskRun> &runs);
    // Takes in entries appended after those it fits, as an insert leaves them, without indexing the rest
    // again; false, and unchanged, when `outline` is anything else. With `changed`, the indices of the only
    // entries before those that can differ, those alone are compared.
    bool extend(const QList<Entry> &outline, const QList<TaskRun> &runs,
                const QList<qsizetype> *changed = nullptr);

    // An accepted non-task entry qualifies when no ancestor in its collection is a task, unaccepted or
    // part of a cycle, its branch holds no task and nothing of the other pane, and no run belongs to the
    // branch or an ancestor.
    bool canMarkAsTask(const Entry &entry) const;

private:
    static QStringList runEntriesOf(const QList<TaskRun> &runs);
    // The live record of the id in the collection (the first, for a repeated id), or -1.
    qsizetype find(QStringView collectionID, QStringView id) const;
    bool decide(const Entry &entry) const;
    bool sameRuns(const QList<TaskRun> &runs) const;
    // Whether `outline` starts with the records, alike in everything the rule reads.
    bool startsAlike(const QList<Entry> &outline) const;
    // What the rule reads of an entry.
    struct Record {
        QString id;
        QString collectionId;
        std::optional<QString> parentId;
        QString placement;
        bool isTask = false;
        bool live = true;
        bool accepted = false;
    };
    static Record recordOf(const Entry &entry);
    static bool alike(const Entry &a, const Record &b);
    qsizetype size() const { return m_records.size(); }
    const Record &record(qsizetype at) const { return m_records.at(at); }

    // The outline's entries as the index was built and extended; their texts are the keys below. The first
    // m_indexedCount were indexed at once, with their children in m_children; the rest were appended.
    QList<Record> m_records;
    qsizetype m_indexedCount = 0;
    QStringList m_runList; // the runs' entries in the runs' order
    QSet<QString> m_runEntries;
    // Live records by id: the first of each id, and each record's next one with the same id (-1 ends).
    QHash<QStringView, qsizetype> m_first;
    QList<qsizetype> m_sameID;
    // The live children of each record in list order: m_children[m_childStart[i] .. m_childStart[i + 1]).
    // A child belongs to the first record of its parent's id in its own collection.
    QList<qsizetype> m_childStart;
    QList<qsizetype> m_children;
    QHash<qsizetype, QList<qsizetype>> m_appendedChildren; // children among the appended records
    // The parent ids of live records whose parent is no record of their collection: a new id among them
    // would become a parent of what is indexed.
    QSet<QStringView> m_missingParents;
    mutable QHash<QString, bool> m_answers; // by what the answer depends on, see decide()
};

} // namespace kelm
