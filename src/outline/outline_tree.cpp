#include "outline/outline_tree.h"

#include "model/same_text.h"

#include <QHashFunctions>

#include <algorithm>
#include <vector>

namespace kelm {

qsizetype OutlineTree::indexOf(QStringView id) const {
    if (table.isEmpty())
        return -1;
    const size_t mask = size_t(table.size()) - 1;
    for (size_t at = qHash(id, seed) & mask;; at = (at + 1) & mask) {
        const qsizetype held = table[qsizetype(at)];
        if (held == 0)
            return -1;
        if (sameText(items[held - 1].entry->id, id))
            return held - 1;
    }
}

bool OutlineTree::enter(qsizetype index) {
    const QString &id = items[index].entry->id;
    const size_t mask = size_t(table.size()) - 1;
    for (size_t at = qHash(QStringView(id), seed) & mask;; at = (at + 1) & mask) {
        qsizetype &held = table[qsizetype(at)];
        if (held == 0) {
            held = index + 1;
            return true;
        }
        if (sameText(items[held - 1].entry->id, id))
            return false;
    }
}

OutlineTree buildOutlineTree(const QList<const Entry *> &entries, const QString &placement, bool showAll) {
    OutlineTree tree;
    const qsizetype count = entries.size();
    tree.items.resize(count);
    qsizetype capacity = 16;
    while (capacity < count * 2)
        capacity *= 2;
    tree.table = QList<qsizetype>(capacity, 0);
    tree.seed = QHashSeed::globalSeed();
    QList<bool> first(count, false);
    for (qsizetype i = 0; i < count; ++i) {
        tree.items[i].entry = entries[i];
        first[i] = tree.enter(i); // a repeated id keeps its first entry
    }
    QList<qsizetype> parentOf(count, -1);
    for (qsizetype i = 0; i < count; ++i) {
        if (entries[i]->parentId && !sameText(*entries[i]->parentId, entries[i]->id))
            parentOf[i] = tree.indexOf(*entries[i]->parentId);
    }

    // Shown entries and the ancestors they need. Each chain is walked once: a walk stops at an entry that
    // an earlier walk (or this one, on a cycle) has taken.
    std::vector<char> walked(size_t(count), false); // QList<bool>(n) trips a false GCC overflow warning
    for (qsizetype i = 0; i < count; ++i) {
        OutlineTree::Item &item = tree.items[i];
        if (!first[i] || (!showAll && !sameText(item.entry->placement, placement)))
            continue;
        item.shown = true;
        for (qsizetype at = i; at >= 0 && !walked[at]; at = parentOf[at]) {
            walked[at] = true;
            tree.items[at].shown = true;
        }
    }

    // Rows by position, equal positions in list order; the positions sit beside the indices so the sort
    // reads no entries.
    QList<std::pair<double, qsizetype>> byPosition;
    byPosition.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        OutlineTree::Item &item = tree.items[i];
        if (!item.shown)
            continue;
        item.context = !sameText(item.entry->placement, placement);
        byPosition.append({item.entry->position, i});
    }
    tree.rows = byPosition.size();
    std::stable_sort(byPosition.begin(), byPosition.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<qsizetype> order;
    order.reserve(byPosition.size());
    for (const auto &row : std::as_const(byPosition))
        order.append(row.second);
    for (qsizetype index : std::as_const(order)) {
        const qsizetype parent = parentOf[index];
        if (parent >= 0 && tree.items[parent].shown)
            tree.items[parent].children.append(index);
        else
            tree.roots.append(index);
    }

    // Every row has one parent at most, so a walk from the top level meets no row twice; when it meets
    // fewer rows than there are, the rest sit on a cycle of parent links (or under one). The first of
    // them in display order is lifted to the top level, which opens its cycle; repeat until all are met.
    QList<bool> reached(count, false);
    qsizetype met = 0;
    QList<qsizetype> pending;
    pending.reserve(tree.rows);
    const auto reach = [&](qsizetype from) {
        pending.append(from);
        while (!pending.isEmpty()) {
            const qsizetype next = pending.takeLast();
            reached[next] = true;
            ++met;
            pending.append(tree.items[next].children);
        }
    };
    for (qsizetype root : std::as_const(tree.roots))
        reach(root);
    for (qsizetype index : std::as_const(order)) {
        if (met == tree.rows)
            break;
        if (reached[index])
            continue;
        tree.items[parentOf[index]].children.removeOne(index);
        tree.roots.append(index);
        reach(index);
    }
    return tree;
}

OutlineTree buildOutlineTree(const QList<Entry> &entries, const QString &placement, bool showAll) {
    QList<const Entry *> pointers;
    pointers.reserve(entries.size());
    for (const Entry &entry : entries)
        pointers.append(&entry);
    return buildOutlineTree(pointers, placement, showAll);
}

} // namespace kelm
