// The rows of the dates roadmap as a list model. A new set of rows replaces the old one by the smallest
// run of removals and insertions between their common start and end, with a change signal for rows that
// kept their place and identity but not their content, so a refresh touches only what moved.
#pragma once

#include "outline/dates_roadmap_plan.h"

#include <QAbstractListModel>
#include <QList>

namespace kelm {

class DatesRoadmapModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        KindRole = Qt::UserRole + 1, // DatesRoadmapRow::Kind as an int
        KeyRole,
        EntryIDRole,
        ParentTitleRole,
        DetailRole,
        IsTaskRole,
        PendingSuggestionRole,
        InDayGroupRole,
    };

    explicit DatesRoadmapModel(QObject *parent = nullptr);

    void setRows(QList<DatesRoadmapRow> rows);
    const QList<DatesRoadmapRow> &rows() const { return m_rows; }
    // The row of an entry's first appearance, or -1.
    int rowOfEntry(const QString &entryID) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Entry rows drag their entry's id and take drops of one.
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

signals:
    // An entry id was dropped onto the row of `targetEntryID`.
    void entryDropped(const QString &draggedID, const QString &targetEntryID);

private:
    QList<DatesRoadmapRow> m_rows;
};

} // namespace kelm
