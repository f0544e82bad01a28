// Draws the releases list: version headings over a divider, and two-line build rows.
#pragma once

#include <QStyledItemDelegate>

namespace kelm {

class ReleaseListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace kelm
