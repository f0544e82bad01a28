/*
 * Paints and measures the two kinds of row in the releases list, told apart by the model's
 * IsHeadingRole: a version heading over a divider, or a build with its title above a smaller
 * detail line. The view asks sizeHint for a row's height and later hands paint a rectangle to
 * fill. Both work from the same fonts and the same fixed gaps, so a gap or font changed in one has
 * to change in the other, or text is cut off or drifts.
 */
#include "releases/release_list_delegate.h"

#include "releases/release_list_model.h"
#include "ui/text/elided_label.h"
#include "ui/text/ui_style.h"

#include <QApplication>
#include <QPainter>

namespace kelm {

namespace {

constexpr int kSide = 10;

QFont mediumFont(const QFont &base) {
    QFont font = base;
    font.setWeight(QFont::Medium);
    return font;
}

QFont headingFont(const QFont &base) {
    QFont font = ui::font(ui::TextStyle::Caption, base);
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

// Heights are gaps plus font heights. With a body font 16 high and a caption 13 high, a build row
// is 5 + 16 + 4 + 13 + 5 = 43 and a heading 12 + 13 + 6 = 31.
QSize ReleaseListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const QFontMetrics body(mediumFont(option.font));
    if (index.data(ReleaseListModel::IsHeadingRole).toBool())
        return {option.rect.width(), 12 + QFontMetrics(headingFont(option.font)).height() + 6};
    const QFontMetrics caption(ui::font(ui::TextStyle::Caption, option.font));
    return {option.rect.width(), 5 + body.height() + 4 + caption.height() + 5};
}

void ReleaseListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const {
    // The view uses one painter for row after row, so each way out of this function restores it;
    // otherwise a row's pen, font or brush would leak into the next.
    painter->save();
    const QRect rect = option.rect;
    const QWidget *widget = option.widget;
    const QPalette palette = option.palette;
    QColor secondary = ui::secondaryTextColor(widget);
    if (index.data(ReleaseListModel::IsHeadingRole).toBool()) {
        const QFont font = headingFont(option.font);
        const QFontMetrics metrics(font);
        painter->setFont(font);
        painter->setPen(secondary);
        const QRect textRect(rect.left() + kSide, rect.top() + 12, rect.width() - 2 * kSide,
                             metrics.height());
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                          ui::ElidedLabel::elided(index.data().toString(), metrics, textRect.width()));
        QColor line = palette.color(QPalette::Mid);
        line.setAlphaF(0.5f);
        painter->setPen(line);
        // QRect::bottom() is top + height - 1. In a heading 31 high at top 0, with a caption 13
        // high, the text fills 12 to 24 and the divider runs at 28, inside the 6 left under the
        // text.
        painter->drawLine(rect.left() + kSide, rect.bottom() - 2, rect.right() - kSide, rect.bottom() - 2);
        painter->restore();
        return;
    }
    const bool selected = option.state & QStyle::State_Selected;
    if (selected) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette.color(QPalette::Highlight));
        painter->drawRoundedRect(rect.adjusted(4, 1, -4, -1), 6, 6);
        // The detail line leaves the usual secondary colour on a selected row and takes the
        // highlight's own text colour, slightly faded so that it still ranks below the title.
        secondary = palette.color(QPalette::HighlightedText);
        secondary.setAlphaF(0.8f);
    }
    const QFont body = mediumFont(option.font);
    const QFont caption = ui::font(ui::TextStyle::Caption, option.font);
    const QFontMetrics bodyMetrics(body);
    const QFontMetrics captionMetrics(caption);
    const int width = rect.width() - 2 * kSide;
    QRect line(rect.left() + kSide, rect.top() + 5, width, bodyMetrics.height());
    painter->setFont(body);
    painter->setPen(selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text));
    painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                      ui::ElidedLabel::elided(index.data().toString(), bodyMetrics, width));
    // The + 1 makes up for bottom() being the last row inside the rectangle. With a body 16 high
    // at row top 0, the title fills 5 to 20 and the detail starts at 25, which is the 5 + 16 + 4
    // that sizeHint counts.
    line = QRect(line.left(), line.bottom() + 1 + 4, width, captionMetrics.height());
    painter->setFont(caption);
    painter->setPen(secondary);
    painter->drawText(
        line, Qt::AlignLeft | Qt::AlignVCenter,
        ui::ElidedLabel::elided(index.data(ReleaseListModel::DetailRole).toString(), captionMetrics, width));
    painter->restore();
}

} // namespace kelm
