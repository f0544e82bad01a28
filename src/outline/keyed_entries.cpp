#include "outline/keyed_entries.h"

#include <QHash>

#include <algorithm>

namespace kelm {

KeyedEntries::KeyedEntries(QList<Entry> &entries)
    : m_entries(entries) {
    m_idKeys.reserve(entries.capacity());
    m_parentKeys.reserve(entries.capacity());
    for (const Entry &entry : std::as_const(entries)) {
        m_idKeys.append(key(entry.id));
        m_parentKeys.append(parentKey(entry.parentId));
    }
}

size_t KeyedEntries::key(const QString &text) {
    return qHash(text) | 1; // never 0, which stands for "no parent"
}

qsizetype KeyedEntries::indexOf(const QString &id) const {
    const size_t wanted = key(id);
    const size_t *keys = m_idKeys.constData();
    for (qsizetype i = 0; i < m_idKeys.size(); ++i) {
        if (keys[i] == wanted && entries()[i].id == id)
            return i;
    }
    return -1;
}

// Level by level, one pass over the key arrays each: branches are mostly shallow. Deep ones switch to a
// child map after a few levels so that a long chain stays linear.
KeyedEntries::Branch KeyedEntries::branch(const QString &id) const {
    constexpr int scannedLevels = 3;
    Branch branch;
    branch.ids.insert(id);
    const size_t rootKey = key(id);
    for (qsizetype i = 0; i < m_idKeys.size(); ++i) {
        if (m_idKeys[i] == rootKey && entries()[i].id == id)
            branch.indices.append(i);
    }

    const QList<Entry> &view = m_entries;
    QStringList frontier{id};
    for (int level = 0; level < scannedLevels && !frontier.isEmpty(); ++level) {
        QList<size_t> frontierKeys;
        for (const QString &parent : std::as_const(frontier))
            frontierKeys.append(key(parent));
        std::sort(frontierKeys.begin(), frontierKeys.end());
        QStringList next;
        const size_t *parents = m_parentKeys.constData();
        for (qsizetype i = 0; i < m_parentKeys.size(); ++i) {
            if (parents[i] == 0 ||
                !std::binary_search(frontierKeys.cbegin(), frontierKeys.cend(), parents[i]) ||
                !frontier.contains(*view[i].parentId))
                continue;
            const QString &child = view[i].id;
            // An id enters once, which also ends a cycle in the parent links.
            if (branch.ids.contains(child))
                continue;
            branch.ids.insert(child);
            branch.indices.append(i);
            next.append(child);
        }
        frontier = std::move(next);
    }
    if (frontier.isEmpty())
        return branch;

    QHash<QString, QList<qsizetype>> children;
    for (qsizetype i = 0; i < view.size(); ++i) {
        if (view[i].parentId)
            children[*view[i].parentId].append(i);
    }
    while (!frontier.isEmpty()) {
        const QString parent = frontier.takeLast();
        for (qsizetype index : children.value(parent)) {
            const QString &child = view[index].id;
            if (branch.ids.contains(child))
                continue;
            branch.ids.insert(child);
            branch.indices.append(index);
            frontier.append(child);
        }
    }
    return branch;
}

void KeyedEntries::setParent(qsizetype index, const std::optional<QString> &parent) {
    m_entries[index].parentId = parent;
    m_parentKeys[index] = parentKey(parent);
}

qsizetype KeyedEntries::replace(const Entry &entry) {
    const size_t idKey = key(entry.id);
    for (qsizetype i = m_idKeys.size() - 1; i >= 0; --i) {
        if (m_idKeys[i] == idKey && m_entries[i].id == entry.id) {
            m_entries.removeAt(i);
            m_idKeys.removeAt(i);
            m_parentKeys.removeAt(i);
        }
    }
    m_entries.append(entry);
    m_idKeys.append(idKey);
    m_parentKeys.append(parentKey(entry.parentId));
    return m_entries.size() - 1;
}

void KeyedEntries::place(qsizetype index, const std::optional<QString> &beforeID) {
    const QList<Entry> &view = m_entries;
    const Entry &target = view[index];
    const size_t groupKey = m_parentKeys[index];

    // The live entries of the same collection and parent, placement aside, in list order.
    QList<qsizetype> group;
    const size_t *parents = m_parentKeys.constData();
    for (qsizetype i = 0; i < m_parentKeys.size(); ++i) {
        if (parents[i] != groupKey || i == index)
            continue;
        const Entry &entry = view[i];
        if (!entry.deletedAt && entry.parentId == target.parentId &&
            entry.collectionId == target.collectionId && entry.id != target.id)
            group.append(i);
    }
    std::stable_sort(group.begin(), group.end(),
                     [&](qsizetype a, qsizetype b) { return view[a].position < view[b].position; });

    qsizetype insertAt = group.size();
    if (beforeID) {
        const auto found = std::find_if(group.cbegin(), group.cend(),
                                        [&](qsizetype member) { return view[member].id == *beforeID; });
        insertAt = found - group.cbegin();
    }
    group.insert(insertAt, index);
    for (qsizetype k = 0; k < group.size(); ++k)
        m_entries[group[k]].position = double(k);
}

} // namespace kelm
