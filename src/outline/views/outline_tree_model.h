// The item model of one outline pane: a tree of OutlineNode objects, each node the internal pointer of its
// index and kept for as long as its entry stays in the pane, so that expansion, selection, scrolling and an
// open title edit stay on their rows. A new tree arrives as an OutlineTree and is brought in with the
// fewest inserts, removes and moves that reach it, plus a data change for every row that shows something
// new.
#pragma once

#include "outline/outline_tree.h"
#include "outline/views/outline_node.h"

#include <QAbstractItemModel>
#include <QHash>

#include <functional>
#include <optional>

class QMimeData;

namespace kelm {

class OutlineTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role {
        EntryIDRole = Qt::UserRole + 1, // QString
        ContextRole,                    // bool
    };

    explicit OutlineTreeModel(QObject *parent = nullptr);
    ~OutlineTreeModel() override;

    // The title a row shows (an open edit's draft, say); the entry's title when unset.
    std::function<QString(const OutlineNode &)> displayTitle;
    // Drops, answered by the pane. `target` is the row dropped onto or into, none at the top level;
    // `childIndex` is the place among its children, -1 onto the row itself.
    std::function<bool(const QMimeData *, const OutlineNode *target)> canDrop;
    std::function<bool(const QMimeData *, const OutlineNode *target, int childIndex)> drop;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

    // The drag data of entries: the first id under the single-entry type and all of them, one a line,
    // under the selection type.
    static QMimeData *entryDragData(const QStringList &ids);

    // Inline: the tree view asks for every row's index and flags each time it lays the rows out.
    OutlineNode *node(const QModelIndex &index) const {
        return index.model() == this ? static_cast<OutlineNode *>(index.internalPointer()) : nullptr;
    }
    OutlineNode *node(const QString &entryID) const { return m_nodes.value(entryID); }
    QModelIndex indexOf(const OutlineNode *node) const;
    const QList<OutlineNode *> &roots() const { return m_roots; }
    qsizetype size() const { return m_nodes.size(); }
    // Depth first, each parent before its children; nodes hidden under collapsed rows included.
    void forEachNode(const std::function<void(OutlineNode *)> &visit) const;

    // Replaces the whole tree.
    void resetTree(const OutlineTree &tree);
    // Brings the tree to `tree` granularly. Returns the nodes whose expansion the view may not know yet:
    // the new ones and those that had no children before. With `refreshAll`, every row is announced as
    // changed (what rows show beyond their entries has changed).
    QList<OutlineNode *> updateTree(const OutlineTree &tree, bool refreshAll);
    // Brings in the entries of a tree shaped as the last one (the same entries in the same places, so only
    // what rows show of them may differ), given in the order that tree was built from; announces the rows
    // that show something new. Spares building a tree for a rename.
    void refreshEntries(const QList<const Entry *> &entries);
    // The same for the entries at `changed` alone, when no other can have changed.
    void refreshEntries(const QList<const Entry *> &entries, const QList<qsizetype> &changed);
    // Adds the row of an entry new to the tree at `row` among the children of `parent` (the top level when
    // none), as the item that follows those of the tree last brought in. Spares building a tree for an
    // insert.
    OutlineNode *addRow(const Entry &entry, bool context, OutlineNode *parent, int row);
    // The same for an entry that is no row.
    void addHidden() { m_lastNodeOf.append(nullptr); }

private:
    void refreshEntry(const QList<const Entry *> &entries, qsizetype at);

    // One update: the node of each tree item (none yet for new entries) and the nodes to report.
    struct Pass {
        const OutlineTree &tree;
        QList<OutlineNode *> nodeOf;
        QList<OutlineNode *> touched;
    };

    QList<OutlineNode *> &childrenOf(OutlineNode *parent) { return parent ? parent->children : m_roots; }
    // Makes the node of item `index` and, below it, the nodes of its descendants that are new too.
    OutlineNode *createSubtree(qsizetype index, OutlineNode *parent, Pass &pass);
    // Puts the children of `parent` in the order of `wanted`, moving nodes in and inserting new ones.
    void reconcile(OutlineNode *parent, const QList<qsizetype> &wanted, Pass &pass);
    void moveNode(OutlineNode *node, OutlineNode *parent, int row);
    // Removes every node that the update did not find in its tree.
    void removeLeftovers();
    void deleteSubtree(OutlineNode *node);
    void announceAll();
    static void renumber(QList<OutlineNode *> &list, qsizetype from);

    QList<OutlineNode *> m_roots;
    QHash<QString, OutlineNode *> m_nodes;
    // The node of each tree item as the last update found it: entries mostly keep their order from one
    // snapshot to the next, so a look at the same place usually spares a lookup by id.
    QList<OutlineNode *> m_lastNodeOf;
    quint64 m_update = 0;   // counts tree updates
    quint64 m_siblings = 0; // counts sibling passes
};

} // namespace kelm
