/*
 * Measures, hit-tests and paints the rows of the organization list. Each call fetches its row from
 * the model and branches on the row's kind. A member row's layout is computed in one place, which
 * both painting and hit-testing use, so the controls drawn are the ones that respond. The hovered
 * part is handed in through setHover() and read while painting, whereas the part with the keyboard
 * is asked of the list widget. Heights in sizeHint() are text heights plus the insets that
 * painting takes off again, so the two must change together.
 */
#include "projects/organization_team_delegate.h"

#include "platform/icons.h"
#include "projects/organization_team_list.h"
#include "projects/organization_team_model.h"
#include "ui/text/elided_label.h"
#include "ui/text/ui_style.h"
#include "ui/widgets/project_group_surface.h"
#include "ui/widgets/team_member_icon.h"
#include "ui/widgets/work_symbols.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QToolTip>

namespace kelm {

namespace {

constexpr int kDashboardPadding = 20;
constexpr int kDashboardIconSize = 17;
constexpr int kDashboardSpacing = 10;
constexpr int kDashboardStatusWidth = 115;
constexpr int kDashboardChevron = 10;
// This width is reserved in every member row, with or without badges, so that names, statuses and
// chevrons line up from row to row.
constexpr int kDashboardBadgeArea = 190;
constexpr int kDashboardBadgeSpacing = 6;
constexpr int kDashboardMenuWidth = 24;

QColor withAlphaOfDashboard(QColor colour, qreal alpha) {
    // Replaces the colour's alpha instead of multiplying it, so a colour that was already
    // translucent loses its old value.
    colour.setAlphaF(float(alpha));
    return colour;
}

QColor unreadColorOfDashboard() {
    return QColor(0x0a, 0x7a, 0xff);
}

QFont nameFontOfDashboard(const QFont &base) {
    QFont font = ui::font(ui::TextStyle::Callout, base);
    font.setWeight(QFont::Medium);
    return font;
}

QFont badgeFontOfDashboard(const QFont &base) {
    QFont font = ui::font(ui::TextStyle::Caption, base);
    font.setWeight(QFont::Medium);
    return font;
}

QFont titleFontOfDashboard(const QFont &base) {
    QFont font = ui::font(ui::TextStyle::Callout, base);
    font.setWeight(QFont::DemiBold);
    return font;
}

QSize badgeSizeOfDashboard(const QString &text, const QFont &base) {
    const QFontMetrics metrics(badgeFontOfDashboard(base));
    // Leaves 7 pixels at each side and 3 above and below the text. It must measure with the font
    // that paintBadgeOfDashboard() draws with, or the text would not fit its badge.
    return QSize(metrics.horizontalAdvance(text) + 14, metrics.height() + 6);
}

void paintBadgeOfDashboard(QPainter *painter, const QRect &rect, const QString &text, const QColor &colour,
                           const QFont &base, bool hovered) {
    QPainterPath path;
    // A radius of half the height rounds the ends into a pill.
    path.addRoundedRect(QRectF(rect), rect.height() / 2.0, rect.height() / 2.0);
    painter->fillPath(path, withAlphaOfDashboard(colour, hovered ? 0.2 : 0.1));
    painter->setFont(badgeFontOfDashboard(base));
    painter->setPen(colour);
    painter->drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text);
}

QString unreadTextOfDashboard(qint64 count) {
    return QString::number(count) + QStringLiteral(" unread");
}

// One text for measuring and painting, so the badge's size cannot drift from what it shows.
const QString &needsInputTextOfDashboard() {
    static const QString text = QStringLiteral("Needs input");
    return text;
}

// Null for an invalid index or a model of another type, such as a proxy. The pointer leads into
// the model's own rows, so use it at once and do not keep it across a model change.
const OrganizationTeamRow *rowOfOfDashboard(const QModelIndex &index) {
    const auto *model = qobject_cast<const OrganizationTeamModel *>(index.model());
    return model && index.isValid() ? &model->row(index.row()) : nullptr;
}

} // namespace

OrganizationTeamDelegate::OrganizationTeamDelegate(QObject *parent)
    : QStyledItemDelegate(parent) {}

// Looks the icon up once per symbol and keeps it, since painting asks for the same few symbols
// again and again.
QIcon OrganizationTeamDelegate::icon(const QString &symbol) const {
    auto it = m_icons.constFind(symbol);
    if (it == m_icons.constEnd())
        it = m_icons.insert(symbol, Icons::icon(symbol));
    return *it;
}

// Lays a member row out from the right: menu, badges, then the main area in what is left. For a
// row of 1000 by 40 at the origin, the line runs from x 20 to 979 and is 27 high, the menu starts
// at 956, the badge area covers 756 to 945, and main covers 20 to 745. Parts that are not shown
// keep an empty rectangle, which paints nothing and contains no point.
OrganizationTeamDelegate::MemberGeometry
OrganizationTeamDelegate::memberGeometry(const QRect &rect, const TeamOverviewMember &member,
                                         const QFont &font) {
    MemberGeometry geometry;
    const QRect line = rect.adjusted(kDashboardPadding, 6, -kDashboardPadding,
                                     -7); // the divider takes the last pixel
    // Computed even when there are no conversations, because the badges are placed from it and
    // must not shift. QRect::right() is the last pixel inside, hence the + 1 here and below.
    const QRect menu(line.right() - kDashboardMenuWidth + 1, line.top(), kDashboardMenuWidth, line.height());
    if (!member.conversations.isEmpty())
        geometry.menu = menu;
    const QRect badges(menu.left() - kDashboardSpacing - kDashboardBadgeArea, line.top(), kDashboardBadgeArea,
                       line.height());
    // The last free pixel for the next badge. With the badge area ending at 945 and an unread
    // badge 60 wide, that badge starts at 886 and the input badge ends at 880; without unread
    // messages the input badge ends at 945 itself.
    int right = badges.right();
    if (member.unreadCount >= 1) {
        const QSize size = badgeSizeOfDashboard(unreadTextOfDashboard(member.unreadCount), font);
        geometry.unreadBadge =
            QRect(right - size.width() + 1, line.top() + (line.height() - size.height()) / 2, size.width(),
                  size.height());
        right = geometry.unreadBadge.left() - kDashboardBadgeSpacing;
    }
    if (member.needsInputCount >= 1) {
        const QSize size = badgeSizeOfDashboard(needsInputTextOfDashboard(), font);
        geometry.inputBadge =
            QRect(right - size.width() + 1, line.top() + (line.height() - size.height()) / 2, size.width(),
                  size.height());
    }
    // Measured from the reserved badge area, not from the badges present. In a very narrow row the
    // width stops at 0, which leaves nothing to click.
    geometry.main = QRect(line.left(), line.top(), qMax(0, badges.left() - kDashboardSpacing - line.left()),
                          line.height());
    return geometry;
}

// The rectangle and font must be the ones the row is painted with, since badge and title widths
// are measured again here.
OrganizationTeamDelegate::Part OrganizationTeamDelegate::partAt(const QRect &rect,
                                                                const OrganizationTeamRow &row,
                                                                const QPoint &point, const QFont &font) {
    if (!rect.contains(point))
        return Part::None;
    switch (row.kind) {
    case OrganizationTeamRow::Kind::Member: {
        const MemberGeometry geometry = memberGeometry(rect, *row.member, font);
        // The badge is tested before main, so one that a large font makes wider than the reserved
        // area still gets its own clicks. The unread badge is not tested, as it is a plain count
        // with no part of its own.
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
        // Only the title's text responds, not the whole header: a title 90 pixels wide in a row
        // 400 wide reacts from x 20 to 109, and a longer one is cut off at the right padding.
        const int width = QFontMetrics(titleFontOfDashboard(font)).horizontalAdvance(row.title);
        const QRect title(rect.left() + kDashboardPadding, rect.top(),
                          qMin(width, rect.width() - 2 * kDashboardPadding), rect.height());
        return title.contains(point) ? Part::ProjectTitle : Part::None;
    }
    case OrganizationTeamRow::Kind::GroupHeader:
        // The whole header folds the group, so any point inside the row counts.
        return Part::GroupHeader;
    case OrganizationTeamRow::Kind::AddChief:
        return rect.adjusted(kDashboardPadding, 0, -kDashboardPadding, 0).contains(point) ? Part::AddChief
                                                                                          : Part::None;
    case OrganizationTeamRow::Kind::Text:
        return Part::None;
    }
    return Part::None;
}

// Also serves as the accessible description of rows and buttons. An empty text means there is no
// tip, as for group headers.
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

// Only stores the state and requests no repaint, so the caller has to update the rows that change.
// The persistent index keeps pointing at the same row when rows are inserted or moved.
void OrganizationTeamDelegate::setHover(const QPersistentModelIndex &index, Part part) {
    m_hoverIndex = index;
    m_hoverPart = part;
}

QSize OrganizationTeamDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const OrganizationTeamRow *row = rowOfOfDashboard(index);
    if (!row)
        return {};
    const int callout = QFontMetrics(ui::font(ui::TextStyle::Callout, option.font)).height();
    switch (row->kind) {
    case OrganizationTeamRow::Kind::SectionHeader:
        // The 20 matches the insets of 10 above and below in paintSectionHeader(). The 24 for text
        // and add rows likewise matches their insets of 12. Width 0 leaves the width to the view.
        return QSize(0, callout + 20);
    case OrganizationTeamRow::Kind::Text:
    case OrganizationTeamRow::Kind::AddChief:
        return QSize(0, callout + 24);
    case OrganizationTeamRow::Kind::GroupHeader:
        return QSize(0, ProjectGroupSurface::headerHeight(option.font));
    case OrganizationTeamRow::Kind::Member:
        // The tallest of icon, name and badge, plus the 6 above and 7 below that memberGeometry()
        // takes off. With a name 17 high and a badge 21 high, the row is 21 + 13 = 34.
        return QSize(0, qMax(kDashboardIconSize,
                             qMax(QFontMetrics(nameFontOfDashboard(option.font)).height(),
                                  badgeSizeOfDashboard(needsInputTextOfDashboard(), option.font).height())) +
                            13);
    }
    return {};
}

void OrganizationTeamDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const {
    const OrganizationTeamRow *row = rowOfOfDashboard(index);
    if (!row)
        return;
    // Only the row under the pointer has a hovered part; the others paint as None.
    const Part hovered = index == m_hoverIndex ? m_hoverPart : Part::None;
    // The view hands the same painter to row after row, so pen, font and hints are put back at the
    // end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QColor text = option.palette.color(QPalette::WindowText);
    const QColor secondary = withAlphaOfDashboard(text, 0.62);
    switch (row->kind) {
    case OrganizationTeamRow::Kind::SectionHeader:
        paintSectionHeader(painter, option, *row, hovered == Part::ProjectTitle);
        break;
    case OrganizationTeamRow::Kind::Text: {
        const QFont font = ui::font(ui::TextStyle::Callout, option.font);
        const QRect area = option.rect.adjusted(kDashboardPadding, 12, -kDashboardPadding, -12);
        painter->setFont(font);
        painter->setPen(secondary);
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          ui::ElidedLabel::elided(row->title, QFontMetrics(font), area.width()));
        break;
    }
    case OrganizationTeamRow::Kind::AddChief: {
        const QFont font = ui::font(ui::TextStyle::Callout, option.font);
        const QRect area = option.rect.adjusted(kDashboardPadding, 12, -kDashboardPadding, -12);
        if (hovered == Part::AddChief)
            painter->fillRect(option.rect, withAlphaOfDashboard(text, 0.045));
        const QColor accent = option.palette.color(QPalette::Link);
        // The icon takes 14 pixels and the text starts at 20, which leaves a gap of 6.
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
        // The ring goes round the control of the row that has the keyboard: the row, or one of its buttons.
        const auto *list = qobject_cast<const OrganizationTeamList *>(option.widget);
        // Empty when the keyboard is on the row itself, when the part is not shown, or when the
        // widget is not our list; the ring then goes round the whole row.
        const QRect part = list && list->keyboardPart() != Part::Main
                               ? list->partRect(index.row(), list->keyboardPart())
                               : QRect();
        // Painted after the row's content, so that no fill covers the ring.
        painter->setPen(QPen(withAlphaOfDashboard(option.palette.color(QPalette::Highlight), 0.8), 1.5));
        painter->setBrush(Qt::NoBrush);
        // The row's ring is drawn a pixel inside, because the row's edges touch its neighbours; a
        // button has room for a ring just outside it.
        if (part.isEmpty())
            painter->drawRect(QRectF(option.rect).adjusted(1, 1, -1, -1));
        else
            painter->drawRoundedRect(QRectF(part).adjusted(-1, -1, 1, 1), 4, 4);
    }
    painter->restore();
}

void OrganizationTeamDelegate::paintSectionHeader(QPainter *painter, const QStyleOptionViewItem &option,
                                                  const OrganizationTeamRow &row, bool hovered) const {
    const QColor text = option.palette.color(QPalette::WindowText);
    painter->fillRect(option.rect, withAlphaOfDashboard(text, 0.035));
    const QRect area = option.rect.adjusted(kDashboardPadding, 10, -kDashboardPadding, -10);
    QFont title = titleFontOfDashboard(option.font);
    title.setUnderline(hovered);
    const QFontMetrics titleMetrics(title);
    // Keeps 120 pixels free for the count and scope after the title: with 360 available, the title
    // is elided at 240.
    const QString elided = ui::ElidedLabel::elided(row.title, titleMetrics, qMax(0, area.width() - 120));
    painter->setFont(title);
    painter->setPen(text);
    painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, elided);
    // Starts after the text as elided, so count and scope sit close to a short title instead of in
    // a fixed column.
    int x = area.left() + titleMetrics.horizontalAdvance(elided) + 8;
    const QFont caption = ui::font(ui::TextStyle::Caption, option.font);
    painter->setFont(caption);
    painter->setPen(withAlphaOfDashboard(text, 0.62));
    // Only a missing count is skipped; a count of zero becomes "0" and is shown. An empty scope is
    // skipped as well, without leaving a gap.
    for (const QString &part : {row.count ? QString::number(*row.count) : QString(), row.scope}) {
        if (part.isEmpty())
            continue;
        // The width stops at 0 once x has passed the right edge in a narrow row.
        painter->drawText(QRect(x, area.top(), qMax(0, area.right() - x), area.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, part);
        x += QFontMetrics(caption).horizontalAdvance(part) + 8;
    }
}

// Splits the main area from its right end: chevron, fixed status column, then the name in the
// rest. With main from x 20 to 745, the chevron starts at 736, the status at 611 and the name at
// 47 with a width of 554.
void OrganizationTeamDelegate::paintMember(QPainter *painter, const QStyleOptionViewItem &option,
                                           const OrganizationTeamRow &row, Part hovered) const {
    // Rows of the Member kind must carry a member; it is read here and in partAt() without a
    // check.
    const TeamOverviewMember &member = *row.member;
    const QColor text = option.palette.color(QPalette::WindowText);
    const MemberGeometry geometry = memberGeometry(option.rect, member, option.font);
    // The highlight leaves out the last pixel, which belongs to the divider.
    if (hovered == Part::Main)
        painter->fillRect(option.rect.adjusted(0, 0, 0, -1), withAlphaOfDashboard(text, 0.045));

    const QRect &main = geometry.main;
    TeamMemberIcon::paint(painter, QRect(main.left(), main.top(), kDashboardIconSize, main.height()),
                          member.emoji, kDashboardIconSize);
    const int chevronLeft = main.right() - kDashboardChevron + 1;
    const int statusLeft = chevronLeft - kDashboardSpacing - kDashboardStatusWidth;
    const int nameLeft = main.left() + kDashboardIconSize + kDashboardSpacing;
    // The name is what gives way in a narrow row: its width shrinks to 0, while icon, status and
    // chevron keep theirs.
    const QRect name(nameLeft, main.top(), qMax(0, statusLeft - kDashboardSpacing - nameLeft), main.height());
    const QFont nameFace = nameFontOfDashboard(option.font);
    painter->setFont(nameFace);
    painter->setPen(text);
    painter->drawText(name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      ui::ElidedLabel::elided(member.name, QFontMetrics(nameFace), name.width()));
    const QFont caption = ui::font(ui::TextStyle::Caption, option.font);
    // An unavailable status replaces the member's own label, so a stale one is not shown as
    // current.
    const QString status =
        row.statusUnavailable ? QStringLiteral("Status unavailable") : member.statusLabel();
    painter->setFont(caption);
    painter->setPen(withAlphaOfDashboard(text, 0.62));
    painter->drawText(QRect(statusLeft, main.top(), kDashboardStatusWidth, main.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      ui::ElidedLabel::elided(status, QFontMetrics(caption), kDashboardStatusWidth));
    WorkSymbols::paint(painter,
                       QRectF(chevronLeft, main.center().y() - kDashboardChevron / 2.0, kDashboardChevron,
                              kDashboardChevron),
                       QStringLiteral("chevron.right"), withAlphaOfDashboard(text, 0.38));

    // memberGeometry() has already decided what is shown, so an empty rectangle is the only test
    // needed here.
    if (!geometry.inputBadge.isEmpty())
        paintBadgeOfDashboard(painter, geometry.inputBadge, needsInputTextOfDashboard(), ui::attentionColor(),
                              option.font, hovered == Part::InputBadge);
    // Never drawn as hovered, because partAt() does not report this badge.
    if (!geometry.unreadBadge.isEmpty())
        paintBadgeOfDashboard(painter, geometry.unreadBadge, unreadTextOfDashboard(member.unreadCount),
                              unreadColorOfDashboard(), option.font, false);
    if (!geometry.menu.isEmpty()) {
        if (hovered == Part::Menu) {
            QPainterPath path;
            path.addRoundedRect(QRectF(geometry.menu), 4, 4);
            painter->fillPath(path, withAlphaOfDashboard(text, 0.09));
        }
        // A square of 16 pixels centred in the menu's area, which is as tall as the whole line.
        const QRect symbol(geometry.menu.center().x() - 8, geometry.menu.center().y() - 8, 16, 16);
        icon(QStringLiteral("bubble.left.and.bubble.right")).paint(painter, symbol);
    }
    painter->setPen(withAlphaOfDashboard(text, 0.1));
    // Drawn on the row's bottom pixel, which memberGeometry() keeps clear. It is indented on the
    // left only and runs to the right edge.
    painter->drawLine(option.rect.left() + kDashboardPadding, option.rect.bottom(), option.rect.right(),
                      option.rect.bottom());
}

// Chooses the tip by the part under the pointer, not by the row, so the tip changes as the pointer
// moves within one row.
bool OrganizationTeamDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                         const QStyleOptionViewItem &option, const QModelIndex &index) {
    const OrganizationTeamRow *row = rowOfOfDashboard(index);
    if (event && view && row && event->type() == QEvent::ToolTip) {
        const QString tip = toolTip(*row, partAt(option.rect, *row, event->pos(), option.font));
        if (tip.isEmpty()) {
            // Moving from a control to an empty spot must take down the tip that is still showing.
            // The event counts as handled, so the default tooltip is not tried.
            QToolTip::hideText();
            return true;
        }
        // Names are shown as written, never as markup.
        QToolTip::showText(event->globalPos(), Qt::convertFromPlainText(tip), view->viewport(), option.rect);
        return true;
    }
    // Other kinds of help, and indexes without a row of ours, get Qt's standard handling.
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace kelm
