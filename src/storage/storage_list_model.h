// The storage window's rows as an item model, updated row by row when a new list arrives, and the
// delegate that draws a row and turns clicks on its boxes and button into requests.
#pragma once

#include "model/worktree_storage.h"

#include <QAbstractListModel>
#include <QSet>
#include <QStyledItemDelegate>

namespace kelm {

class StorageListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, SubtitleRole, UsedRole, SizeRole, RecoveryRole, SelectedRole };

    explicit StorageListModel(QObject *parent = nullptr);

    // Inserts, removes and changes rows to match; resets only when the core reordered the list.
    void setRows(QList<StoredWorktree> rows, const WorktreeStorageSnapshot *snapshot,
                 const QSet<QString> &selected);
    const StoredWorktree &worktree(int row) const { return m_rows.at(row); }
    const QList<StoredWorktree> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // The texts of a row.
    static QString subtitle(const StoredWorktree &row, const WorktreeStorageSnapshot *snapshot);
    static QString usedText(const StoredWorktree &row);
    static QString sizeText(const StoredWorktree &row);

private:
    QList<StoredWorktree> m_rows;
    QList<QString> m_subtitles;
    QSet<QString> m_selected;
};

class StorageRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit StorageRowDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // Where a row's controls sit, for painting and for clicks.
    struct Layout {
        QRect select;
        QRect text;
        QRect size;
        QRect keep;
        QRect action;
    };
    static Layout layout(const QRect &rect);

signals:
    void selectToggled(int row, bool on);
    void keepToggled(int row, bool kept);
    void actionClicked(int row);
};

} // namespace kelm
