/*
 * Sizes and paints maintenance rows straight from the model's records, read by row number rather
 * than through item data roles. sizeHint works out the height and paint does the drawing; the same
 * gaps and margins are written into both, so a change to one must be matched in the other. paint
 * takes space from the two ends of a row first, and the text lines then share the width that is
 * left.
 */
#include "schedules/maintenance_row_delegate.h"

#include "platform/icons.h"
#include "schedules/loop_row_delegate.h"
#include "schedules/maintenance_list_model.h"
#include "ui/text/elided_label.h"
#include "ui/text/ui_style.h"
#include "ui/theme/kelm_theme.h"

#include <QPainter>

namespace kelm {

// Sets the painter's font and pen without restoring them, so a caller that draws more afterwards
// needs its own save and restore, as paint has. Bottom alignment puts the spare height above the
// heading, less the 4 pixels kept under it.
void paintMaintenanceSection(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect,
                             const QString &title) {
    painter->setFont(ui::font(ui::TextStyle::Headline, option.font));
    painter->setPen(ui::secondaryTextColor(option.widget));
    painter->drawText(rect.adjusted(0, 0, 0, -4), Qt::AlignLeft | Qt::AlignBottom, title);
}

MaintenanceRowDelegate::MaintenanceRowDelegate(MaintenanceListModel *model, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_model(model) {}

QSize MaintenanceRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const MaintenanceRow &row = m_model->row(index.row());
    const QFontMetrics body(option.font);
    const QFontMetrics caption(ui::font(ui::TextStyle::Caption, option.font));
    if (row.kind == MaintenanceRow::Kind::Section)
        return {200, body.height() + 18};
    // Mirrors the lines paint draws: 5 pixels between lines, and 10 above and below from the 20
    // added at the end. With a body height of 16 and a caption height of 13, a row is 16 + 5 + 13
    // + 20 = 54 high, or 72 with a run-with line.
    int lines = body.height() + 5 + caption.height();
    if (!row.runWith.isEmpty())
        lines += 5 + caption.height();
    return {200, lines + 20};
}

void MaintenanceRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const {
    const MaintenanceRow &row = m_model->row(index.row());
    const QWidget *widget = option.widget;
    painter->save();
    const QRect r = option.rect.adjusted(24, 0, -24, 0);
    const QColor secondary = ui::secondaryTextColor(widget);
    const QColor text = option.palette.color(QPalette::Text);
    if (row.kind == MaintenanceRow::Kind::Section) {
        paintMaintenanceSection(painter, option, r, row.title);
        painter->restore();
        return;
    }
    // Fills option.rect rather than the inset r, so the highlight spans the full width of the row;
    // selection wins over hover when both hold.
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, option.palette.color(QPalette::Highlight).lighter(180));
    else if (option.state & QStyle::State_MouseOver)
        painter->fillRect(option.rect, option.palette.color(QPalette::AlternateBase));
    int left = r.left();
    const int right0 = r.right();
    // Moves left as each trailing part is drawn, so the order of the steps below is the order from
    // the edge inwards: chevron, intake word, status capsule.
    int right = right0;
    const QFont caption = ui::font(ui::TextStyle::Caption, option.font);
    if (row.kind == MaintenanceRow::Kind::Schedule) {
        const QIcon icon =
            Icons::tinted(row.intake ? QStringLiteral("tray.and.arrow.down")
                                     : QStringLiteral("arrow.trianglehead.2.clockwise.rotate.90"),
                          KelmTheme::accent(option.palette));
        icon.paint(painter, QRect(left, r.center().y() - 9, 18, 18));
        left += 30;
        const QIcon chevron = Icons::icon(QStringLiteral("chevron.right"));
        chevron.paint(painter, QRect(right - 12, r.center().y() - 6, 12, 12));
        right -= 22;
        if (row.intake) {
            painter->setFont(caption);
            painter->setPen(QColor(0xAF, 0x52, 0xDE));
            const int width = QFontMetrics(caption).horizontalAdvance(QStringLiteral("Intake"));
            painter->drawText(QRect(right - width, r.top(), width, r.height()), Qt::AlignVCenter,
                              QStringLiteral("Intake"));
            right -= width + 10;
        }
        const QRect capsule =
            paintScheduleStatusBadge(*painter, right, r.center().y(), row.enabled, caption, text);
        // The capsule's returned rectangle, not a fixed width, decides where the title must end.
        right = capsule.left() - 10;
    } else if (!row.trailing.isEmpty()) {
        const QFont trailingFont = ui::font(
            row.kind == MaintenanceRow::Kind::Occurrence ? ui::TextStyle::Callout : ui::TextStyle::Caption,
            option.font);
        painter->setFont(trailingFont);
        painter->setPen(secondary);
        const int width = QFontMetrics(trailingFont).horizontalAdvance(row.trailing);
        painter->drawText(QRect(right - width, r.top(), width, r.height()), Qt::AlignVCenter, row.trailing);
        right -= width + 12;
    }
    QFont titleFont = option.font;
    titleFont.setWeight(QFont::Medium);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics captionMetrics(caption);
    int y = r.top() + 10;
    painter->setFont(titleFont);
    painter->setPen(text);
    // A narrow row can leave right short of left; zero keeps the elision and the rectangles from
    // getting a negative width.
    const int width = std::max(right - left, 0);
    painter->drawText(QRect(left, y, width, titleMetrics.height()), Qt::AlignLeft,
                      ui::ElidedLabel::elided(row.title, titleMetrics, width));
    y += titleMetrics.height() + 5;
    painter->setFont(caption);
    painter->setPen(secondary);
    painter->drawText(QRect(left, y, width, captionMetrics.height()), Qt::AlignLeft,
                      ui::ElidedLabel::elided(row.detail, captionMetrics, width));
    // Tests the same field as sizeHint, which adds the height for this line only when there is
    // one.
    if (!row.runWith.isEmpty()) {
        y += captionMetrics.height() + 5;
        painter->drawText(QRect(left, y, width, captionMetrics.height()), Qt::AlignLeft,
                          ui::ElidedLabel::elided(row.runWith, captionMetrics, width));
    }
    painter->restore();
}

} // namespace kelm
