#include "state/outline_editor_marking.h"

namespace kelm {

namespace {

bool accepted(const Entry &entry) {
    return entry.suggestion == QLatin1String("accepted");
}

} // namespace

TaskMarkingIndex::Shape TaskMarkingIndex::shapeOf(const Entry &entry) {
    return Shape{entry.id,         entry.collectionId, entry.parentId, entry.placement,
                 !entry.deletedAt, entry.isTask,       accepted(entry)};
}

QStringList TaskMarkingIndex::runEntriesOf(const QList<TaskRun> &runs) {
    QStringList entries;
    entries.reserve(runs.size());
    for (const TaskRun &run : runs)
        entries.append(run.entryId);
    return entries;
}

TaskMarkingIndex::TaskMarkingIndex(const QList<Entry> &outline, const QList<TaskRun> &runs)
    : m_runList(runEntriesOf(runs)) {
    m_shapes.reserve(outline.size());
    for (const Entry &entry : outline)
        m_shapes.append(shapeOf(entry));
    // Entries of one collection mostly follow each other: the scope of the last one is tried first.
    Scope *scope = nullptr;
    const QString *scopeID = nullptr;
    for (qsizetype i = 0; i < m_shapes.size(); ++i) {
        const Shape &shape = m_shapes.at(i);
        if (!shape.live)
            continue;
        if (!scopeID || *scopeID != shape.collectionId) {
            scope = &m_scopes[shape.collectionId];
            scopeID = &shape.collectionId;
        }
        scope->byID[shape.id].append(i);
        if (shape.parentId)
            scope->children[*shape.parentId].append(i);
    }
    for (const QString &entry : std::as_const(m_runList))
        m_runEntries.insert(entry);
}

bool TaskMarkingIndex::fits(const QList<Entry> &outline, const QList<TaskRun> &runs) const {
    if (outline.size() != m_shapes.size() || runs.size() != m_runList.size())
        return false;
    for (qsizetype i = 0; i < runs.size(); ++i) {
        if (runs.at(i).entryId != m_runList.at(i))
            return false;
    }
    // Texts copied from one snapshot share their data, so most of these compare one pointer.
    for (qsizetype i = 0; i < outline.size(); ++i) {
        const Entry &entry = outline.at(i);
        const Shape &shape = m_shapes.at(i);
        if (entry.id != shape.id || entry.parentId != shape.parentId ||
            entry.collectionId != shape.collectionId || entry.placement != shape.placement ||
            !entry.deletedAt != shape.live || entry.isTask != shape.isTask ||
            accepted(entry) != shape.accepted)
            return false;
    }
    return true;
}

bool TaskMarkingIndex::canMarkAsTask(const Entry &entry) const {
    if (entry.isTask || !accepted(entry))
        return false;
    // Beyond the two fields above, the answer depends only on these.
    const QChar separator(0x1f);
    const QString key = entry.collectionId + separator + entry.id + separator +
                        (entry.parentId ? QLatin1Char('p') + *entry.parentId : QString()) + separator +
                        entry.placement;
    if (const auto known = m_answers.constFind(key); known != m_answers.cend())
        return *known;
    const bool answer = decide(entry);
    m_answers.insert(key, answer);
    return answer;
}

bool TaskMarkingIndex::decide(const Entry &entry) const {
    static const Scope none;
    const auto found = m_scopes.constFind(entry.collectionId);
    const Scope &scope = found == m_scopes.cend() ? none : *found;

    QSet<QString> ancestors;
    for (std::optional<QString> id = entry.parentId; id;) {
        const auto records = scope.byID.constFind(*id);
        if (records == scope.byID.cend())
            break;
        const Shape &ancestor = m_shapes.at(records->constFirst());
        if (ancestors.contains(ancestor.id))
            return false; // a cycle in the parent chain
        if (ancestor.isTask || !ancestor.accepted)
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
            const QString &id = m_shapes.at(child).id;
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
            const Shape &member = m_shapes.at(place);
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
