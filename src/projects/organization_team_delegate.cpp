#include "projects/organization_team_delegate.h"

#include "platform/icons.h"
#include "projects/organization_team_model.h"
#include "team/composer/team_member_icon.h"
#include "ui/project_group_surface.h"
#include "ui/ui_style.h"
#include "ui/work_symbols.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QToolTip>

namespace kelm {

namespace organizationteamdelegate {

constexpr int kPadding = 20;
constexpr int kIconSize = 17;
constexpr int kSpacing = 10;
constexpr int kStatusWidth = 115;
constexpr int kChevron = 10;
constexpr int kBadgeArea = 190;
constexpr int kBadgeSpacing = 6;
constexpr int kMenuWidth = 24;

QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(float(alpha));
    return colour;
}

QColor unreadColor() {
    return QColor(0x0a, 0x7a, 0xff);
}

QFont nameFont(const QFont &base) {
    QFont font = ui::font(ui::TextStyle::Callout, base);
    font.setWeight(QFont::Medium);
    return font;
}

QFont badgeFont(const QFont &base) {
    QFont font = ui::font(ui::TextStyle::Caption, base);
    font.setWeight(QFont::Medium);
    return font;
}

QFont titleFont(const QFont &base) {
    QFont font = ui::font(ui::TextStyle::Callout, base);
    font.setWeight(QFont::DemiBold);
    return font;
}

QSize badgeSize(const QString &text, const QFont &base) {
    const QFontMetrics metrics(badgeFont(base));
    return QSize(metrics.horizontalAdvance(text) + 14, metrics.height() + 6);
}

void paintBadge(QPainter *painter, const QRect &rect, const QString &text, const QColor &colour,
                const QFont &base, bool hovered) {
    QPainterPath path;
    path.addRoundedRect(QRectF(rect), rect.height() / 2.0, rect.height() / 2.0);
    painter->fillPath(path, withAlpha(colour, hovered ? 0.2 : 0.1));
    painter->setFont(badgeFont(base));
    painter->setPen(colour);
    painter->drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text);
}

QString unreadText(qint64 count) {
    return QString::number(count) + QStringLiteral(" unread");
}

const QString &needsInputText() {
    static const QString text = QStringLiteral("Needs input");
    return text;
}

const OrganizationTeamRow *rowOf(const QModelIndex &index) {
    const auto *model = qobject_cast<const OrganizationTeamModel *>(index.model());
    return model && index.isValid() ? &model->row(index.row()) : nullptr;
}

} // namespace organizationteamdelegate

using namespace organizationteamdelegate;

OrganizationTeamDelegate::OrganizationTeamDelegate(QObject *parent)
    : QStyledItemDelegate(parent) {}

QIcon OrganizationTeamDelegate::icon(const QString &symbol) const {
    auto it = m_icons.constFind(symbol);
    if (it == m_icons.constEnd())
        it = m_icons.insert(symbol, Icons::icon(symbol));
    return *it;
}

OrganizationTeamDelegate::MemberGeometry
OrganizationTeamDelegate::memberGeometry(const QRect &rect, const TeamOverviewMember &member,
                                         const QFont &font) {
    MemberGeometry geometry;
    const QRect line = rect.adjusted(kPadding, 6, -kPadding, -7); // the divider takes the last pixel
    const QRect menu(line.right() - kMenuWidth + 1, line.top(), kMenuWidth, line.height());
    if (!member.conversations.isEmpty())
        geometry.menu = menu;
    const QRect badges(menu.left() - kSpacing - kBadgeArea, line.top(), kBadgeArea, line.height());
    int right = badges.right();
    if (member.unreadCount >= 1) {
        const QSize size = badgeSize(unreadText(member.unreadCount), font);
        geometry.unreadBadge =
            QRect(right - size.width() + 1, line.top() + (line.height() - size.height()) / 2, size.width(),
                  size.height());
        right = geometry.unreadBadge.left() - kBadgeSpacing;
    }
    if (member.needsInputCount >= 1) {
        const QSize size = badgeSize(needsInputText(), font);
        geometry.inputBadge =
            QRect(right - size.width() + 1, line.top() + (line.height() - size.height()) / 2, size.width(),
                  size.height());
    }
    geometry.main =
        QRect(line.left(), line.top(), qMax(0, badges.left() - kSpacing - line.left()), line.height());
    return geometry;
}

OrganizationTeamDelegate::Part OrganizationTeamDelegate::partAt(const QRect &rect,
                                                                const OrganizationTeamRow &row,
                                                                const QPoint &point, const QFont &font) {
    if (!rect.contains(point))
        return Part::None;
    switch (row.kind) {
    case OrganizationTeamRow::Kind::Member: {
        const MemberGeometry geometry = memberGeometry(rect, *row.member, font);
        if (geometry.inputBadge.contains(point))
            return Part::InputBadge;
        if (geometry.menu.contains(point))
            return Part::Menu;
        if (geometry.main.contains(point))
            return Part::Main;
        return Part::None;
    }
    case OrganizationTeamRow::Kind::SectionHeader: {
        if (!row.projectID)
            return Part::None;
        const int width = QFontMetrics(titleFont(font)).horizontalAdvance(row.title);
        const QRect title(rect.left() + kPadding, rect.top(), qMin(width, rect.width() - 2 * kPadding),
                          rect.height());
        return title.contains(point) ? Part::ProjectTitle : Part::None;
    }
    case OrganizationTeamRow::Kind::GroupHeader:
        return Part::GroupHeader;
    case OrganizationTeamRow::Kind::AddChief:
        return rect.adjusted(kPadding, 0, -kPadding, 0).contains(point) ? Part::AddChief : Part::None;
    case OrganizationTeamRow::Kind::Text:
        return Part::None;
    }
    return Part::None;
}

QString OrganizationTeamDelegate::toolTip(const OrganizationTeamRow &row, Part part) {
    switch (part) {
    case Part::Main:
        return QStringLiteral("Open ") + row.title + QStringLiteral("\u2019s conversation");
    case Part::InputBadge:
        return QStringLiteral("Show pending questions and Work tasks");
    case Part::Menu:
        return QStringLiteral("Conversations needing attention");
    case Part::ProjectTitle:
        return QStringLiteral("Open ") + row.title;
    case Part::AddChief:
        return QStringLiteral("Set up your organization\u2019s Chief of Staff");
    case Part::GroupHeader:
    case Part::None:
        return {};
    }
    return {};
}

void OrganizationTeamDelegate::setHover(const QPersistentModelIndex &index, Part part) {
    m_hoverIndex = index;
    m_hoverPart = part;
}

QSize OrganizationTeamDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const OrganizationTeamRow *row = rowOf(index);
    if (!row)
        return {};
    const int callout = QFontMetrics(ui::font(ui::TextStyle::Callout, option.font)).height();
    switch (row->kind) {
    case OrganizationTeamRow::Kind::SectionHeader:
        return QSize(0, callout + 20);
    case OrganizationTeamRow::Kind::Text:
    case OrganizationTeamRow::Kind::AddChief:
        return QSize(0, callout + 24);
    case OrganizationTeamRow::Kind::GroupHeader:
        return QSize(0, ProjectGroupSurface::headerHeight(option.font));
    case OrganizationTeamRow::Kind::Member:
        return QSize(0, qMax(kIconSize, qMax(QFontMetrics(nameFont(option.font)).height(),
                                             badgeSize(needsInputText(), option.font).height())) +
                            13);
    }
    return {};
}

void OrganizationTeamDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const {
    const OrganizationTeamRow *row = rowOf(index);
    if (!row)
        return;
    const Part hovered = index == m_hoverIndex ? m_hoverPart : Part::None;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QColor text = option.palette.color(QPalette::WindowText);
    const QColor secondary = withAlpha(text, 0.62);
    switch (row->kind) {
    case OrganizationTeamRow::Kind::SectionHeader:
        paintSectionHeader(painter, option, *row, hovered == Part::ProjectTitle);
        break;
    case OrganizationTeamRow::Kind::Text: {
        const QFont font = ui::font(ui::TextStyle::Callout, option.font);
        const QRect area = option.rect.adjusted(kPadding, 12, -kPadding, -12);
        painter->setFont(font);
        painter->setPen(secondary);
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          QFontMetrics(font).elidedText(row->title, Qt::ElideRight, area.width()));
        break;
    }
    case OrganizationTeamRow::Kind::AddChief: {
        const QFont font = ui::font(ui::TextStyle::Callout, option.font);
        const QRect area = option.rect.adjusted(kPadding, 12, -kPadding, -12);
        if (hovered == Part::AddChief)
            painter->fillRect(option.rect, withAlpha(text, 0.045));
        const QColor accent = option.palette.color(QPalette::Link);
        icon(QStringLiteral("plus")).paint(painter, QRect(area.left(), area.top(), 14, area.height()));
        painter->setFont(font);
        painter->setPen(accent);
        painter->drawText(area.adjusted(20, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          row->title);
        break;
    }
    case OrganizationTeamRow::Kind::GroupHeader:
        ProjectGroupSurface::paintHeader(painter, option.rect, option.palette, option.font, row->title,
                                         row->countText, row->collapsed, hovered == Part::GroupHeader);
        break;
    case OrganizationTeamRow::Kind::Member:
        paintMember(painter, option, *row, hovered);
        break;
    }
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(withAlpha(option.palette.color(QPalette::Highlight), 0.8), 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRectF(option.rect).adjusted(1, 1, -1, -1));
    }
    painter->restore();
}

void OrganizationTeamDelegate::paintSectionHeader(QPainter *painter, const QStyleOptionViewItem &option,
                                                  const OrganizationTeamRow &row, bool hovered) const {
    const QColor text = option.palette.color(QPalette::WindowText);
    painter->fillRect(option.rect, withAlpha(text, 0.035));
    const QRect area = option.rect.adjusted(kPadding, 10, -kPadding, -10);
    QFont title = titleFont(option.font);
    title.setUnderline(hovered);
    const QFontMetrics titleMetrics(title);
    const QString elided = titleMetrics.elidedText(row.title, Qt::ElideRight, qMax(0, area.width() - 120));
    painter->setFont(title);
    painter->setPen(text);
    painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, elided);
    int x = area.left() + titleMetrics.horizontalAdvance(elided) + 8;
    const QFont caption = ui::font(ui::TextStyle::Caption, option.font);
    painter->setFont(caption);
    painter->setPen(withAlpha(text, 0.62));
    for (const QString &part : {row.count ? QString::number(*row.count) : QString(), row.scope}) {
        if (part.isEmpty())
            continue;
        painter->drawText(QRect(x, area.top(), qMax(0, area.right() - x), area.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, part);
        x += QFontMetrics(caption).horizontalAdvance(part) + 8;
    }
}

void OrganizationTeamDelegate::paintMember(QPainter *painter, const QStyleOptionViewItem &option,
                                           const OrganizationTeamRow &row, Part hovered) const {
    const TeamOverviewMember &member = *row.member;
    const QColor text = option.palette.color(QPalette::WindowText);
    const MemberGeometry geometry = memberGeometry(option.rect, member, option.font);
    if (hovered == Part::Main)
        painter->fillRect(option.rect.adjusted(0, 0, 0, -1), withAlpha(text, 0.045));

    const QRect &main = geometry.main;
    TeamMemberIcon::paint(painter, QRect(main.left(), main.top(), kIconSize, main.height()), member.emoji,
                          kIconSize);
    const int chevronLeft = main.right() - kChevron + 1;
    const int statusLeft = chevronLeft - kSpacing - kStatusWidth;
    const int nameLeft = main.left() + kIconSize + kSpacing;
    const QRect name(nameLeft, main.top(), qMax(0, statusLeft - kSpacing - nameLeft), main.height());
    const QFont nameFace = nameFont(option.font);
    painter->setFont(nameFace);
    painter->setPen(text);
    painter->drawText(name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      QFontMetrics(nameFace).elidedText(member.name, Qt::ElideRight, name.width()));
    const QFont caption = ui::font(ui::TextStyle::Caption, option.font);
    const QString status =
        row.statusUnavailable ? QStringLiteral("Status unavailable") : member.statusLabel();
    painter->setFont(caption);
    painter->setPen(withAlpha(text, 0.62));
    painter->drawText(QRect(statusLeft, main.top(), kStatusWidth, main.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      QFontMetrics(caption).elidedText(status, Qt::ElideRight, kStatusWidth));
    WorkSymbols::paint(painter, QRectF(chevronLeft, main.center().y() - kChevron / 2.0, kChevron, kChevron),
                       QStringLiteral("chevron.right"), withAlpha(text, 0.38));

    if (!geometry.inputBadge.isEmpty())
        paintBadge(painter, geometry.inputBadge, needsInputText(), ui::attentionColor(), option.font,
                   hovered == Part::InputBadge);
    if (!geometry.unreadBadge.isEmpty())
        paintBadge(painter, geometry.unreadBadge, unreadText(member.unreadCount), unreadColor(), option.font,
                   false);
    if (!geometry.menu.isEmpty()) {
        if (hovered == Part::Menu) {
            QPainterPath path;
            path.addRoundedRect(QRectF(geometry.menu), 4, 4);
            painter->fillPath(path, withAlpha(text, 0.09));
        }
        const QRect symbol(geometry.menu.center().x() - 8, geometry.menu.center().y() - 8, 16, 16);
        icon(QStringLiteral("bubble.left.and.bubble.right")).paint(painter, symbol);
    }
    painter->setPen(withAlpha(text, 0.1));
    painter->drawLine(option.rect.left() + kPadding, option.rect.bottom(), option.rect.right(),
                      option.rect.bottom());
}

bool OrganizationTeamDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                         const QStyleOptionViewItem &option, const QModelIndex &index) {
    const OrganizationTeamRow *row = rowOf(index);
    if (event && view && row && event->type() == QEvent::ToolTip) {
        const QString tip = toolTip(*row, partAt(option.rect, *row, event->pos(), option.font));
        if (tip.isEmpty()) {
            QToolTip::hideText();
            return true;
        }
        // Names are shown as written, never as markup.
        QToolTip::showText(event->globalPos(), Qt::convertFromPlainText(tip), view->viewport(), option.rect);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace kelm
