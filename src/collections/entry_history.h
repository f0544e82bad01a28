// The recent activity of one or more workspace objects, read from the snapshot and following every
// refresh while it is open. The complete history stays in the core.
#pragma once

#include "model/work_summary.h"
#include "ui/lists/keyed_list_model.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

class QLabel;
class QListView;
class QPushButton;

namespace kelm {

class AppModel;

class ActivityListModel final : public KeyedListModel<Activity> {
    Q_OBJECT
public:
    enum Role { ActorRole = Qt::UserRole + 1, KindRole, DateRole, TextRole };

    using KeyedListModel::KeyedListModel;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

protected:
    QString key(const Activity &row) const override { return QString::number(row.id); }
    bool same(const Activity &a, const Activity &b) const override;
};

class HistorySheet : public QDialog {
    Q_OBJECT
public:
    HistorySheet(AppModel &model, QStringList entityIDs, QString title, QWidget *parent = nullptr);

    QLabel *heading() const { return m_heading; }
    QListView *list() const { return m_list; }
    ActivityListModel *rows() const { return m_rows; }
    QPushButton *doneButton() const { return m_done; }

private:
    void reload();

    QPointer<AppModel> m_model;
    QStringList m_entityIDs;
    QLabel *m_heading;
    QListView *m_list;
    ActivityListModel *m_rows;
    QPushButton *m_done;
};

} // namespace kelm
