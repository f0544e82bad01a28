#include "state/outline_editor_marking.h"

#include "model/same_text.h"

#include <algorithm>

namespace kelm {

namespace {

// Room for the entries a person inserts one at a time, so that taking each in moves no record.
constexpr qsizetype recordRoom = 64;

bool accepted(const Entry &entry) {
    return entry.suggestion == QLatin1String("accepted");
}

} // namespace

QStringList TaskMarkingIndex::runEntriesOf(const QList<TaskRun> &runs) {
    QStringList entries;
    entries.reserve(runs.size());
    for (const TaskRun &run : runs)
        entries.append(run.entryId);
    return entries;
}

TaskMarkingIndex::Record TaskMarkingIndex::recordOf(const Entry &entry) {
    return Record{entry.id,     entry.collectionId, entry.parentId, entry.placement,
                  entry.isTask, !entry.deletedAt,   accepted(entry)};
}

TaskMarkingIndex::TaskMarkingIndex(const QList<Entry> &outline, const QList<TaskRun> &runs)
    : m_runList(runEntriesOf(runs)) {
    for (const QString &entry : std::as_const(m_runList))
        m_runEntries.insert(entry);
    const qsizetype count = outline.size();
    m_records.reserve(count + recordRoom);
    for (const Entry &entry : outline)
        m_records.append(recordOf(entry));
    m_indexedCount = count;
    // Ids are keyed alone (one hash of the text each); the rare id in two collections is told apart by
    // walking its records.
    m_first.reserve(count);
    m_sameID = QList<qsizetype>(count, -1);
    QList<qsizetype> lastOfID(count, -1); // for the first record of an id, its latest one
    for (qsizetype i = 0; i < count; ++i) {
        const Record &entry = m_records.at(i);
        if (!entry.live)
            continue;
        const auto at = m_first.constFind(QStringView(entry.id));
        if (at == m_first.cend()) {
            m_first.insert(QStringView(entry.id), i);
        } else {
            const qsizetype first = *at;
            m_sameID[lastOfID[first] >= 0 ? lastOfID[first] : first] = i;
            lastOfID[first] = i;
        }
    }
    QList<qsizetype> parentOf(count, -1);
    QList<qsizetype> childCount(count + 1, 0);
    for (qsizetype i = 0; i < count; ++i) {
        const Record &entry = m_records.at(i);
        if (!entry.live || !entry.parentId)
            continue;
        parentOf[i] = find(entry.collectionId, *entry.parentId);
        if (parentOf[i] >= 0)
            ++childCount[parentOf[i]];
        else
            m_missingParents.insert(QStringView(*entry.parentId));
    }
    m_childStart = QList<qsizetype>(count + 1, 0);
    for (qsizetype i = 0; i < count; ++i)
        m_childStart[i + 1] = m_childStart[i] + childCount[i];
    m_children = QList<qsizetype>(m_childStart[count], 0);
    QList<qsizetype> filled = m_childStart;
    for (qsizetype i = 0; i < count; ++i) {
        if (parentOf[i] >= 0)
            m_children[filled[parentOf[i]]++] = i;
    }
}

qsizetype TaskMarkingIndex::find(QStringView collectionID, QStringView id) const {
    const auto found = m_first.constFind(id);
    for (qsizetype at = found == m_first.cend() ? -1 : *found; at >= 0; at = m_sameID[at]) {
        if (record(at).collectionId == collectionID)
            return at;
    }
    return -1;
}

bool TaskMarkingIndex::sameRuns(const QList<TaskRun> &runs) const {
    if (runs.size() != m_runList.size())
        return false;
    for (qsizetype i = 0; i < runs.size(); ++i) {
        if (runs.at(i).entryId != m_runList.at(i))
            return false;
    }
    return true;
}

bool TaskMarkingIndex::startsAlike(const QList<Entry> &outline) const {
    if (outline.size() < size())
        return false;
    // Texts copied from one snapshot share their data, so most of these compare one pointer.
    for (qsizetype i = 0; i < size(); ++i) {
        if (!alike(outline.at(i), record(i)))
            return false;
    }
    return true;
}

bool TaskMarkingIndex::alike(const Entry &a, const Record &b) {
    return a.isTask == b.isTask && !a.deletedAt == b.live && accepted(a) == b.accepted &&
           sameText(a.id, b.id) && sameText(a.parentId, b.parentId) &&
           sameText(a.collectionId, b.collectionId) && sameText(a.placement, b.placement);
}

bool TaskMarkingIndex::fitsChanged(const QList<Entry> &outline, const QList<qsizetype> &changed,
                                   const QList<TaskRun> &runs) {
    if (outline.size() != size() || !sameRuns(runs))
        return false;
    for (qsizetype at : changed) {
        if (at < 0 || at >= size() || !alike(outline.at(at), record(at)))
            return false;
    }
    return true;
}

bool TaskMarkingIndex::fits(const QList<Entry> &outline, const QList<TaskRun> &runs) const {
    return sameRuns(runs) && outline.size() == size() && startsAlike(outline);
}

bool TaskMarkingIndex::extend(const QList<Entry> &outline, const QList<TaskRun> &runs,
                              const QList<qsizetype> *changed) {
    const qsizetype count = size();
    if (outline.size() <= count || !sameRuns(runs))
        return false;
    // Only new ids that nothing before them names as its parent: a repeated id, or an entry the index
    // holds as an orphan finding its parent, would change what is indexed already.
    QList<QString> added; // an insert or two: a walk beats a hash
    for (qsizetype i = count; i < outline.size(); ++i) {
        const Entry &entry = outline.at(i);
        if (entry.deletedAt)
            continue;
        if (m_first.contains(entry.id) || added.contains(entry.id))
            return false;
        added.append(entry.id);
    }
    const bool alikeBefore =
        changed ? std::all_of(changed->cbegin(), changed->cend(),
                              [&](qsizetype at) { return at >= count || alike(outline.at(at), record(at)); })
                : startsAlike(outline);
    if (!alikeBefore)
        return false;
    if (std::any_of(added.cbegin(), added.cend(),
                    [&](const QString &id) { return m_missingParents.contains(QStringView(id)); }))
        return false;
    if (m_records.capacity() < outline.size())
        m_records.reserve(outline.size() + recordRoom);
    for (qsizetype i = count; i < outline.size(); ++i) {
        m_records.append(recordOf(outline.at(i)));
        m_sameID.append(-1);
    }
    // Keys read the records' texts, whose data stays put wherever the records move.
    for (qsizetype i = count; i < size(); ++i) {
        const Record &entry = record(i);
        if (entry.live)
            m_first.insert(QStringView(entry.id), i);
    }
    for (qsizetype i = count; i < size(); ++i) {
        const Record &entry = record(i);
        if (!entry.live || !entry.parentId)
            continue;
        if (const qsizetype parent = find(entry.collectionId, *entry.parentId); parent >= 0)
            m_appendedChildren[parent].append(i);
        else
            m_missingParents.insert(QStringView(*entry.parentId));
    }
    m_answers.clear(); // a new child can change the answer of its ancestors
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
    if (m_runEntries.contains(entry.id))
        return false;
    QSet<qsizetype> ancestors;
    for (std::optional<QString> id = entry.parentId; id;) {
        const qsizetype at = find(entry.collectionId, *id);
        if (at < 0)
            break;
        const Record &ancestor = record(at);
        if (ancestors.contains(at))
            return false; // a cycle in the parent chain
        if (ancestor.isTask || !ancestor.accepted)
            return false;
        ancestors.insert(at);
        id = ancestor.parentId;
    }
    for (const qsizetype at : std::as_const(ancestors)) {
        if (m_runEntries.contains(record(at).id))
            return false;
    }

    // The branch: the entry's id and every id below it, each as its first record; an id enters once,
    // which also ends a cycle. Every record of an id in the branch counts.
    const qsizetype self = find(entry.collectionId, entry.id);
    QSet<qsizetype> branch;
    QList<qsizetype> pending;
    if (self >= 0) {
        branch.insert(self);
        pending.append(self);
    }
    while (!pending.isEmpty()) {
        const qsizetype first = pending.takeLast();
        if (m_runEntries.contains(record(first).id))
            return false;
        for (qsizetype at = first; at >= 0; at = m_sameID[at]) {
            const Record &member = record(at);
            if (member.collectionId != entry.collectionId)
                continue;
            if (member.isTask || member.placement != entry.placement)
                return false;
        }
        const auto follow = [&](qsizetype childAt) {
            const Record &child = record(childAt);
            const qsizetype childFirst = find(child.collectionId, child.id);
            if (childFirst >= 0 && !branch.contains(childFirst)) {
                branch.insert(childFirst);
                pending.append(childFirst);
            }
        };
        if (first < m_indexedCount) {
            for (qsizetype c = m_childStart[first]; c < m_childStart[first + 1]; ++c)
                follow(m_children[c]);
        }
        for (const qsizetype childAt : m_appendedChildren.value(first))
            follow(childAt);
    }
    return true;
}

} // namespace kelm
