#include "releases/release_list_model.h"

#include <QHash>
#include <QSet>

namespace kelm {

ReleaseListModel::ReleaseListModel(QObject *parent)
    : QAbstractListModel(parent) {}

QString ReleaseListModel::detailLine(const ReleaseBuild &build) {
    const QString separator = QStringLiteral(" \u00b7 ");
    return build.date + separator + capitalizedValue(build.channel) + separator +
           capitalizedValue(build.status);
}

QList<ReleaseListModel::Row> ReleaseListModel::rowsFor(const ReleaseCatalog &catalog,
                                                       const QList<ReleaseVersionGroup> &groups) {
    QList<Row> rows;
    for (const ReleaseVersionGroup &group : groups) {
        rows.append(Row{QStringLiteral("v:") + group.version, true, group.version, {}, {}});
        for (const qsizetype index : group.builds) {
            const ReleaseBuild &build = catalog.builds().at(index);
            rows.append(
                Row{QStringLiteral("b:") + build.id, false,
                    QStringLiteral("Build ") + build.buildNumber + QStringLiteral(" \u00b7 ") + build.title,
                    detailLine(build), build.id});
        }
    }
    return rows;
}

void ReleaseListModel::show(const ReleaseCatalog &catalog, const QList<ReleaseVersionGroup> &groups) {
    QList<Row> next = rowsFor(catalog, groups);
    QSet<QString> nextKeys;
    for (const Row &row : next)
        nextKeys.insert(row.key);
    // Rows that go, bottom up in runs.
    for (int end = int(m_rows.size()); end > 0;) {
        if (nextKeys.contains(m_rows.at(end - 1).key)) {
            --end;
            continue;
        }
        int start = end - 1;
        while (start > 0 && !nextKeys.contains(m_rows.at(start - 1).key))
            --start;
        beginRemoveRows({}, start, end - 1);
        m_rows.remove(start, end - start);
        endRemoveRows();
        end = start;
    }
    // What stays must keep its order for insertions alone to reach the new list; otherwise start over.
    qsizetype kept = 0;
    for (const Row &row : next) {
        if (kept < m_rows.size() && m_rows.at(kept).key == row.key)
            ++kept;
    }
    if (kept != m_rows.size()) {
        beginResetModel();
        m_rows = std::move(next);
        endResetModel();
        return;
    }
    for (int i = 0; i < next.size(); ++i) {
        if (i < m_rows.size() && m_rows.at(i).key == next.at(i).key) {
            const Row &old = m_rows.at(i);
            if (old.text != next.at(i).text || old.detail != next.at(i).detail) {
                m_rows[i] = next.at(i);
                emit dataChanged(index(i), index(i));
            }
            continue;
        }
        int end = i;
        while (end < next.size() && (i >= m_rows.size() || m_rows.at(i).key != next.at(end).key))
            ++end;
        beginInsertRows({}, i, end - 1);
        for (int j = i; j < end; ++j)
            m_rows.insert(j, next.at(j));
        endInsertRows();
        i = end - 1;
    }
}

int ReleaseListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ReleaseListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.text;
    case IsHeadingRole:
        return row.heading;
    case BuildIDRole:
        return row.buildID;
    case DetailRole:
        return row.detail;
    default:
        return {};
    }
}

Qt::ItemFlags ReleaseListModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (m_rows.at(index.row()).heading)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

int ReleaseListModel::rowOfBuild(const QString &id) const {
    const QString key = QStringLiteral("b:") + id;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).key == key)
            return i;
    }
    return -1;
}

QStringList ReleaseListModel::buildIDs() const {
    QStringList ids;
    for (const Row &row : m_rows) {
        if (!row.heading)
            ids.append(row.buildID);
    }
    return ids;
}

} // namespace kelm
