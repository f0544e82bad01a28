/*
 * Holds the roadmap's rows for a Qt list view and turns the drop of one entry on another into a
 * signal. setRows is the one way the rows change: it compares the new list with the held one by
 * key and reports removals, insertions and content changes in that order. Reading goes through
 * data and flags, which pick their answer by the row's kind. A drag leaves through mimeData as an
 * entry id and returns through canDropMimeData and dropMimeData, which emits entryDropped and
 * leaves the rows alone.
 */
#include "collections/dates_roadmap_model.h"

#include "model/timestamps.h"
#include "platform/pasteboard_types.h"

#include <QMimeData>

namespace kelm {

DatesRoadmapModel::DatesRoadmapModel(QObject *parent)
    : QAbstractListModel(parent) {}

// Only one middle block is replaced. Keys A B C D against A X D give prefix 1 and suffix 1, so
// rows 1 to 2 are removed and X is inserted at 1. A row that merely moves within that block is
// removed and inserted again, so views lose its selection.
void DatesRoadmapModel::setRows(QList<DatesRoadmapRow> rows) {
    const qsizetype oldCount = m_rows.size();
    const qsizetype newCount = rows.size();
    qsizetype prefix = 0;
    while (prefix < oldCount && prefix < newCount && m_rows[prefix].key == rows[prefix].key)
        ++prefix;
    // The prefix is taken off both limits so that no row counts at both ends. Going from A to A A,
    // the prefix is 1 and the suffix must stay 0, which leaves one insertion at row 1.
    qsizetype suffix = 0;
    while (suffix < oldCount - prefix && suffix < newCount - prefix &&
           m_rows[oldCount - 1 - suffix].key == rows[newCount - 1 - suffix].key)
        ++suffix;

    // Rows that stay, by old index, whose content changed.
    QList<qsizetype> changed;
    // Contents are compared before anything is removed or moved out of the new list, while both
    // index sets still hold.
    for (qsizetype i = 0; i < prefix; ++i) {
        if (!(m_rows[i] == rows[i]))
            changed.append(i);
    }
    for (qsizetype i = 0; i < suffix; ++i) {
        if (!(m_rows[oldCount - 1 - i] == rows[newCount - 1 - i]))
            changed.append(oldCount - 1 - i);
    }

    const qsizetype removed = oldCount - prefix - suffix;
    const qsizetype inserted = newCount - prefix - suffix;
    if (removed > 0) {
        // Qt takes the last row inclusively, hence the -1; an empty range must not be announced at
        // all.
        beginRemoveRows({}, int(prefix), int(prefix + removed - 1));
        m_rows.remove(prefix, removed);
        endRemoveRows();
    }
    if (inserted > 0) {
        beginInsertRows({}, int(prefix), int(prefix + inserted - 1));
        // Placeholders are filled before endInsertRows, because views may read the new rows as
        // soon as it runs.
        m_rows.insert(prefix, inserted, DatesRoadmapRow{});
        for (qsizetype i = 0; i < inserted; ++i)
            m_rows[prefix + i] = std::move(rows[prefix + i]);
        endInsertRows();
    }
    // The kept rows, now at their new places.
    for (const qsizetype old : std::as_const(changed)) {
        // Prefix rows keep their index and suffix rows shift by the change in length: with 4 old
        // and 3 new rows, old row 3 is now 3 - 4 + 3 = 2.
        const qsizetype now = old < prefix ? old : old - oldCount + newCount;
        m_rows[now] = std::move(rows[now]);
        const QModelIndex at = index(int(now));
        emit dataChanged(at, at);
    }
}

int DatesRoadmapModel::rowOfEntry(const QString &entryID) const {
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].kind == DatesRoadmapRow::Kind::Entry && m_rows[i].entryID == entryID)
            return int(i);
    }
    return -1;
}

int DatesRoadmapModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DatesRoadmapModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const DatesRoadmapRow &row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        if (row.kind == DatesRoadmapRow::Kind::Entry)
            return row.title;
        // Labelled only when shown, so a long forecast costs nothing for the days out of sight.
        return row.kind == DatesRoadmapRow::Kind::Day ? dateLabel(row.text) : row.text;
    case Qt::ToolTipRole:
        return row.kind == DatesRoadmapRow::Kind::Entry ? QVariant(QStringLiteral("Open details"))
                                                        : QVariant();
    case KindRole:
        return int(row.kind);
    case KeyRole:
        return row.key.toString();
    case EntryIDRole:
        return row.entryID;
    case ParentTitleRole:
        return row.parentTitle;
    case DetailRole:
        return row.detail;
    case IsTaskRole:
        return row.isTask;
    case PendingSuggestionRole:
        return row.pendingSuggestion;
    case InDayGroupRole:
        return row.inDayGroup;
    default:
        return {};
    }
}

Qt::ItemFlags DatesRoadmapModel::flags(const QModelIndex &index) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return Qt::NoItemFlags;
    if (m_rows[index.row()].kind != DatesRoadmapRow::Kind::Entry)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

QStringList DatesRoadmapModel::mimeTypes() const {
    return {QString(entryPasteboardType)};
}

QMimeData *DatesRoadmapModel::mimeData(const QModelIndexList &indexes) const {
    // The first entry row found supplies the id and any others are ignored. Without one the result
    // is null and the view starts no drag; otherwise the caller owns the returned object.
    for (const QModelIndex &index : indexes) {
        if (index.isValid() && index.row() < m_rows.size() &&
            m_rows[index.row()].kind == DatesRoadmapRow::Kind::Entry) {
            auto *mime = new QMimeData;
            mime->setData(entryPasteboardType, m_rows[index.row()].entryID.toUtf8());
            return mime;
        }
    }
    return nullptr;
}

Qt::DropActions DatesRoadmapModel::supportedDropActions() const {
    return Qt::MoveAction | Qt::CopyAction;
}

Qt::DropActions DatesRoadmapModel::supportedDragActions() const {
    return Qt::MoveAction;
}

// Qt reports a drop on an item as row -1 with that item as the parent, and a drop between items as
// a row of 0 or more.
bool DatesRoadmapModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int row, int,
                                        const QModelIndex &parent) const {
    // Only onto a row, never between rows.
    return data && data->hasFormat(entryPasteboardType) && row == -1 && parent.isValid() &&
           parent.row() < m_rows.size() && m_rows[parent.row()].kind == DatesRoadmapRow::Kind::Entry;
}

bool DatesRoadmapModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                     const QModelIndex &parent) {
    // Besides refusing foreign data, this check guarantees that the parent is an entry row in
    // range, which the lookup below relies on.
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    const QString dragged = QString::fromUtf8(data->data(entryPasteboardType));
    if (!dragged.isEmpty())
        emit entryDropped(dragged, m_rows[parent.row()].entryID);
    // The outline queue carries the move out; the view itself removes nothing.
    return false;
}

} // namespace kelm
