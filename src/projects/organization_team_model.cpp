/*
 * Answers the view from a flat list of rows and merges each new list into the one it holds,
 * matching rows by key. setRows works in a fixed order: make the new keys unique, drop the rows
 * that left, reorder those that stay, insert the new ones, then report changed content. Each step
 * builds on the state the one before left in m_rows, and the staying rows keep their old content
 * until the last step.
 */
#include "projects/organization_team_model.h"

#include <algorithm>
#include <numeric>

namespace kelm {

OrganizationTeamModel::OrganizationTeamModel(QObject *parent)
    : QAbstractListModel(parent) {}

int OrganizationTeamModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant OrganizationTeamModel::data(const QModelIndex &index, int role) const {
    // Turns away invalid or out-of-range indexes and those of another model, so that at() below
    // stays within the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const OrganizationTeamRow &row = m_rows.at(index.row());
    switch (role) {
    case KindRole:
        return int(row.kind);
    case KeyRole:
        return row.key;
    case Qt::DisplayRole:
        return row.title;
    case Qt::AccessibleTextRole:
        if (row.member)
            return organizationteam::accessibilitySummary(*row.member, row.statusUnavailable);
        // A count of 0 is still read out, as in "Design, 0"; only a row without a count gives its
        // title alone.
        if (row.count)
            return row.title + QStringLiteral(", ") + QString::number(*row.count);
        return row.title;
    default:
        return {};
    }
}

void OrganizationTeamModel::setRows(QList<OrganizationTeamRow> rows) {
    QHash<QString, int> index;
    index.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        OrganizationTeamRow &row = rows[i];
        // Rows are matched by key alone, so two may not share one. Of three rows keyed "a", the
        // second becomes "a#2" and the third "a#3".
        if (index.contains(row.key)) {
            for (int suffix = 2;; ++suffix) {
                const QString key = row.key + u'#' + QString::number(suffix);
                if (!index.contains(key)) {
                    row.key = key;
                    break;
                }
            }
        }
        index.insert(row.key, i);
    }

    // Rows that went away, last first so that earlier rows keep their numbers.
    for (int end = int(m_rows.size()) - 1; end >= 0;) {
        if (index.contains(m_rows.at(end).key)) {
            --end;
            continue;
        }
        int start = end;
        while (start > 0 && !index.contains(m_rows.at(start - 1).key))
            --start;
        beginRemoveRows(QModelIndex(), start, end);
        m_rows.remove(start, end - start + 1);
        endRemoveRows();
        end = start - 1;
    }

    // The rows that stay, in their new order when it differs.
    std::vector<int> target(std::size_t(m_rows.size()));
    // Each row left has its key in index after the removals, so value() never falls back to its
    // default here.
    for (int i = 0; i < m_rows.size(); ++i)
        target[std::size_t(i)] = index.value(m_rows.at(i).key);
    if (!std::is_sorted(target.begin(), target.end())) {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // order[i] is the old row that goes to place i, and position is its inverse. Targets {5,
        // 0, 3} give order {1, 2, 0} and position {2, 0, 1}; the gaps belong to rows not inserted
        // yet.
        std::vector<int> order(target.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(),
                  [&](int a, int b) { return target[std::size_t(a)] < target[std::size_t(b)]; });
        std::vector<int> position(order.size());
        QList<OrganizationTeamRow> sorted;
        sorted.reserve(m_rows.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            position[std::size_t(order[i])] = int(i);
            sorted.append(m_rows.at(order[i]));
        }
        // Taken after layoutAboutToBeChanged, since listeners may create persistent indexes while
        // handling it.
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex &old : before)
            after.append(this->index(position[std::size_t(old.row())]));
        m_rows = std::move(sorted);
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    // New rows, in runs between the staying ones; then the staying rows whose content changed.
    QHash<QString, int> old;
    old.reserve(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i)
        old.insert(m_rows.at(i).key, i);
    int at = 0;
    for (int i = 0; i < rows.size();) {
        if (old.contains(rows.at(i).key)) {
            ++at;
            ++i;
            continue;
        }
        int end = i;
        while (end < rows.size() && !old.contains(rows.at(end).key))
            ++end;
        // The last row is inclusive: with A and C staying and two new rows between them, this
        // announces 1 to 2.
        beginInsertRows(QModelIndex(), at, at + (end - i) - 1);
        for (int j = i; j < end; ++j)
            m_rows.insert(at + (j - i), rows.at(j));
        endInsertRows();
        at += end - i;
        i = end;
    }
    m_index = std::move(index);
    // Both lists now have the same keys in the same order, so equal row numbers mean the same row.
    // Neighbouring changed rows share one dataChanged; rows just inserted compare equal and are
    // passed over.
    for (int i = 0; i < rows.size();) {
        if (m_rows.at(i) == rows.at(i)) {
            ++i;
            continue;
        }
        int end = i;
        while (end < rows.size() && !(m_rows.at(end) == rows.at(end))) {
            m_rows[end] = rows.at(end);
            ++end;
        }
        emit dataChanged(this->index(i), this->index(end - 1));
        i = end;
    }
}

} // namespace kelm
