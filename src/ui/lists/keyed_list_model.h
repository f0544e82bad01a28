// A flat list model whose rows are replaced by a new list at a time and told to views row by row: rows
// that left are removed, new ones inserted, moved ones moved and changed ones updated in place, so that
// a view keeps its scroll position and selection across a refresh.
#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>

#include <algorithm>

namespace kelm {

template <typename Row> class KeyedListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    const QList<Row> &rows() const { return m_rows; }
    const Row &rowAt(int row) const { return m_rows.at(row); }

    void setRows(QList<Row> next) {
        QSet<QString> kept;
        for (const Row &row : next)
            kept.insert(key(row));
        // Leavers first, in runs, from the end so that the indices ahead stay valid.
        for (qsizetype end = m_rows.size(); end > 0;) {
            if (kept.contains(key(m_rows.at(end - 1)))) {
                --end;
                continue;
            }
            qsizetype start = end - 1;
            while (start > 0 && !kept.contains(key(m_rows.at(start - 1))))
                --start;
            beginRemoveRows(QModelIndex(), int(start), int(end - 1));
            m_rows.remove(start, end - start);
            endRemoveRows();
            end = start;
        }
        for (qsizetype i = 0; i < next.size(); ++i) {
            const QString wanted = key(next.at(i));
            if (i < m_rows.size() && key(m_rows.at(i)) == wanted) {
                if (!same(m_rows.at(i), next.at(i))) {
                    m_rows[i] = next.at(i);
                    emit dataChanged(index(int(i)), index(int(i)));
                }
                continue;
            }
            const auto found = std::find_if(m_rows.cbegin() + std::min(i, m_rows.size()), m_rows.cend(),
                                            [&](const Row &row) { return key(row) == wanted; });
            if (found != m_rows.cend()) {
                const qsizetype from = found - m_rows.cbegin();
                beginMoveRows(QModelIndex(), int(from), int(from), QModelIndex(), int(i));
                m_rows.move(from, i);
                endMoveRows();
                m_rows[i] = next.at(i);
                emit dataChanged(index(int(i)), index(int(i)));
            } else {
                beginInsertRows(QModelIndex(), int(i), int(i));
                m_rows.insert(i, next.at(i));
                endInsertRows();
            }
        }
    }

protected:
    virtual QString key(const Row &row) const = 0;
    virtual bool same(const Row &a, const Row &b) const = 0;

private:
    QList<Row> m_rows;
};

} // namespace kelm
