/*
 * Draws and measures list rows straight from MaintenanceRow records, and places the widget that a
 * Run or Assign row carries. sizeHint() adds up text, controls and padding; paint() walks down the
 * row with the same gaps, and updateEditorGeometry() counts up from the bottom edge. They share no
 * computed layout, so a gap, font or padding changed in one has to be changed in the others. Row
 * numbers index the delegate's model directly, so the view has to show that same model, without a
 * proxy between.
 */
#include "schedules/loop_row_delegate.h"

#include "schedules/maintenance_row_delegate.h"
#include "ui/text/elided_label.h"
#include "ui/text/ui_style.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>

namespace kelm {

namespace {

// Taken off both sides for text and controls alike: a row 600 wide leaves 552.
constexpr int kMargin = 24;
constexpr int kResultLines = 4;

// A result shows at most four lines: the rest is cut at the end of the fourth.
int loopRowResultLines(const QFontMetrics &metrics, const QString &text, int width) {
    // The height of 100000 gives the wrapped text room to be measured whole before the count is
    // capped.
    const QRect bounds =
        metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap | Qt::AlignLeft, text);
    const int line = std::max(metrics.height(), 1);
    return std::clamp((bounds.height() + line - 1) / line, 1, kResultLines);
}

} // namespace

QRect paintScheduleStatusBadge(QPainter &painter, int right, int centreY, bool enabled, const QFont &caption,
                               const QColor &text) {
    QFont badgeFont = caption;
    badgeFont.setWeight(QFont::Medium);
    const QString badge = enabled ? QStringLiteral("Enabled") : QStringLiteral("Paused");
    const QFontMetrics metrics(badgeFont);
    const int width = metrics.horizontalAdvance(badge) + 16;
    // Eight pixels are added to the text at each side and four above and below. With text 14 high
    // and centreY 50, the capsule starts at 39 and is 22 high; half of that as the radius makes
    // its ends semicircles.
    const QRect capsule(right - width, centreY - metrics.height() / 2 - 4, width, metrics.height() + 8);
    QColor fill = enabled ? QColor(0x34, 0xC7, 0x59) : QColor(0xFF, 0xCC, 0x00);
    fill.setAlphaF(0.18f);
    QPainterPath path;
    path.addRoundedRect(capsule, capsule.height() / 2.0, capsule.height() / 2.0);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, fill);
    painter.setFont(badgeFont);
    painter.setPen(enabled ? QColor(0x24, 0x8A, 0x3D) : text);
    painter.drawText(capsule, Qt::AlignCenter, badge);
    painter.restore();
    return capsule;
}

LoopRowDelegate::LoopRowDelegate(MaintenanceListModel *model, ControlsFactory controls, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
    , m_controls(std::move(controls)) {}

int LoopRowDelegate::controlsHeight(const QModelIndex &index) const {
    // The parent has to be the item view for this to find the row's widget; indexWidget() also
    // returns an open editor made by createEditor().
    const auto *view = qobject_cast<const QAbstractItemView *>(parent());
    if (view) {
        if (const QWidget *controls = view->indexWidget(index))
            return controls->sizeHint().height();
    }
    // Stands in until the row has a widget. If the real one is of another height, remeasure()
    // makes the view ask again.
    return 30;
}

int LoopRowDelegate::textHeight(const MaintenanceRow &row, const QStyleOptionViewItem &option) const {
    const QFontMetrics body(option.font);
    const QFontMetrics caption(ui::font(ui::TextStyle::Caption, option.font));
    switch (row.kind) {
    case MaintenanceRow::Kind::Section:
        return body.height() + 18;
    case MaintenanceRow::Kind::Assign:
        return 0;
    case MaintenanceRow::Kind::Run: {
        // The last 7, added on return, is the gap above the controls. With a body font 16 high and
        // a caption 13 high, a bare run takes 16 + 7 + 13 + 7 = 43; controls of 30 and padding of
        // 12 make the row 85.
        int height = body.height() + 7 + caption.height();
        if (!row.next.isEmpty())
            height += 7 + caption.height();
        if (!row.result.isEmpty()) {
            const QFontMetrics callout(ui::font(ui::TextStyle::Callout, option.font));
            // A rectangle narrower than 400, an unset one included, is measured as 400. From there
            // up the text wraps at the width paint() uses, so both count the same lines.
            const int width = std::max(option.rect.width(), 400) - 2 * kMargin;
            height += 7 + loopRowResultLines(callout, row.result, width) * callout.height();
        }
        return height + 7;
    }
    default: {
        // The gaps of 4 match `gap` in paint() for rows that are not runs.
        int height = body.height() + 4 + caption.height();
        if (!row.next.isEmpty())
            height += 4 + caption.height();
        return height;
    }
    }
}

QSize LoopRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const MaintenanceRow &row = m_model->row(index.row());
    if (row.kind == MaintenanceRow::Kind::Section)
        return {200, textHeight(row, option)};
    const int controls = hasControls(row) ? controlsHeight(index) : 0;
    // The 12 is 6 above the text and 6 at the foot. An assign row has no text, so its 8 leaves 2
    // above the controls and 6 below.
    return {200, textHeight(row, option) + controls + (row.kind == MaintenanceRow::Kind::Assign ? 8 : 12)};
}

void LoopRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const {
    const MaintenanceRow &row = m_model->row(index.row());
    const QWidget *widget = option.widget;
    // Each return below has to restore first, or the painter's state stack goes out of balance for
    // the next row.
    painter->save();
    const QRect r = option.rect.adjusted(kMargin, 0, -kMargin, 0);
    const QColor secondary = ui::secondaryTextColor(widget);
    const QColor text = option.palette.color(QPalette::Text);
    if (row.kind == MaintenanceRow::Kind::Section) {
        paintMaintenanceSection(painter, option, r, row.title);
        painter->restore();
        return;
    }
    if (row.kind == MaintenanceRow::Kind::Assign) {
        painter->restore();
        return;
    }
    // Only schedule rows show selection and hover, although the model lets other kinds be selected
    // too.
    const bool pressable = row.kind == MaintenanceRow::Kind::Schedule;
    if (pressable && (option.state & QStyle::State_Selected))
        painter->fillRect(option.rect, option.palette.color(QPalette::Highlight).lighter(180));
    else if (pressable && (option.state & QStyle::State_MouseOver))
        painter->fillRect(option.rect, option.palette.color(QPalette::AlternateBase));

    const QFont caption = ui::font(ui::TextStyle::Caption, option.font);
    const QFontMetrics captionMetrics(caption);
    QFont titleFont = option.font;
    titleFont.setWeight(QFont::Medium);
    const QFontMetrics titleMetrics(titleFont);
    const int gap = row.kind == MaintenanceRow::Kind::Run ? 7 : 4;
    int y = r.top() + 6;
    int right = r.right();
    // A badge takes the place of the trailing text; a row with both shows only the badge. Either
    // one moves `right` inwards to limit the title.
    if (row.badge) {
        const QRect capsule = paintScheduleStatusBadge(*painter, right, y + titleMetrics.height() / 2,
                                                       row.enabled, caption, text);
        right = capsule.left() - 10;
    } else if (!row.trailing.isEmpty()) {
        painter->setFont(option.font);
        painter->setPen(secondary);
        const int width = QFontMetrics(option.font).horizontalAdvance(row.trailing);
        painter->drawText(QRect(right - width, y, width, titleMetrics.height()), Qt::AlignVCenter,
                          row.trailing);
        right -= width + 12;
    }
    // In a row 600 wide from x = 0, r runs from 24 to 575. Trailing text 80 wide brings `right` to
    // 483, so the title gets 459. Trailing text wider than the row gives 0, not a negative width.
    const int titleWidth = std::max(right - r.left(), 0);
    painter->setFont(titleFont);
    painter->setPen(text);
    painter->drawText(QRect(r.left(), y, titleWidth, titleMetrics.height()), Qt::AlignLeft,
                      ui::ElidedLabel::elided(row.title, titleMetrics, titleWidth));
    y += titleMetrics.height() + gap;
    painter->setFont(caption);
    // The emphasis is swapped between kinds: a schedule has a muted detail and a plain `next`, the
    // others a plain detail and a muted `next`.
    painter->setPen(pressable ? secondary : text);
    painter->drawText(QRect(r.left(), y, r.width(), captionMetrics.height()), Qt::AlignLeft,
                      ui::ElidedLabel::elided(row.detail, captionMetrics, r.width()));
    y += captionMetrics.height();
    if (!row.next.isEmpty()) {
        y += gap;
        painter->setPen(pressable ? text : secondary);
        painter->drawText(QRect(r.left(), y, r.width(), captionMetrics.height()), Qt::AlignLeft,
                          ui::ElidedLabel::elided(row.next, captionMetrics, r.width()));
        y += captionMetrics.height();
    }
    if (!row.result.isEmpty()) {
        y += gap;
        const QFont callout = ui::font(ui::TextStyle::Callout, option.font);
        const QFontMetrics calloutMetrics(callout);
        const int lines = loopRowResultLines(calloutMetrics, row.result, r.width());
        painter->setFont(callout);
        painter->setPen(text);
        // The result is wrapped, not elided, so the clip cuts it after the lines that were
        // counted. restore() lifts the clip again.
        painter->setClipRect(QRect(r.left(), y, r.width(), lines * calloutMetrics.height()));
        painter->drawText(QRect(r.left(), y, r.width(), lines * calloutMetrics.height()),
                          Qt::AlignLeft | Qt::TextWordWrap, row.result);
    }
    painter->restore();
}

QWidget *LoopRowDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                       const QModelIndex &index) const {
    const MaintenanceRow &row = m_model->row(index.row());
    // With no controls, or no factory to make them, null tells the view that there is no editor to
    // open.
    return hasControls(row) && m_controls ? m_controls(row, parent) : nullptr;
}

void LoopRowDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                           const QModelIndex &) const {
    const int height = editor->sizeHint().height();
    const QRect r = option.rect.adjusted(kMargin, 0, -kMargin, 0);
    // bottom() is the last pixel row, not one past it: in a row 85 high, controls of 30 start at
    // 84 - 30 - 5 = 49 and leave 6 pixels below.
    editor->setGeometry(r.left(), r.bottom() - height - 5, r.width(), height);
}

} // namespace kelm
