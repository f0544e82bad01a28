/*
 * Sizes a wrapping label by its text measured unwrapped, then takes the height that width needs.
 */
#include "ui/text/line_first_label.h"

namespace kelm::ui {

LineFirstLabel::LineFirstLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

QSize LineFirstLabel::sizeHint() const {
    // Text with its own line breaks has no single line to measure.
    if (!wordWrap() || text().contains(QLatin1Char('\n')))
        return QLabel::sizeHint();
    const QMargins margins = contentsMargins();
    // A 200-pixel text with margin 2 and no contents margins asks for 205.
    const int line =
        fontMetrics().horizontalAdvance(text()) + 2 * margin() + margins.left() + margins.right() + 1;
    return QSize(line, heightForWidth(line));
}

LineFirstLabel *subtitleLabel(const QString &text, TextStyle style, QWidget *parent) {
    auto *label = new LineFirstLabel(text, parent);
    label->setFont(font(style, label->font()));
    makeSecondary(label);
    return label;
}

} // namespace kelm::ui
