// The organization dashboard's rows as a list model. A new list is signalled as the removals, moves,
// insertions and changed rows that turn the old one into it, so the list keeps its scroll, hover and
// open popup while the overview is reloaded every few seconds.
#pragma once

#include "projects/organization_team_rows.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>

namespace kelm {

class OrganizationTeamModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        KindRole = Qt::UserRole + 1, // int
        KeyRole,                     // QString
    };

    explicit OrganizationTeamModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const OrganizationTeamRow &row(int index) const { return m_rows.at(index); }
    const QList<OrganizationTeamRow> &rows() const { return m_rows; }
    int indexOfKey(const QString &key) const { return m_index.value(key, -1); }

    // A key that repeats an earlier one gets a suffix of its own.
    void setRows(QList<OrganizationTeamRow> rows);

private:
    QList<OrganizationTeamRow> m_rows;
    QHash<QString, int> m_index;
};

} // namespace kelm
