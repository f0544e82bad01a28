/*
 * Measures and paints the rows of the dates list and locates the "Mark as task" button within
 * them. From the top, an entry row is a gap, a card, an optional detail line and, on the last row,
 * a bottom margin. The size hint, the painting and the button's rectangle share the same gap and
 * card helpers, so a change to spacing or fonts has to keep them in step. Row content comes from
 * model roles on each call, while selection, hover and permission come from the hooks.
 */
#include "collections/dates_roadmap_delegate.h"

#include "collections/dates_roadmap_model.h"
#include "platform/icons.h"
#include "ui/text/elided_label.h"
#include "ui/text/ui_style.h"
#include "ui/theme/kelm_theme.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace kelm {

namespace {

using Kind = DatesRoadmapRow::Kind;

Kind kindOf(const QModelIndex &index) {
    return Kind(index.data(DatesRoadmapModel::KindRole).toInt());
}

// The button is offered only for an entry that is neither a task already nor a pending suggestion.
bool offersMark(const QModelIndex &index) {
    return !index.data(DatesRoadmapModel::IsTaskRole).toBool() &&
           !index.data(DatesRoadmapModel::PendingSuggestionRole).toBool();
}

// Used for measuring as well as drawing; a different weight in one of them would make text and
// card height disagree.
QFont titleFont(const QFont &base) {
    QFont font = base;
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

// Each hook may be empty: paint then treats the row as not selected or not hovered, and the button
// as enabled.
DatesRoadmapDelegate::DatesRoadmapDelegate(Hooks hooks, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_hooks(std::move(hooks)) {}

// The gap is part of the row's own rectangle, so it must be added in the size hint and taken off
// again before drawing.
int DatesRoadmapDelegate::gapAbove(const QModelIndex &index) const {
    switch (kindOf(index)) {
    case Kind::Caption:
        return kMargin;
    case Kind::Entry:
        return index.data(DatesRoadmapModel::InDayGroupRole).toBool() ? kDaySpacing : kSpacing;
    case Kind::Empty:
        return kSpacing + kEmptyPadding;
    default:
        return kSpacing;
    }
}

// With a title line of 17 and a caption line of 13, a bare title gives max(17, 22) = 22 and one
// with a parent line gives 17 + 4 + 13 = 34, each plus padding above and below. The steps of 4
// have to match those in paint.
int DatesRoadmapDelegate::cardHeight(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const QFontMetrics title(titleFont(option.font));
    const QFontMetrics caption(ui::font(ui::TextStyle::Caption, option.font));
    int height = title.height();
    if (!index.data(DatesRoadmapModel::ParentTitleRole).toString().isEmpty())
        height += 4 + caption.height();
    if (index.data(DatesRoadmapModel::PendingSuggestionRole).toBool())
        height += 4 + caption.height();
    height = std::max(height, 22); // room for the button
    return height + 2 * kPadding;
}

// Only the height depends on the content; the width is a fixed 200. The detail line is added here
// and not in cardHeight because it stands below the card.
QSize DatesRoadmapDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const int gap = gapAbove(index);
    const Kind kind = kindOf(index);
    const bool last = index.row() == index.model()->rowCount() - 1;
    const int bottom = last ? kMargin : 0;
    if (kind == Kind::Entry) {
        int height = gap + cardHeight(option, index) + bottom;
        if (!index.data(DatesRoadmapModel::DetailRole).toString().isEmpty())
            height += 4 + QFontMetrics(ui::font(ui::TextStyle::Caption, option.font)).height();
        return {200, height};
    }
    QFont font = option.font;
    if (kind == Kind::Day || kind == Kind::Heading)
        font = ui::font(ui::TextStyle::Headline, option.font);
    // An empty row already has this padding in its gap above, so adding it here pads the text on
    // both sides.
    const int extra = kind == Kind::Empty ? kEmptyPadding : 0;
    return {200, gap + QFontMetrics(font).height() + extra + bottom};
}

// The height comes from cardHeight and not from the row, which keeps the detail line and the last
// row's margin outside the card.
QRect DatesRoadmapDelegate::cardRect(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const QRect row = option.rect.adjusted(kMargin, gapAbove(index), -kMargin, 0);
    return {row.left(), row.top(), row.width(), cardHeight(option, index)};
}

// Returns an empty rectangle when the row offers no button, which callers test with isEmpty. Hover
// and selection play no part, so the place is the same whether or not the button is drawn. A title
// 80 wide gives a button 100 wide, 22 high and centred on the card.
QRect DatesRoadmapDelegate::markButtonRect(const QStyleOptionViewItem &option,
                                           const QModelIndex &index) const {
    if (kindOf(index) != Kind::Entry || !offersMark(index))
        return {};
    const QRect card = cardRect(option, index);
    QFont font = ui::font(ui::TextStyle::Caption, option.font);
    const int width = QFontMetrics(font).horizontalAdvance(markButtonTitle()) + 20;
    const int height = 22;
    return {card.right() - kPadding - width, card.center().y() - height / 2, width, height};
}

void DatesRoadmapDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette &palette = option.palette;
    QColor secondary = palette.color(QPalette::Text);
    secondary.setAlphaF(0.62f);
    const Kind kind = kindOf(index);
    const QRect area = option.rect.adjusted(kMargin, gapAbove(index), -kMargin, 0);
    const QString text = index.data(Qt::DisplayRole).toString();

    // Rows that are not entries are one line of elided text and return early, after restoring the
    // painter.
    if (kind != Kind::Entry) {
        QFont font = option.font;
        QColor colour = secondary;
        if (kind == Kind::Day || kind == Kind::Heading) {
            font = ui::font(ui::TextStyle::Headline, option.font);
            colour = palette.color(QPalette::Text);
        }
        painter->setFont(font);
        painter->setPen(colour);
        const QRect line(area.left(), area.top(), area.width(), QFontMetrics(font).height());
        painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                          ui::ElidedLabel::elided(text, QFontMetrics(font), line.width()));
        painter->restore();
        return;
    }

    const QString entryID = index.data(DatesRoadmapModel::EntryIDRole).toString();
    const bool selected = m_hooks.selected && m_hooks.selected(entryID);
    const bool hovered = m_hooks.hovered && m_hooks.hovered(index);
    const QColor accent = KelmTheme::accent(palette);

    const QRect card = cardRect(option, index);
    // A selected card gets a 12% accent tint, any other a 3.5% tint of the text colour, so both
    // follow the palette.
    QColor fill = accent;
    fill.setAlphaF(0.12f);
    if (!selected) {
        fill = palette.color(QPalette::Text);
        fill.setAlphaF(0.035f);
    }
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card), 8, 8);
    painter->fillPath(shape, fill);

    QRect inner = card.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    {
        // The text block stands in the middle of the card, which is at least as tall as the button.
        const int captionHeight = QFontMetrics(ui::font(ui::TextStyle::Caption, option.font)).height();
        int content = QFontMetrics(titleFont(option.font)).height();
        if (!index.data(DatesRoadmapModel::ParentTitleRole).toString().isEmpty())
            content += 4 + captionHeight;
        if (index.data(DatesRoadmapModel::PendingSuggestionRole).toBool())
            content += 4 + captionHeight;
        // With an inner height of 22 and a title of 17, the text starts (22 - 17) / 2 = 2 pixels
        // lower. With a parent line the content fills the inner height and the shift is 0.
        inner.setTop(inner.top() + std::max(0, (inner.height() - content) / 2));
    }
    const bool task = index.data(DatesRoadmapModel::IsTaskRole).toBool();
    const QIcon icon =
        Icons::icon(task ? QStringLiteral("checkmark.square") : QStringLiteral("text.alignleft"));
    const QFont title = titleFont(option.font);
    const QFontMetrics titleMetrics(title);
    // Centred on the title line rather than on the card, so the icon stays beside the title when
    // caption lines follow.
    const QRect iconRect(inner.left(), inner.top() + (titleMetrics.height() - 16) / 2, 16, 16);
    // The symbol in the accent colour: its shape as a mask over a fill.
    QPixmap symbol = icon.pixmap(16, 16);
    {
        // This painter must end with the block, before the pixmap is drawn, since a pixmap should
        // not be read while it is being painted on.
        QPainter tint(&symbol);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(symbol.rect(), accent);
    }
    painter->drawPixmap(iconRect, symbol);

    const QRect button = markButtonRect(option, index);
    // Space for the button is kept even while it is hidden; without one the text runs to the inner
    // edge.
    const int textRight = button.isEmpty() ? inner.right() : button.left() - 8;
    // QRect::right() is the last pixel inside, so with the icon at 20 to 35 the text starts at 44,
    // leaving 8 free pixels.
    const int textLeft = iconRect.right() + 9;
    int y = inner.top();
    painter->setFont(title);
    painter->setPen(palette.color(QPalette::Text));
    painter->drawText(QRect(textLeft, y, textRight - textLeft, titleMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      ui::ElidedLabel::elided(text, titleMetrics, textRight - textLeft));
    y += titleMetrics.height();

    const QFont caption = ui::font(ui::TextStyle::Caption, option.font);
    const QFontMetrics captionMetrics(caption);
    painter->setFont(caption);
    const QString parent = index.data(DatesRoadmapModel::ParentTitleRole).toString();
    if (!parent.isEmpty()) {
        y += 4;
        painter->setPen(secondary);
        painter->drawText(QRect(textLeft, y, textRight - textLeft, captionMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          ui::ElidedLabel::elided(parent, captionMetrics, textRight - textLeft));
        y += captionMetrics.height();
    }
    // A pending suggestion never has the button, so this line has the full text width.
    if (index.data(DatesRoadmapModel::PendingSuggestionRole).toBool()) {
        y += 4;
        painter->setPen(QColor(175, 82, 222)); // purple
        painter->drawText(QRect(textLeft, y, textRight - textLeft, captionMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Suggestion"));
    }

    // The button keeps its place while hidden, so the title does not shift under the pointer.
    if (!button.isEmpty() && (hovered || selected)) {
        QStyleOptionButton push;
        push.rect = button;
        push.text = markButtonTitle();
        push.palette = palette;
        push.fontMetrics = captionMetrics;
        // A refused entry still shows its button, drawn as disabled.
        const bool enabled = !m_hooks.canMarkAsTask || m_hooks.canMarkAsTask(entryID);
        push.state = QStyle::State_Raised | (enabled ? QStyle::State_Enabled : QStyle::State_None);
        QStyle *style = option.widget ? option.widget->style() : QApplication::style();
        painter->setFont(caption);
        style->drawControl(QStyle::CE_PushButton, &push, painter, option.widget);
    }

    const QString detail = index.data(DatesRoadmapModel::DetailRole).toString();
    if (!detail.isEmpty()) {
        painter->setPen(secondary);
        // The bottom edge is inclusive too: a card ending at pixel 49 puts this line at 54,
        // leaving the 4 pixels that sizeHint reserves.
        painter->drawText(QRect(card.left(), card.bottom() + 5, card.width(), captionMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          ui::ElidedLabel::elided(detail, captionMetrics, card.width()));
    }
    painter->restore();
}

} // namespace kelm
