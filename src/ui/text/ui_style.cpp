/*
 * Makes fonts, colours and small widgets from a base font or palette read at the moment of the
 * call. The label makers build on each other: sheetTitle calls styledLabel, which takes a
 * WrappingLabel from plainLabel, then scales its font and, if asked, dims its colour. No state is
 * kept between calls, and each new widget belongs to the parent passed in.
 */
#include "ui/text/ui_style.h"

#include "ui/text/wrapping_label.h"
#include "ui/theme/kelm_theme.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QWidget>

namespace kelm::ui {

QFont font(TextStyle style, const QFont &base) {
    QFont font = base;
    // A font sized in pixels reports -1 points, so the scaled styles then start from 10 points and
    // Title1 comes out at 17. Headline and Body set no size and keep the base's own.
    const qreal size = base.pointSizeF() > 0 ? base.pointSizeF() : 10.0;
    switch (style) {
    case TextStyle::Title1:
        font.setPointSizeF(size * 1.7);
        font.setWeight(QFont::Bold);
        break;
    case TextStyle::Title2:
        font.setPointSizeF(size * 1.35);
        font.setWeight(QFont::DemiBold);
        break;
    case TextStyle::Headline:
        font.setWeight(QFont::DemiBold);
        break;
    case TextStyle::Body:
        break;
    case TextStyle::Callout:
        font.setPointSizeF(size * 0.93);
        break;
    case TextStyle::Caption:
        font.setPointSizeF(size * 0.85);
        break;
    }
    return font;
}

QFont font(TextStyle style) {
    return font(style, QApplication::font());
}

QColor secondaryTextColor(const QWidget *widget) {
    const QPalette palette = widget ? widget->palette() : QApplication::palette();
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(0.62f);
    return colour;
}

// Takes the colour from the label's palette as it is now. The alpha is set, not multiplied, so a
// second call does not fade the text further.
void makeSecondary(QLabel *label) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, secondaryTextColor(label));
    label->setPalette(palette);
}

QColor errorColor(const QWidget *widget) {
    const QPalette palette = widget ? widget->palette() : QApplication::palette();
    return KelmTheme::isDark(palette) ? QColor(255, 105, 97) : QColor(200, 30, 30);
}

QColor attentionColor() {
    return QColor(255, 149, 0);
}

QLabel *plainLabel(const QString &text, QWidget *parent, bool selectable) {
    // Text from people and the core may hold a word longer than any line: it breaks inside the word.
    auto *label = new WrappingLabel(text, parent);
    // WrappingLabel reads these flags to decide whether it handles the mouse and keys itself.
    // Setting them also lets a click give the label focus, which the Copy and Select All keys
    // need.
    if (selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

QLabel *styledLabel(const QString &text, TextStyle style, QWidget *parent, bool secondary, bool selectable) {
    QLabel *label = plainLabel(text, parent, selectable);
    label->setFont(font(style, label->font()));
    if (secondary)
        makeSecondary(label);
    return label;
}

void holdToLines(QLabel *label, int lines) {
    // A label of another class is left as it is.
    if (auto *wrapping = qobject_cast<WrappingLabel *>(label))
        wrapping->setMaximumLines(lines);
}

QFrame *divider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    // One pixel of the mid tone: a sunken line one pixel tall draws only its light half, which vanishes
    // on a light page.
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    line->setFixedHeight(1);
    return line;
}

QLabel *sheetTitle(const QString &text, QWidget *parent) {
    QLabel *title = styledLabel(text, TextStyle::Title2, parent);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    return title;
}

QProgressBar *busyIndicator(QWidget *parent) {
    auto *bar = new QProgressBar(parent);
    // An empty range is how QProgressBar is told to show movement instead of a percentage.
    bar->setRange(0, 0);
    bar->setMaximumWidth(60);
    bar->setTextVisible(false);
    return bar;
}

} // namespace kelm::ui
