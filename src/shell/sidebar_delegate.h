// Draws the rows of the sidebar list: section headers with their shortcut button, rows with a symbol in
// a 20-point frame, 8 points of space, the title and the orange count, the selection, hover, press and
// drop marks. Colours and symbols come from the palette at paint time, so a switch between light and
// dark shows at once.
#pragma once

#include <QHash>
#include <QIcon>
#include <QStyledItemDelegate>

namespace kelm {

class SidebarDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit SidebarDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // Geometry the view's hit tests share, from an item's rectangle.
    static QRect contentRect(const QRect &itemRect, const QModelIndex &index);
    static QRect selectionRect(const QRect &itemRect, const QModelIndex &index);
    // Empty for items without a shortcut menu.
    static QRect shortcutButtonRect(const QRect &itemRect, const QModelIndex &index);

    // Forgets the symbols looked up so far (the icon theme may have changed).
    void clearIcons() { m_icons.clear(); }

    static constexpr int kSectionGap = 10;
    static constexpr int kRowMinimumHeight = 26;

private:
    QIcon icon(const QString &symbol) const;
    void paintHeader(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintLoading(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;

    mutable QHash<QString, QIcon> m_icons;
};

} // namespace kelm
