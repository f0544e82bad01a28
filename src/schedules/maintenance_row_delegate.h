// Paints a row of the Loops screen from its record: nothing is laid out per row beyond what is visible.
#pragma once

#include <QStyledItemDelegate>

namespace kelm {

class MaintenanceListModel;

// A section heading, drawn alike in every list of maintenance rows.
void paintMaintenanceSection(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect,
                             const QString &title);

class MaintenanceRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    MaintenanceRowDelegate(MaintenanceListModel *model, QObject *parent);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

private:
    MaintenanceListModel *m_model;
};

} // namespace kelm
