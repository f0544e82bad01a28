// Trashed collections and entries of the selected project, each with "Restore". Reads everything from
// the snapshot as it is drawn; one restore at a time from this sheet.
#pragma once

#include "model/project.h"
#include "ui/lists/keyed_list_model.h"

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <optional>

class QListView;
class QPushButton;
class QStackedWidget;

namespace kelm {

class AppModel;

struct TrashRow {
    enum class Kind { Heading, Collection, Caption, Entry };
    Kind kind = Kind::Entry;
    QString id;
    QString title;
    QString detail; // when an entry was trashed
    qint64 revision = 0;
    std::optional<Entry> entry;
};

class TrashListModel final : public KeyedListModel<TrashRow> {
    Q_OBJECT
public:
    enum Role { KindRole = Qt::UserRole + 1, DetailRole, IDRole };

    using KeyedListModel::KeyedListModel;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The rows for a snapshot's trashed collections and the roots of its trashed entries.
    static QList<TrashRow> rowsOf(const QList<Collection> &trashedCollections, const QList<Entry> &entries);

    bool restoring() const { return m_restoring; }
    void setRestoring(bool on);

protected:
    QString key(const TrashRow &row) const override;
    bool same(const TrashRow &a, const TrashRow &b) const override;

private:
    bool m_restoring = false;
};

class TrashSheet : public QDialog {
    Q_OBJECT
public:
    TrashSheet(AppModel &model, QWidget *parent = nullptr);

    TrashListModel *rows() const { return m_rows; }
    QListView *list() const { return m_list; }
    bool showsEmptyState() const;
    QPushButton *doneButton() const { return m_done; }
    // Where the row's "Restore" button is drawn, in the list's viewport; empty for rows without one.
    QRect restoreButtonRect(int row) const;
    // The row's "Restore" button; none for rows without one.
    QPushButton *restoreButton(int row) const;
    // What is said once the row is back: "“Title” restored".
    static QString restoredText(const TrashRow &row);

    // Restores the collection or entry of the row, unless a restore from this sheet is still running.
    void restore(int row);

private:
    void reload();
    void placeRestoreButtons();
    QCoro::Task<void> runRestore(TrashRow row);

    QPointer<AppModel> m_model;
    TrashListModel *m_rows;
    QStackedWidget *m_body;
    QListView *m_list;
    QPushButton *m_done;
};

} // namespace kelm
