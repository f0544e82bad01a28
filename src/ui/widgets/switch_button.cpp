/*
 * Draws a checkable button as a title on the left and a sliding track at the right edge, while
 * QAbstractButton keeps the checked state and handles clicks and keys. The size hint, the track's
 * place and the room left for the title all come from the same three constants, so they must be
 * changed together with the offsets beside them.
 */
#include "ui/widgets/switch_button.h"

#include "ui/text/as_written.h"

#include <QPainter>
#include <QPainterPath>

namespace kelm {

namespace {
constexpr int kTrackWidth = 28;
constexpr int kTrackHeight = 16;
constexpr int kGap = 8;
} // namespace

SwitchButton::SwitchButton(const QString &title, QWidget *parent)
    : QAbstractButton(parent) {
    setText(title);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(ui::asShown(title));
}

QSize SwitchButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // The extra 4 leaves 2 pixels around the track, room for the focus ring that paintEvent draws
    // 1.5 pixels outside it.
    return {metrics.horizontalAdvance(ui::asShown(text())) + kGap + kTrackWidth + 4,
            qMax(metrics.height(), kTrackHeight) + 4};
}

QRect SwitchButton::trackRect() const {
    return {width() - kTrackWidth - 2, (height() - kTrackHeight) / 2, kTrackWidth, kTrackHeight};
}

// A click on the title flips the switch just as one on the track does.
bool SwitchButton::hitButton(const QPoint &position) const {
    return rect().contains(position);
}

void SwitchButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &palette = this->palette();
    painter.setPen(palette.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    // text() reads "&" as a mnemonic mark, as on every button; the title is drawn as a button shows it.
    painter.drawText(rect().adjusted(0, 0, -(kTrackWidth + kGap), 0), Qt::AlignLeft | Qt::AlignVCenter,
                     ui::asShown(text()));

    const QRect track = trackRect();
    QColor fill = isChecked() ? palette.color(QPalette::Highlight) : palette.color(QPalette::Mid);
    if (!isEnabled())
        fill.setAlphaF(0.4f);
    QPainterPath path;
    path.addRoundedRect(track, kTrackHeight / 2.0, kTrackHeight / 2.0);
    painter.fillPath(path, fill);
    const int knob = kTrackHeight - 4;
    // right() is the last pixel inside the track, left + 27. With a knob of 12 the checked
    // position is left + 14, which leaves 2 pixels free at the right, as the unchecked position
    // does at the left.
    const int x = isChecked() ? track.right() - knob - 1 : track.left() + 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRect(x, track.top() + 2, knob, knob));
    if (hasFocus()) {
        painter.setPen(QPen(palette.color(QPalette::Highlight), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(track).adjusted(-1.5, -1.5, 1.5, 1.5), kTrackHeight / 2.0 + 1,
                                kTrackHeight / 2.0 + 1);
    }
}

} // namespace kelm
