#include "state/outline_editor_marking.h"

#include <QStringList>

namespace kelm {

namespace {

bool accepted(const Entry &entry) {
    return entry.suggestion == QLatin1String("accepted");
}

} // namespace

TaskMarkingIndex::TaskMarkingIndex(const QList<Entry> &outline, const QList<TaskRun> &runs) {
    for (qsizetype i = 0; i < outline.size(); ++i) {
        const Entry &entry = outline.at(i);
        if (entry.deletedAt)
            continue;
        Scope &scope = m_scopes[entry.collectionId];
        scope.byID[entry.id].append(i);
        if (entry.parentId)
            scope.children[*entry.parentId].append(i);
    }
    for (const TaskRun &run : runs)
        m_runEntries.insert(run.entryId);
}

bool TaskMarkingIndex::canMarkAsTask(const Entry &entry, const QList<Entry> &outline) const {
    if (entry.isTask || !accepted(entry))
        return false;
    // Beyond the two fields above, the answer depends only on these.
    const QChar separator(0x1f);
    const QString key = entry.collectionId + separator + entry.id + separator +
                        (entry.parentId ? QLatin1Char('p') + *entry.parentId : QString()) + separator +
                        entry.placement;
    if (const auto known = m_answers.constFind(key); known != m_answers.cend())
        return *known;
    const bool answer = decide(entry, outline);
    m_answers.insert(key, answer);
    return answer;
}

bool TaskMarkingIndex::decide(const Entry &entry, const QList<Entry> &outline) const {
    static const Scope none;
    const auto found = m_scopes.constFind(entry.collectionId);
    const Scope &scope = found == m_scopes.cend() ? none : *found;

    QSet<QString> ancestors;
    for (std::optional<QString> id = entry.parentId; id;) {
        const auto records = scope.byID.constFind(*id);
        if (records == scope.byID.cend())
            break;
        const Entry &ancestor = outline.at(records->constFirst());
        if (ancestors.contains(ancestor.id))
            return false; // a cycle in the parent chain
        if (ancestor.isTask || !accepted(ancestor))
            return false;
        ancestors.insert(ancestor.id);
        id = ancestor.parentId;
    }

    // The branch: the entry's id and every id below it; an id enters once, which also ends a cycle.
    QSet<QString> branch{entry.id};
    QStringList pending{entry.id};
    while (!pending.isEmpty()) {
        const QString parent = pending.takeLast();
        const auto children = scope.children.constFind(parent);
        if (children == scope.children.cend())
            continue;
        for (const qsizetype child : *children) {
            const QString &id = outline.at(child).id;
            if (branch.contains(id))
                continue;
            branch.insert(id);
            pending.append(id);
        }
    }
    for (const QString &id : std::as_const(branch)) {
        if (m_runEntries.contains(id))
            return false;
        const auto records = scope.byID.constFind(id);
        if (records == scope.byID.cend())
            continue;
        for (const qsizetype place : *records) {
            const Entry &member = outline.at(place);
            if (member.isTask || member.placement != entry.placement)
                return false;
        }
    }
    for (const QString &id : std::as_const(ancestors)) {
        if (m_runEntries.contains(id))
            return false;
    }
    return true;
}

} // namespace kelm
