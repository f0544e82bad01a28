/*
 * Holds the rows as shared pointers beside a hash from key to position, and answers the views'
 * roles from them. setRows() matches old and new rows by key, then signals removals, reordering
 * and insertions in that order, each step leaving m_rows consistent for views that read it
 * meanwhile. Too many separate ranges lead to one reset instead. The hash is replaced last, so
 * indexOfKey() describes the new rows only once the piecewise signals before it are done.
 */
#include "work/work_list_model.h"

#include "model/text_parts.h"
#include "ui/widgets/project_group_surface.h"

#include <QHash>

#include <limits>
#include <numeric>

namespace kelm {

namespace {

// Beyond this many separate ranges a reset costs the views less than the signals.
constexpr int kMaxRanges = 200;
// Marks an old row whose key is not among the new ones.
constexpr std::size_t kGone = std::numeric_limits<std::size_t>::max();

} // namespace

// A queued session takes precedence over a run, and a row with neither, such as a header, gives
// default content. For board runs without project names the collection's name replaces the context
// line.
WorkEntryContent WorkListRow::content() const {
    if (queued)
        return WorkEntryContent(*queued);
    if (!run)
        return {};
    WorkEntryContent content(*run, showContext);
    if (collectionContext)
        content.context = run->collectionName;
    return content;
}

QString WorkListRow::taskCountText(qsizetype count) {
    return countText(count, QStringLiteral("task"), QStringLiteral("tasks"));
}

QString WorkListRow::attentionText(qsizetype count) {
    return countText(count, QStringLiteral("needs attention"), QStringLiteral("need attention"));
}

WorkListModel::WorkListModel(QObject *parent)
    : QAbstractListModel(parent) {}

// A flat list: a valid parent is a row, and rows have no children.
int WorkListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant WorkListModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const WorkListRow &row = this->row(index.row());
    switch (role) {
    case KindRole:
        return int(row.kind);
    case KeyRole:
        return row.key;
    case RowRole:
        return QVariant::fromValue(row);
    case FlagsRole:
        return (row.compact ? compactFlag : 0) | (row.board ? boardFlag : 0);
    case Qt::DisplayRole:
        if (row.run)
            return row.run->run.title;
        if (row.queued)
            return row.queued->title;
        return row.title;
    case Qt::AccessibleTextRole:
        if (row.run || row.queued)
            return row.content().accessibilitySummary();
        if (row.kind == WorkListRow::Kind::GroupHeader)
            return ProjectGroupSurface::accessibilityLabel(row.title, row.collapsed);
        return row.title;
    case Qt::AccessibleDescriptionRole:
        if (row.run || row.queued) {
            return row.content().sessionURL ? QStringLiteral("Open agent conversation")
                                            : QStringLiteral("Open task details");
        }
        return {};
    default:
        return {};
    }
}

// Undoes the offset of one in the stored positions; an unknown key gives -1.
int WorkListModel::indexOfKey(const QString &key) const {
    const auto found = m_index.constFind(key);
    return found == m_index.cend() ? -1 : int(*found) - 1;
}

bool WorkListModel::setRows(QList<WorkListRow> list) {
    // The new rows by key, stored one up so that a fresh slot reads 0. A run or session listed twice by the
    // core still needs an identity of its own.
    std::vector<RowPointer> rows;
    rows.reserve(std::size_t(list.size()));
    QHash<QString, std::size_t> newIndex;
    newIndex.reserve(list.size());
    for (WorkListRow &row : list) {
        std::size_t &slot = newIndex[row.key];
        if (slot == 0) {
            slot = rows.size() + 1;
        } else {
            // Three rows keyed "r:7" become "r:7", "r:7#2" and "r:7#3", in list order, the loop
            // skipping suffixes already taken. Inserting into the hash may move its entries, so
            // slot must not be used after this point.
            for (int suffix = 2;; ++suffix) {
                QString key = row.key + u'#' + QString::number(suffix);
                std::size_t &other = newIndex[key];
                if (other == 0) {
                    other = rows.size() + 1;
                    row.key = std::move(key);
                    break;
                }
            }
        }
        rows.push_back(std::make_shared<const WorkListRow>(std::move(row)));
    }
    list.clear();

    // Where each old row goes, and which new rows are new.
    std::vector<std::size_t> target(m_rows.size(), kGone);
    std::vector<char> fresh(rows.size(), 1);
    int ranges = 0;
    bool inRange = false;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const auto found = newIndex.constFind(m_rows[i]->key);
        if (found != newIndex.cend()) {
            target[i] = *found - 1;
            fresh[target[i]] = 0;
        }
        const bool removed = target[i] == kGone;
        // Counts a range where it starts: kept, gone, gone, kept, gone makes two. Moved rows add
        // nothing to the count.
        ranges += removed && !inRange;
        inRange = removed;
    }
    inRange = false;
    for (const char inserted : fresh) {
        ranges += inserted && !inRange;
        inRange = inserted;
    }
    // A scattered change is cheaper as a reset.
    if (ranges > kMaxRanges) {
        beginResetModel();
        m_rows = std::move(rows);
        // Both members are in place before endResetModel(), during which views already read the
        // new rows.
        m_index = std::move(newIndex);
        endResetModel();
        return true;
    }

    // Removals, last first so that earlier rows keep their numbers.
    for (qsizetype end = qsizetype(m_rows.size()) - 1; end >= 0;) {
        if (target[std::size_t(end)] != kGone) {
            --end;
            continue;
        }
        qsizetype start = end;
        while (start > 0 && target[std::size_t(start - 1)] == kGone)
            --start;
        beginRemoveRows(QModelIndex(), int(start), int(end));
        // target is cut along with m_rows so that the two still match index for index; afterwards
        // it holds no kGone.
        m_rows.erase(m_rows.begin() + start, m_rows.begin() + end + 1);
        target.erase(target.begin() + start, target.begin() + end + 1);
        endRemoveRows();
        end = start - 1;
    }

    // The rows that stay, in the new order when it differs.
    if (!std::is_sorted(target.begin(), target.end())) {
        // Must come before the persistent indexes are read, since views may store their state in
        // such indexes on this signal.
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::vector<std::size_t> order(m_rows.size());
        std::iota(order.begin(), order.end(), std::size_t(0));
        // order lists the old row for each new place, and position is its inverse. For targets 4,
        // 0, 2 the order is 1, 2, 0 and the positions are 2, 0, 1: old row 0 goes last.
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return target[a] < target[b]; });
        std::vector<int> position(m_rows.size());
        std::vector<RowPointer> sorted;
        sorted.reserve(m_rows.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            position[order[i]] = int(i);
            sorted.push_back(m_rows[order[i]]);
        }
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        after.reserve(before.size());
        // Selections, the current index and scroll anchors held as persistent indexes follow their
        // rows. The number of rows is the same before and after, so these indexes are valid
        // although m_rows is not yet swapped.
        for (const QModelIndex &index : before)
            after.append(this->index(position[std::size_t(index.row())]));
        m_rows = std::move(sorted);
        std::sort(target.begin(), target.end());
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    // Insertions: what stays is now in order, so the new rows go in runs between the staying ones.
    std::size_t at = 0;
    // Here i walks the new rows and at the model's. From A, C to A, B, C, D, it inserts B at 1 and
    // D at 3. Rows that stay still carry their old content until the swap below.
    for (std::size_t i = 0; i < rows.size();) {
        if (!fresh[i]) {
            ++at;
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < rows.size() && fresh[end])
            ++end;
        beginInsertRows(QModelIndex(), int(at), int(at + (end - i) - 1));
        m_rows.insert(m_rows.begin() + qsizetype(at), rows.begin() + qsizetype(i),
                      rows.begin() + qsizetype(end));
        endInsertRows();
        at += end - i;
        i = end;
    }

    // Every row's content may have moved on (states follow the clock).
    m_rows = std::move(rows);
    m_index = std::move(newIndex);
    // Naming no roles tells views that every role may have changed. An empty model has no last row
    // to name, so it sends nothing.
    if (!m_rows.empty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1));
    return false;
}

} // namespace kelm
