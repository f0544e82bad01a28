#include "releases/release_list_model.h"

#include "model/text_parts.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace kelm {

ReleaseListModel::ReleaseListModel(QObject *parent)
    : QAbstractListModel(parent) {}

namespace {

// "Build 12 · Beta"; a record saved without a number or a title leaves that part out.
QString releaseRowTitle(const ReleaseBuild &build) {
    return joinedParts(
        {joinedParts({QStringLiteral("Build"), build.buildNumber}, QStringLiteral(" ")), build.title});
}

} // namespace

QString ReleaseListModel::detailLine(const ReleaseBuild &build) {
    return joinedParts({build.date, capitalizedValue(build.channel), capitalizedValue(build.status)});
}

QList<ReleaseListModel::Row> ReleaseListModel::rowsFor(const ReleaseCatalog &catalog,
                                                       const QList<ReleaseVersionGroup> &groups) {
    QList<Row> rows;
    // The core may list one id twice; each further row gets a key of its own so that keys stay unique.
    QHash<QString, int> seen;
    for (const ReleaseVersionGroup &group : groups) {
        rows.append(Row{QStringLiteral("v:") + group.version, true, group.version, {}, {}});
        for (const qsizetype index : group.builds) {
            const ReleaseBuild &build = catalog.builds().at(index);
            QString key = QStringLiteral("b:") + build.id;
            if (const int repeat = seen[build.id]++; repeat > 0)
                key += QLatin1Char('#') + QString::number(repeat);
            rows.append(Row{std::move(key), false, releaseRowTitle(build), detailLine(build), build.id});
        }
    }
    return rows;
}

namespace {

// Which of `places` (each a row's place in the new list, or -1 when it goes) can stay where they are: the
// longest run of rising places, found in n log n. Every other row is removed and inserted again, so a
// change of order never needs a reset.
QList<bool> longestRising(const QList<qsizetype> &places) {
    QList<qsizetype> tails; // tails[k]: index in `places` ending the best rising run of length k + 1
    QList<qsizetype> before(places.size(), -1);
    for (qsizetype i = 0; i < places.size(); ++i) {
        if (places[i] < 0)
            continue;
        const auto at =
            std::lower_bound(tails.cbegin(), tails.cend(), places[i],
                             [&](qsizetype tail, qsizetype place) { return places[tail] < place; });
        const qsizetype length = at - tails.cbegin();
        if (length > 0)
            before[i] = tails[length - 1];
        if (length == tails.size())
            tails.append(i);
        else
            tails[length] = i;
    }
    QList<bool> kept(places.size(), false);
    for (qsizetype i = tails.isEmpty() ? -1 : tails.constLast(); i >= 0; i = before[i])
        kept[i] = true;
    return kept;
}

} // namespace

void ReleaseListModel::show(const ReleaseCatalog &catalog, const QList<ReleaseVersionGroup> &groups) {
    QList<Row> next = rowsFor(catalog, groups);
    QHash<QString, qsizetype> nextPlaces;
    nextPlaces.reserve(next.size());
    for (qsizetype i = 0; i < next.size(); ++i)
        nextPlaces.insert(next.at(i).key, i);
    QList<qsizetype> places(m_rows.size());
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        places[i] = nextPlaces.value(m_rows.at(i).key, -1);
    const QList<bool> kept = longestRising(places);

    // Rows that go or move, bottom up in runs; what is left stands in the new list's order.
    for (int end = int(m_rows.size()); end > 0;) {
        if (kept.at(end - 1)) {
            --end;
            continue;
        }
        int start = end - 1;
        while (start > 0 && !kept.at(start - 1))
            --start;
        beginRemoveRows({}, start, end - 1);
        m_rows.remove(start, end - start);
        endRemoveRows();
        end = start;
    }
    // Then the rows that come, top down in runs, and new text of rows that stayed.
    for (int i = 0; i < next.size();) {
        if (i < m_rows.size() && m_rows.at(i).key == next.at(i).key) {
            const Row &old = m_rows.at(i);
            if (old.text != next.at(i).text || old.detail != next.at(i).detail) {
                m_rows[i] = next.at(i);
                emit dataChanged(index(i), index(i));
            }
            ++i;
            continue;
        }
        int end = i;
        while (end < next.size() && !(i < m_rows.size() && m_rows.at(i).key == next.at(end).key))
            ++end;
        beginInsertRows({}, i, end - 1);
        m_rows.insert(i, end - i, Row{});
        std::move(next.begin() + i, next.begin() + end, m_rows.begin() + i);
        endInsertRows();
        i = end;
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
