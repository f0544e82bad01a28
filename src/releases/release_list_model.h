// The rows of the releases list: a heading for each version, then its builds, as the catalog's filter
// and grouping give them. Changes of the filter insert and remove rows rather than resetting the list.
#pragma once

#include "model/release_catalog.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

namespace kelm {

class ReleaseListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IsHeadingRole = Qt::UserRole + 1,
        BuildIDRole,
        DetailRole, // "2025-03-14 · Testing · Draft"
    };

    explicit ReleaseListModel(QObject *parent = nullptr);

    // Shows these groups of `catalog`'s builds; the catalog must outlive the next call.
    void show(const ReleaseCatalog &catalog, const QList<ReleaseVersionGroup> &groups);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    int rowOfBuild(const QString &id) const;
    // The build ids shown, in row order.
    QStringList buildIDs() const;

    static QString detailLine(const ReleaseBuild &build);

private:
    struct Row {
        QString key; // "v:" + version or "b:" + id
        bool heading = false;
        QString text;
        QString detail;
        QString buildID;
    };
    static QList<Row> rowsFor(const ReleaseCatalog &catalog, const QList<ReleaseVersionGroup> &groups);

    QList<Row> m_rows;
};

} // namespace kelm
