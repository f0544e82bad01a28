// Draws the rows of the organization dashboard (section headers, texts, group headers, member rows) and
// says which part of a row a point falls on, so the list can act on clicks without a widget per row.
#pragma once

#include "projects/organization_team_rows.h"

#include <QHash>
#include <QIcon>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

namespace kelm {

class OrganizationTeamDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Part { None, Main, InputBadge, Menu, ProjectTitle, GroupHeader, AddChief };

    struct MemberGeometry {
        QRect main;        // icon, name, status and chevron: opens the member
        QRect inputBadge;  // "Needs input", when shown
        QRect unreadBadge; // "<n> unread", when shown
        QRect menu;        // the conversations menu, when the member has conversations
    };

    explicit OrganizationTeamDelegate(QObject *parent = nullptr);

    static MemberGeometry memberGeometry(const QRect &rect, const TeamOverviewMember &member,
                                         const QFont &font);
    static Part partAt(const QRect &rect, const OrganizationTeamRow &row, const QPoint &point,
                       const QFont &font);
    // The help text of that part of the row; empty for none.
    static QString toolTip(const OrganizationTeamRow &row, Part part);

    // The part under the pointer, drawn as hovered.
    void setHover(const QPersistentModelIndex &index, Part part);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    QIcon icon(const QString &symbol) const;
    void paintSectionHeader(QPainter *painter, const QStyleOptionViewItem &option,
                            const OrganizationTeamRow &row, bool hovered) const;
    void paintMember(QPainter *painter, const QStyleOptionViewItem &option, const OrganizationTeamRow &row,
                     Part hovered) const;

    mutable QHash<QString, QIcon> m_icons;
    QPersistentModelIndex m_hoverIndex;
    Part m_hoverPart = Part::None;
};

} // namespace kelm
