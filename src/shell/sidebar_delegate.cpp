/*
 * Measures and draws the items of the sidebar list, choosing by the kind each index reports.
 * sizeHint() adds the gap above a section's first item to the item's height, and contentRect()
 * takes the same gap off again, so the other rectangles and the drawing start below it. Hover,
 * press and drop marks are not kept here: they are asked of the SidebarListView at each paint, and
 * in another kind of view there are simply none. Symbols are looked up once and kept until
 * clearIcons().
 */
#include "shell/sidebar_delegate.h"

#include "platform/icons.h"
#include "shell/sidebar_items.h"
#include "shell/sidebar_list_view.h"
#include "shell/sidebar_model.h"
#include "team/conversation/team_sidebar.h"
#include "ui/text/elided_label.h"
#include "ui/text/ui_style.h"
#include "ui/widgets/team_member_icon.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QtMath>

namespace kelm {

namespace {

constexpr int kListInset = 4;    // between the list's edge and a row's rounded selection
constexpr int kRowInset = 10;    // between the selection's edge and the symbol's frame
constexpr int kSymbolFrame = 20; // the frame a row's symbol is centred in
constexpr int kSymbolSize = 16;
constexpr int kSpacing = 8;         // between the symbol's frame and the title
constexpr int kHeaderIndent = 16;   // the header title's distance from the list's edge
constexpr int kShortcutButton = 22; // the header's shortcut button
constexpr int kShortcutSymbol = 14;

// An index without this role reads as 0, and so as the kind with that value.
SidebarItem::Kind kindOf(const QModelIndex &index) {
    return SidebarItem::Kind(index.data(SidebarModel::KindRole).toInt());
}

// Used both to measure the header in sizeHint() and to draw it, so a change here keeps height and
// text in step.
QFont headerFont(const QFont &base) {
    QFont font = ui::font(ui::TextStyle::Caption, base);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont countFont(const QFont &base) {
    QFont font = ui::font(ui::TextStyle::Caption, base);
    font.setBold(true);
    return font;
}

// Takes the colour by value, so the palette's own colour stays as it was. The alpha replaces the
// one the colour had; the two are not multiplied.
QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(float(alpha));
    return colour;
}

// Filling a path draws no outline and leaves the painter's pen and brush alone, so callers need
// not reset them first.
void fillRounded(QPainter *painter, const QRectF &rect, qreal radius, const QColor &colour) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter->fillPath(path, colour);
}

QColor secondaryText(const QStyleOptionViewItem &option) {
    return withAlpha(option.palette.color(QPalette::WindowText), 0.62);
}

} // namespace

SidebarDelegate::SidebarDelegate(QObject *parent)
    : QStyledItemDelegate(parent) {}

QIcon SidebarDelegate::icon(const QString &symbol) const {
    auto it = m_icons.constFind(symbol);
    // Whatever the lookup returns is kept, an empty icon included, so a symbol is not looked up
    // again before clearIcons(). The hash is mutable because painting is const.
    if (it == m_icons.constEnd())
        it = m_icons.insert(symbol, Icons::icon(symbol));
    return *it;
}

// For an item that starts a section, at y 100 and 36 high, the content begins at y 110 and is 26
// high; for other items it is the whole rectangle.
QRect SidebarDelegate::contentRect(const QRect &itemRect, const QModelIndex &index) {
    const bool gap = index.data(SidebarModel::SectionStartRole).toBool();
    return itemRect.adjusted(0, gap ? kSectionGap : 0, 0, 0);
}

// Leaves 8 points free at the left and right and 1 above and below. In a list 240 wide the
// selection runs from x 8 to 231, and a 26-point row gets one 24 high.
QRect SidebarDelegate::selectionRect(const QRect &itemRect, const QModelIndex &index) {
    return contentRect(itemRect, index).adjusted(kListInset + 4, 1, -(kListInset + 4), -1);
}

QRect SidebarDelegate::shortcutButtonRect(const QRect &itemRect, const QModelIndex &index) {
    if (!index.data(SidebarModel::ShortcutMenuRole).toBool())
        return {};
    const QRect content = contentRect(itemRect, index);
    // QRect::right() is the last pixel inside, hence the + 1. With content from x 0 to 239 the
    // button starts at 239 - 4 - 8 - 22 + 1 = 206 and ends at 227, which leaves 12 points to the
    // list's edge.
    return QRect(content.right() - kListInset - 8 - kShortcutButton + 1,
                 content.top() + (content.height() - kShortcutButton) / 2, kShortcutButton, kShortcutButton);
}

QSize SidebarDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const int gap = index.data(SidebarModel::SectionStartRole).toBool() ? kSectionGap : 0;
    int height = 0;
    switch (kindOf(index)) {
    case SidebarItem::Kind::Header:
        height = QFontMetrics(headerFont(option.font)).height() + 8;
        // The button needs 22 points and one more above and below, so such a header is at least 24
        // high even when its text is lower.
        if (index.data(SidebarModel::ShortcutMenuRole).toBool())
            height = qMax(height, kShortcutButton + 2);
        break;
    case SidebarItem::Kind::Row:
        // The minimum holds for small fonts: a 17-point line gives 25 and is raised to 26, a
        // 20-point line gives 28.
        height = qMax(kRowMinimumHeight, option.fontMetrics.height() + 8);
        break;
    case SidebarItem::Kind::Loading:
        // The 12 is the spinner's height and the 24 the margins of 12 above and below that
        // paintLoading() takes off; these numbers must change together.
        height = qMax(QFontMetrics(ui::font(ui::TextStyle::Callout, option.font)).height(), 12) + 24;
        break;
    case SidebarItem::Kind::Block: {
        // Whatever the widget shown in the block needs at the list's width.
        const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
        // Until the view has a widget for this index the height stays 0, apart from a section gap,
        // so the size has to be asked for again once the widget is set.
        const QWidget *widget = view ? view->indexWidget(index) : nullptr;
        if (widget) {
            const int width = view->viewport()->width();
            height =
                widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
        }
        break;
    }
    }
    // No width of its own: rows take the list's width and elide their titles.
    return QSize(0, height + gap);
}

void SidebarDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const {
    // The branches change pen, brush and font freely; save and restore keep those changes from
    // reaching the next item. The base class's paint is not called, so selection and focus appear
    // only where the code below draws them.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    switch (kindOf(index)) {
    case SidebarItem::Kind::Header:
        paintHeader(painter, option, index);
        break;
    case SidebarItem::Kind::Row:
        paintRow(painter, option, index);
        break;
    case SidebarItem::Kind::Loading:
        paintLoading(painter, option, index);
        break;
    // The block's widget lies over this item and draws itself.
    case SidebarItem::Kind::Block:
        break;
    }
    painter->restore();
}

void SidebarDelegate::paintHeader(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const {
    const QRect content = contentRect(option.rect, index);
    const QRect button = shortcutButtonRect(option.rect, index);
    // The title ends 4 points before the button, or 12 before the list's edge if there is none.
    // With content from x 0 to 239 that leaves 202 - 16 = 186 points of text beside a button and
    // 227 - 16 = 211 without.
    const int right = button.isEmpty() ? content.right() - kListInset - 8 : button.left() - 4;
    const QRect text(content.left() + kHeaderIndent, content.top(), right - content.left() - kHeaderIndent,
                     content.height());
    const QFont font = headerFont(option.font);
    painter->setFont(font);
    painter->setPen(secondaryText(option));
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      ui::ElidedLabel::elided(index.data().toString(), QFontMetrics(font), text.width()));
    if (button.isEmpty())
        return;
    const auto *view = qobject_cast<const SidebarListView *>(option.widget);
    const SidebarListView::Marks marks = view ? view->marksFor(index) : SidebarListView::Marks{};
    if (marks.shortcutHovered || marks.shortcutOpen)
        fillRounded(painter, button, 4,
                    withAlpha(option.palette.color(QPalette::WindowText), marks.shortcutOpen ? 0.16 : 0.09));
    // The keyboard rests on the button while its header is current.
    if (option.state & QStyle::State_HasFocus) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(withAlpha(option.palette.color(QPalette::Highlight), 0.8), 1.5));
        painter->setBrush(Qt::NoBrush);
        // Moved in by half the width of the 1.5-point pen, so that the stroke stays inside the
        // button's rectangle.
        painter->drawRoundedRect(QRectF(button).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
        painter->restore();
    }
    const QRect symbol(button.left() + (button.width() - kShortcutSymbol) / 2,
                       button.top() + (button.height() - kShortcutSymbol) / 2, kShortcutSymbol,
                       kShortcutSymbol);
    icon(QStringLiteral("gearshape"))
        .paint(painter, symbol, Qt::AlignCenter,
               option.state & QStyle::State_Enabled ? QIcon::Normal : QIcon::Disabled);
}

// Draws from back to front: background, focus ring, symbol, then the marks at the right, then the
// title in the room they leave, and last the drop marks over everything. `right` is the last free
// pixel and moves left with each mark drawn, so the order of those steps decides their places.
void SidebarDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const {
    const auto *view = qobject_cast<const SidebarListView *>(option.widget);
    const SidebarListView::Marks marks = view ? view->marksFor(index) : SidebarListView::Marks{};
    const QPalette &palette = option.palette;
    const bool selected = option.state & QStyle::State_Selected;
    const bool enabled = option.state & QStyle::State_Enabled;
    const QRect content = contentRect(option.rect, index);
    const QRect selection = selectionRect(option.rect, index);
    const QColor highlight = palette.color(QPalette::Highlight);

    // One background at most: selection wins over press, and press over hover.
    if (selected)
        fillRounded(painter, selection, 6, highlight);
    else if (marks.pressed)
        fillRounded(painter, selection, 6, withAlpha(highlight, 0.18));
    else if (option.state & QStyle::State_MouseOver)
        fillRounded(painter, selection, 6, withAlpha(palette.color(QPalette::WindowText), 0.06));
    // A selected row gets no ring, as its background is already filled with the highlight colour.
    if ((option.state & QStyle::State_HasFocus) && !selected) {
        painter->setPen(QPen(withAlpha(highlight, 0.8), 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(selection).adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
    }

    // In a list starting at x 0 the selection begins at 8, the frame at 8 + 10 - 4 = 14, the
    // 16-point symbol at 16 and the title at 42.
    const QRect frame(selection.left() + kRowInset - 4, content.top(), kSymbolFrame, content.height());
    const QRect symbol(frame.left() + (kSymbolFrame - kSymbolSize) / 2,
                       frame.top() + (frame.height() - kSymbolSize) / 2, kSymbolSize, kSymbolSize);
    const QIcon::Mode mode = !enabled ? QIcon::Disabled : selected ? QIcon::Selected : QIcon::Normal;
    const auto *rows = qobject_cast<const SidebarModel *>(index.model());
    // Points into the model's own item, so it serves for this paint only. With a model of another
    // class, such as a proxy, it is null and the row is drawn from its roles alone.
    const SidebarItem *member = rows && rows->item(index.row()).memberID ? &rows->item(index.row()) : nullptr;
    if (member)
        TeamMemberIcon::paint(painter, frame, member->emoji, kSymbolSize - 2);
    else
        icon(index.data(SidebarModel::SymbolRole).toString()).paint(painter, symbol, Qt::AlignCenter, mode);

    // With the selection ending at x 231 this starts at 225. A member's accessory takes 210 to 225
    // and leaves 201, and a count 7 points wide then takes 195 to 201 and leaves 186.
    int right = selection.right() - kRowInset + 4;
    if (member) {
        // Progress while the member works, an orange bubble while it waits for the owner.
        const TeamSidebar::Accessory accessory = TeamSidebar::accessory(member->memberStatus);
        if (accessory != TeamSidebar::Accessory::None) {
            painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::WindowText));
            // The last argument is a step from 0 to 7 that changes every 100 ms. Only the step of
            // the moment is drawn, so motion depends on the row being painted again.
            TeamSidebar::paintAccessory(
                painter, QRect(right - kSymbolSize + 1, content.top(), kSymbolSize, content.height()),
                accessory, int((QDateTime::currentMSecsSinceEpoch() / 100) % 8));
            right -= kSymbolSize + kSpacing;
        }
    }
    const int attention = index.data(SidebarModel::AttentionRole).toInt();
    if (attention > 0) {
        const QFont font = countFont(option.font);
        const QString count = QString::number(attention);
        const int width = QFontMetrics(font).horizontalAdvance(count);
        painter->setFont(font);
        // The count keeps this colour on a selected row too, unlike the title and the accessory.
        painter->setPen(ui::attentionColor());
        painter->drawText(QRect(right - width + 1, content.top(), width, content.height()),
                          Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, count);
        right -= width + kSpacing;
    }

    const int left = frame.right() + 1 + kSpacing;
    // Both ends are pixels inside the text, hence the + 1: from 42 to 225 it is 184 wide when
    // nothing stands at the right.
    const QRect text(left, content.top(), right - left + 1, content.height());
    painter->setFont(option.font);
    painter->setPen(palette.color(enabled ? QPalette::Normal : QPalette::Disabled,
                                  selected ? QPalette::HighlightedText : QPalette::WindowText));
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      ui::ElidedLabel::elided(index.data().toString(), option.fontMetrics, text.width()));

    if (marks.dropEntry) {
        // Entries move into the collection: the whole row is lit, not a place between rows.
        QColor fill = highlight;
        fill.setAlphaF(0.22f);
        QPainterPath path;
        path.addRoundedRect(QRectF(selection), 5, 5);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillPath(path, fill);
        painter->restore();
    } else if (marks.dropBefore || marks.dropAfter) {
        // The mark lies on the edge of the row where the dragged collection would go; if both
        // marks were set, the lower edge would win.
        const int y = marks.dropAfter ? selection.bottom() : selection.top();
        painter->setPen(QPen(highlight, 2));
        painter->setBrush(palette.color(QPalette::Base));
        painter->drawLine(selection.left() + 6, y, selection.right(), y);
        // The circle spans the first 6 points of the selection, and the line above starts where it
        // ends.
        painter->drawEllipse(QPointF(selection.left() + 3, y), 3, 3);
    }
}

void SidebarDelegate::paintLoading(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const {
    // Takes off the 12 points above and below that sizeHint() added for this kind.
    const QRect content = contentRect(option.rect, index).adjusted(kHeaderIndent, 12, -12, -12);
    const QColor colour = secondaryText(option);

    // A small spinning indicator: eight spokes, the brightest one advancing every tenth of a second.
    const QPointF centre(content.left() + 6, content.center().y() + 0.5);
    const int phase = int((QDateTime::currentMSecsSinceEpoch() / 100) % 8);
    for (int spoke = 0; spoke < 8; ++spoke) {
        const qreal angle = spoke * M_PI / 4;
        // Screen y grows downwards, so minus the cosine points spoke 0 straight up, and the angles
        // then run clockwise: spoke 2 points right.
        const QPointF direction(qSin(angle), -qCos(angle));
        // How many steps ago this spoke was the brightest; the + 8 keeps the remainder from going
        // negative. In phase 2, spoke 2 has age 0 and alpha 1.0, spoke 1 age 1 and 0.89, spoke 3
        // age 7 and 0.23.
        const int age = (phase - spoke + 8) % 8;
        painter->setPen(QPen(withAlpha(colour, 1.0 - age * 0.11), 1.5, Qt::SolidLine, Qt::RoundCap));
        painter->drawLine(centre + direction * 2.5, centre + direction * 5.5);
    }

    const QFont font = ui::font(ui::TextStyle::Callout, option.font);
    const QRect text = content.adjusted(12 + kSpacing, 0, 0, 0);
    painter->setFont(font);
    painter->setPen(colour);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      ui::ElidedLabel::elided(index.data().toString(), QFontMetrics(font), text.width()));
}

bool SidebarDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                const QStyleOptionViewItem &option, const QModelIndex &index) {
    if (event && view && event->type() == QEvent::ToolTip) {
        // Empty for items without a button, and an empty rectangle contains no point, so those go
        // on to the base class.
        const QRect button = shortcutButtonRect(option.rect, index);
        if (button.contains(event->pos())) {
            // Given the button's rectangle, the tip goes away when the pointer leaves the button,
            // even if it stays within the header.
            QToolTip::showText(event->globalPos(),
                               QStringLiteral("Choose shortcuts shown in ") + index.data().toString(),
                               view->viewport(), button);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace kelm
