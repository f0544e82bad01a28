// Paints the rows of a member's loops and of a collection's intake from their records. Runs and the assign
// menu carry live controls: the owner makes them, the delegate keeps them at the foot of their row and
// leaves room for them.
#pragma once

#include "schedules/maintenance_list_model.h"

#include <QStyledItemDelegate>

#include <functional>

class QPainter;

namespace kelm {

// The "Enabled" / "Paused" capsule, right-aligned at `right` and centred on `centreY`; returns its rectangle.
QRect paintScheduleStatusBadge(QPainter &painter, int right, int centreY, bool enabled, const QFont &caption,
                               const QColor &text);

class LoopRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using ControlsFactory = std::function<QWidget *(const MaintenanceRow &row, QWidget *parent)>;

    LoopRowDelegate(MaintenanceListModel *model, ControlsFactory controls, QObject *parent);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
    void setEditorData(QWidget *, const QModelIndex &) const override {}
    void setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const override {}

    // A row whose controls changed height is measured again.
    void remeasure(const QModelIndex &index) { emit sizeHintChanged(index); }

    static bool hasControls(const MaintenanceRow &row) {
        return row.kind == MaintenanceRow::Kind::Run || row.kind == MaintenanceRow::Kind::Assign;
    }

private:
    int controlsHeight(const QModelIndex &index) const;
    int textHeight(const MaintenanceRow &row, const QStyleOptionViewItem &option) const;

    MaintenanceListModel *m_model;
    ControlsFactory m_controls;
};

} // namespace kelm
