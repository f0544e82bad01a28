#include "outline/views/outline_tree_model.h"

#include "model/same_text.h"
#include "platform/pasteboard_types.h"

#include <QMimeData>
#include <QSet>

#include <algorithm>

namespace kelm {

namespace {

// Whether a row shows something else for the entry (its title, badges, icon or colours).
bool showsDifferently(const OutlineNode &node, const OutlineTree::Item &item) {
    const Entry &a = node.entry;
    const Entry &b = *item.entry;
    return node.context != item.context || a.revision != b.revision || a.title != b.title ||
           a.notes != b.notes || a.isTask != b.isTask || a.milestone != b.milestone ||
           a.targetDate != b.targetDate || a.origin != b.origin || a.suggestion != b.suggestion ||
           a.placement != b.placement;
}

// Whether the node's copy of the entry is out of date. The core raises the revision with every change it
// makes; without a new revision only the queue can have changed the entry, and queued changes touch only
// the title, the parent, the position and the placement.
bool differs(const OutlineNode &node, const OutlineTree::Item &item) {
    const Entry &a = node.entry;
    const Entry &b = *item.entry;
    return a.revision != b.revision || node.context != item.context || a.position != b.position ||
           !sameText(a.title, b.title) || !sameText(a.parentId, b.parentId) ||
           !sameText(a.placement, b.placement);
}

// The positions (in `sequence`) of one longest strictly increasing run of its values.
QList<bool> longestIncreasing(const QList<int> &sequence) {
    QList<qsizetype> tails;                         // position of the smallest tail of each length
    QList<qsizetype> previous(sequence.size(), -1); // predecessor of each position in its run
    for (qsizetype i = 0; i < sequence.size(); ++i) {
        const auto at =
            std::lower_bound(tails.begin(), tails.end(), sequence[i],
                             [&](qsizetype position, int value) { return sequence[position] < value; });
        if (at != tails.begin())
            previous[i] = *(at - 1);
        if (at == tails.end())
            tails.append(i);
        else
            *at = i;
    }
    QList<bool> kept;
    kept.resize(sequence.size()); // QList<bool>(n, false) trips a false GCC overflow warning here
    for (qsizetype i = tails.isEmpty() ? -1 : tails.last(); i >= 0; i = previous[i])
        kept[i] = true;
    return kept;
}

// The place of a node in display order, for sorting dragged rows.
QList<int> pathOf(const OutlineNode *node) {
    QList<int> path;
    for (; node; node = node->parent)
        path.prepend(node->row);
    return path;
}

} // namespace

OutlineTreeModel::OutlineTreeModel(QObject *parent)
    : QAbstractItemModel(parent) {}

OutlineTreeModel::~OutlineTreeModel() {
    qDeleteAll(m_nodes);
}

// ----- Item model ---------------------------------------------------------------------------------------

QModelIndex OutlineTreeModel::indexOf(const OutlineNode *node) const {
    return node ? createIndex(node->row, 0, const_cast<OutlineNode *>(node)) : QModelIndex();
}

QModelIndex OutlineTreeModel::index(int row, int column, const QModelIndex &parent) const {
    if (column != 0 || row < 0 || (parent.isValid() && parent.column() != 0))
        return {};
    const QList<OutlineNode *> &list = parent.isValid() ? node(parent)->children : m_roots;
    return row < list.size() ? createIndex(row, 0, list[row]) : QModelIndex();
}

QModelIndex OutlineTreeModel::parent(const QModelIndex &child) const {
    const OutlineNode *item = node(child);
    return item ? indexOf(item->parent) : QModelIndex();
}

int OutlineTreeModel::rowCount(const QModelIndex &parent) const {
    if (!parent.isValid())
        return int(m_roots.size());
    if (parent.column() != 0)
        return 0;
    return int(node(parent)->children.size());
}

int OutlineTreeModel::columnCount(const QModelIndex &) const {
    return 1;
}

bool OutlineTreeModel::hasChildren(const QModelIndex &parent) const {
    return rowCount(parent) > 0;
}

QVariant OutlineTreeModel::data(const QModelIndex &index, int role) const {
    const OutlineNode *item = node(index);
    if (!item)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return displayTitle ? displayTitle(*item) : item->entry.title;
    case Qt::ToolTipRole:
        return item->entry.title;
    case Qt::AccessibleTextRole: {
        const Entry &entry = item->entry;
        QString label =
            entry.title + QStringLiteral(", ") +
            (entry.isTask ? QStringLiteral("task") : QStringLiteral("entry")) + QStringLiteral(", ") +
            (entry.suggestion == QLatin1String("pending") ? QStringLiteral("suggestion") : entry.origin);
        if (!entry.notes.trimmed().isEmpty())
            label += QStringLiteral(", has notes");
        return label;
    }
    case EntryIDRole:
        return item->entry.id;
    case ContextRole:
        return item->context;
    default:
        return {};
    }
}

Qt::ItemFlags OutlineTreeModel::flags(const QModelIndex &index) const {
    const OutlineNode *item = node(index);
    if (!item)
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;
    if (!item->context)
        flags |= Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
    // Told while it holds: the tree view then lays a leaf out without asking whether it is expanded or
    // has children, which is most of laying out every row again after an insert.
    if (item->children.isEmpty())
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}

// ----- Drag and drop ------------------------------------------------------------------------------------

QStringList OutlineTreeModel::mimeTypes() const {
    return {entryPasteboardType, entrySelectionPasteboardType};
}

QMimeData *OutlineTreeModel::entryDragData(const QStringList &ids) {
    auto *mime = new QMimeData;
    if (ids.isEmpty())
        return mime;
    mime->setData(entryPasteboardType, ids.first().toUtf8());
    mime->setData(entrySelectionPasteboardType, ids.join(QLatin1Char('\n')).toUtf8());
    return mime;
}

QMimeData *OutlineTreeModel::mimeData(const QModelIndexList &indexes) const {
    QList<const OutlineNode *> dragged;
    QSet<const OutlineNode *> seen;
    for (const QModelIndex &index : indexes) {
        const OutlineNode *item = node(index);
        if (item && !item->context && !seen.contains(item)) {
            seen.insert(item);
            dragged.append(item);
        }
    }
    if (dragged.isEmpty())
        return nullptr;
    std::sort(dragged.begin(), dragged.end(),
              [](const OutlineNode *a, const OutlineNode *b) { return pathOf(a) < pathOf(b); });
    QStringList ids;
    for (const OutlineNode *item : std::as_const(dragged))
        ids.append(item->entry.id);
    return entryDragData(ids);
}

Qt::DropActions OutlineTreeModel::supportedDragActions() const {
    return Qt::MoveAction;
}

Qt::DropActions OutlineTreeModel::supportedDropActions() const {
    return Qt::MoveAction;
}

bool OutlineTreeModel::canDropMimeData(const QMimeData *data, Qt::DropAction action, int, int,
                                       const QModelIndex &parent) const {
    if (action != Qt::MoveAction || !canDrop)
        return false;
    return canDrop(data, node(parent));
}

bool OutlineTreeModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int,
                                    const QModelIndex &parent) {
    if (action != Qt::MoveAction || !drop)
        return false;
    return drop(data, node(parent), row);
}

// ----- Tree updates -------------------------------------------------------------------------------------

void OutlineTreeModel::forEachNode(const std::function<void(OutlineNode *)> &visit) const {
    QList<OutlineNode *> stack(m_roots.crbegin(), m_roots.crend());
    while (!stack.isEmpty()) {
        OutlineNode *next = stack.takeLast();
        visit(next);
        for (auto child = next->children.crbegin(); child != next->children.crend(); ++child)
            stack.append(*child);
    }
}

void OutlineTreeModel::renumber(QList<OutlineNode *> &list, qsizetype from) {
    for (qsizetype i = std::max<qsizetype>(from, 0); i < list.size(); ++i)
        list[i]->row = int(i);
}

OutlineNode *OutlineTreeModel::createSubtree(qsizetype index, OutlineNode *parent, Pass &pass) {
    const auto make = [&](qsizetype item, OutlineNode *under) {
        const OutlineTree::Item &source = pass.tree.items[item];
        auto *made = new OutlineNode{*source.entry, source.context, under, {}, 0, m_update, 0, 0};
        m_nodes.insert(made->entry.id, made);
        pass.nodeOf[item] = made;
        pass.touched.append(made);
        return made;
    };
    OutlineNode *top = make(index, parent);
    // Iterative, so a deep outline cannot exhaust the stack. Descendants that exist already are moved in
    // later, when their parent's children are put in order.
    QList<std::pair<OutlineNode *, qsizetype>> stack{{top, index}};
    while (!stack.isEmpty()) {
        const auto [next, item] = stack.takeLast();
        for (qsizetype child : pass.tree.items[item].children) {
            if (pass.nodeOf[child])
                continue;
            OutlineNode *made = make(child, next);
            made->row = int(next->children.size());
            next->children.append(made);
            stack.append({made, child});
        }
    }
    return top;
}

void OutlineTreeModel::resetTree(const OutlineTree &tree) {
    beginResetModel();
    qDeleteAll(m_nodes);
    m_nodes.clear();
    m_roots.clear();
    ++m_update;
    // Room for every node at once: growing the lookup row by row rehashes it a dozen times.
    m_nodes.reserve(tree.items.size());
    Pass pass{tree, QList<OutlineNode *>(tree.items.size(), nullptr), {}};
    pass.touched.reserve(tree.items.size());
    for (qsizetype index : tree.roots) {
        OutlineNode *root = createSubtree(index, nullptr, pass);
        root->row = int(m_roots.size());
        m_roots.append(root);
    }
    m_lastNodeOf = pass.nodeOf;
    endResetModel();
}

QList<OutlineNode *> OutlineTreeModel::updateTree(const OutlineTree &tree, bool refreshAll) {
    ++m_update;
    Pass pass{tree, QList<OutlineNode *>(tree.items.size(), nullptr), {}};
    // Copies of entries cost a reference count a field: only entries that changed are copied.
    QList<OutlineNode *> changed;
    for (qsizetype i = 0; i < tree.items.size(); ++i) {
        const OutlineTree::Item &item = tree.items[i];
        if (!item.shown)
            continue;
        OutlineNode *existing = i < m_lastNodeOf.size() ? m_lastNodeOf[i] : nullptr;
        if (!existing || !sameText(existing->entry.id, item.entry->id))
            existing = m_nodes.value(item.entry->id);
        if (!existing)
            continue;
        pass.nodeOf[i] = existing;
        existing->seen = m_update;
        if (!differs(*existing, item))
            continue;
        if (showsDifferently(*existing, item))
            changed.append(existing);
        existing->entry = *item.entry;
        existing->context = item.context;
    }

    // Parents before children: when a parent's children are put in order, the parent already stands
    // where it belongs, so no node is ever moved under one of its own descendants.
    QList<std::pair<OutlineNode *, const QList<qsizetype> *>> stack{{nullptr, &tree.roots}};
    while (!stack.isEmpty()) {
        const auto [parent, wanted] = stack.takeLast();
        reconcile(parent, *wanted, pass);
        for (qsizetype index : *wanted) {
            const QList<qsizetype> &children = tree.items[index].children;
            if (!children.isEmpty())
                stack.append({pass.nodeOf[index], &children});
        }
    }
    removeLeftovers();
    m_lastNodeOf = pass.nodeOf;

    if (refreshAll) {
        announceAll();
    } else {
        for (const OutlineNode *item : std::as_const(changed)) {
            const QModelIndex index = indexOf(item);
            emit dataChanged(index, index);
        }
    }
    return pass.touched;
}

void OutlineTreeModel::refreshEntries(const QList<const Entry *> &entries) {
    for (qsizetype i = 0; i < entries.size(); ++i)
        refreshEntry(entries, i);
}

void OutlineTreeModel::refreshEntries(const QList<const Entry *> &entries, const QList<qsizetype> &changed) {
    for (qsizetype i : changed)
        refreshEntry(entries, i);
}

void OutlineTreeModel::refreshEntry(const QList<const Entry *> &entries, qsizetype at) {
    if (at < 0 || at >= std::min(entries.size(), m_lastNodeOf.size()))
        return;
    OutlineNode *node = m_lastNodeOf[at];
    if (!node || !sameText(node->entry.id, entries[at]->id))
        return; // not a row, or a repeated id whose first entry has the row
    const OutlineTree::Item item{entries[at], true, node->context, {}};
    if (!differs(*node, item))
        return;
    const bool shows = showsDifferently(*node, item);
    node->entry = *entries[at];
    if (shows) {
        const QModelIndex index = indexOf(node);
        emit dataChanged(index, index);
    }
}

OutlineNode *OutlineTreeModel::addRow(const Entry &entry, bool context, OutlineNode *parent, int row) {
    QList<OutlineNode *> &siblings = childrenOf(parent);
    beginInsertRows(parent ? indexOf(parent) : QModelIndex(), row, row);
    auto *made = new OutlineNode{entry, context, parent, {}, row, m_update, 0, 0};
    m_nodes.insert(made->entry.id, made);
    siblings.insert(row, made);
    renumber(siblings, row);
    m_lastNodeOf.append(made);
    endInsertRows();
    return made;
}

void OutlineTreeModel::reconcile(OutlineNode *parent, const QList<qsizetype> &wanted, Pass &pass) {
    QList<OutlineNode *> &current = childrenOf(parent);
    if (current.size() == wanted.size()) {
        bool same = true;
        for (qsizetype i = 0; same && i < wanted.size(); ++i)
            same = current[i] == pass.nodeOf[wanted[i]];
        if (same)
            return;
    }
    if (parent && current.isEmpty())
        pass.touched.append(parent); // its first children: whether it shows expanded is new to the view

    // Nodes already under this parent that stay under it: the longest run of them that is already in
    // the wanted order stays put, everything else is moved or inserted around it.
    const quint64 siblings = ++m_siblings;
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        if (OutlineNode *child = pass.nodeOf[wanted[i]]) {
            child->placed = siblings;
            child->slot = i;
        }
    }
    QList<int> order;
    QList<OutlineNode *> residents;
    for (OutlineNode *child : std::as_const(current)) {
        if (child->placed == siblings) {
            order.append(int(child->slot));
            residents.append(child);
        }
    }
    const QList<bool> kept = longestIncreasing(order);
    const quint64 anchors = ++m_siblings;
    for (qsizetype i = 0; i < residents.size(); ++i) {
        if (kept[i])
            residents[i]->placed = anchors;
    }

    int previousRow = -1; // the row of the last wanted child in place
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        OutlineNode *child = pass.nodeOf[wanted[i]];
        if (child && child->placed == anchors) {
            previousRow = child->row;
            continue;
        }
        const int row = previousRow + 1;
        if (child) {
            if (child->parent != parent || child->row != row)
                moveNode(child, parent, row);
            previousRow = child->row;
            continue;
        }
        qsizetype run = 1;
        while (i + run < wanted.size() && !pass.nodeOf[wanted[i + run]])
            ++run;
        beginInsertRows(indexOf(parent), row, int(row + run - 1));
        for (qsizetype k = 0; k < run; ++k)
            current.insert(row + k, createSubtree(wanted[i + k], parent, pass));
        renumber(current, row);
        endInsertRows();
        previousRow = int(row + run - 1);
        i += run - 1;
    }
}

void OutlineTreeModel::moveNode(OutlineNode *node, OutlineNode *parent, int row) {
    OutlineNode *from = node->parent;
    const int source = node->row;
    const bool moved = beginMoveRows(indexOf(from), source, source, indexOf(parent), row);
    Q_ASSERT(moved);
    Q_UNUSED(moved);
    QList<OutlineNode *> &sourceList = childrenOf(from);
    sourceList.removeAt(source);
    QList<OutlineNode *> &destination = childrenOf(parent);
    const int at = from == parent && row > source ? row - 1 : row;
    destination.insert(at, node);
    node->parent = parent;
    if (from == parent) {
        renumber(destination, std::min(source, at));
    } else {
        renumber(sourceList, source);
        renumber(destination, at);
    }
    endMoveRows();
}

void OutlineTreeModel::removeLeftovers() {
    // The top-most nodes that the update did not find; their subtrees go with them (every node of those
    // that the tree still holds has been moved out by now).
    QHash<OutlineNode *, QList<int>> rowsByParent;
    for (OutlineNode *item : std::as_const(m_nodes)) {
        if (item->seen == m_update || (item->parent && item->parent->seen != m_update))
            continue;
        rowsByParent[item->parent].append(item->row);
    }
    for (auto it = rowsByParent.begin(); it != rowsByParent.end(); ++it) {
        OutlineNode *parent = it.key();
        QList<int> &rows = it.value();
        std::sort(rows.begin(), rows.end(), std::greater<int>());
        QList<OutlineNode *> &list = childrenOf(parent);
        // Contiguous runs, last first, so the rows of earlier runs stay valid.
        for (qsizetype i = 0; i < rows.size();) {
            qsizetype j = i;
            while (j + 1 < rows.size() && rows[j + 1] == rows[j] - 1)
                ++j;
            const int first = rows[j];
            const int last = rows[i];
            beginRemoveRows(indexOf(parent), first, last);
            for (int row = last; row >= first; --row)
                deleteSubtree(list.takeAt(row));
            renumber(list, first);
            endRemoveRows();
            i = j + 1;
        }
    }
}

void OutlineTreeModel::deleteSubtree(OutlineNode *node) {
    QList<OutlineNode *> stack{node};
    while (!stack.isEmpty()) {
        OutlineNode *next = stack.takeLast();
        stack.append(next->children);
        m_nodes.remove(next->entry.id);
        delete next;
    }
}

void OutlineTreeModel::announceAll() {
    const auto announce = [this](const OutlineNode *parent, const QList<OutlineNode *> &children) {
        if (!children.isEmpty())
            emit dataChanged(index(0, 0, indexOf(parent)),
                             index(int(children.size()) - 1, 0, indexOf(parent)));
    };
    announce(nullptr, m_roots);
    forEachNode([&](OutlineNode *item) { announce(item, item->children); });
}

} // namespace kelm
