// The rows of one outline pane: which entries it shows, which of them only for orientation (context
// rows of another placement), and how they nest and order.
#pragma once

#include "model/project.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kelm {

// Items point into the entries the tree was built from, which must outlive it; children and roots are
// indices of items, so that walking the tree needs no lookups by id.
struct OutlineTree {
    struct Item {
        const Entry *entry = nullptr;
        bool shown = false;        // a row of the tree (else an entry the pane leaves out, or a repeated id)
        bool context = false;      // placed elsewhere; shown read-only for orientation
        QList<qsizetype> children; // in display order
    };
    QList<Item> items;      // one for each given entry, in their order
    QList<qsizetype> roots; // top-level rows in display order
    qsizetype rows = 0;     // how many items are shown

    // The item of the first entry with the id, or -1.
    qsizetype indexOf(QStringView id) const;
    const Item *item(QStringView id) const {
        const qsizetype index = indexOf(id);
        return index >= 0 && items[index].shown ? &items[index] : nullptr;
    }
    QStringList ids(const QList<qsizetype> &indices) const {
        QStringList result;
        for (qsizetype index : indices)
            result.append(items[index].entry->id);
        return result;
    }
    QStringList rootIDs() const { return ids(roots); }
    QStringList childIDs(QStringView id) const {
        const Item *parent = item(id);
        return parent ? ids(parent->children) : QStringList();
    }

    // Open addressing over the items by id: a pane rebuilds on every change it shows, and this table is
    // the bulk of that work, so it does without the allocations of a general hash.
    QList<qsizetype> table; // item index + 1, 0 for empty; a power of two long
    size_t seed = 0;
    // Enters item `index` unless an earlier item has its id; false when one has.
    bool enter(qsizetype index);
};

// The tree of a pane from the live entries of its collection. Shown are the entries of `placement` (all
// of them when `showAll`), plus, as context rows, the ancestors they need. Siblings stand by position,
// equal positions in list order; an entry whose parent is not shown stands at the top level. Data that
// should not occur still gives a finite tree: a repeated id keeps its first entry, and entries on a cycle
// of parent links are lifted to the top level where the cycle would close.
OutlineTree buildOutlineTree(const QList<const Entry *> &entries, const QString &placement, bool showAll);
OutlineTree buildOutlineTree(const QList<Entry> &entries, const QString &placement, bool showAll);

} // namespace kelm
