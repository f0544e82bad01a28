// The storage window's rows as an item model, updated row by row when a new list arrives, and the
// delegate that draws a row and turns clicks on its boxes and button into requests.
#pragma once

#include "model/worktree_storage.h"

#include <QAbstractListModel>
#include <QSet>
#include <QStyledItemDelegate>

#include <memory>

namespace kelm {

class StorageListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, SubtitleRole, UsedRole, SizeRole, RecoveryRole, SelectedRole };

    explicit StorageListModel(QObject *parent = nullptr);

    // Shows the worktrees of `snapshot` at `listed`, kept in the snapshot rather than copied. Inserts,
    // removes and changes rows to match; resets only for a first list or when the core reordered the list.
    void setRows(std::shared_ptr<const WorktreeStorageSnapshot> snapshot, QList<qsizetype> listed,
                 const QSet<QString> &selected);
    const StoredWorktree &worktree(int row) const { return *m_rows.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // The texts of a row.
    static QString subtitle(const StoredWorktree &row, const WorktreeStorageSnapshot *snapshot);
    static QString usedText(const StoredWorktree &row);
    static QString sizeText(const StoredWorktree &row);

    // A row's controls, which are drawn rather than widgets: what each is called for the keyboard, the
    // menu and assistive technology, and whether it can be used now.
    static QString selectName(const StoredWorktree &row);
    static bool canSelect(const StoredWorktree &row) { return row.canClean; }
    static bool canKeep(const StoredWorktree &row) { return !row.removed && !row.busy; }
    static QString actionTitle(const StoredWorktree &row);
    static QString actionName(const StoredWorktree &row);
    static QString actionHelp(const StoredWorktree &row);
    static bool canAct(const StoredWorktree &row) { return row.restorable ? !row.busy : row.canClean; }

private:
    // Each row's own texts, compared when a new list arrives.
    static bool sameRow(const StoredWorktree &old, const WorktreeStorageSnapshot &oldSnapshot,
                        const StoredWorktree &row, const WorktreeStorageSnapshot &snapshot);
    void resetRows(std::shared_ptr<const WorktreeStorageSnapshot> snapshot, const QList<qsizetype> &listed,
                   const QSet<QString> &selected);
    void changeRows(const WorktreeStorageSnapshot *previous, const QList<qsizetype> &listed,
                    const QSet<QString> &selected);

    std::shared_ptr<const WorktreeStorageSnapshot> m_snapshot;
    QList<const StoredWorktree *> m_rows; // into m_snapshot's worktrees
    // Made when a row is first drawn, not for every row of a list; null until then.
    mutable QList<QString> m_subtitles;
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
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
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
