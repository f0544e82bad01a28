/*
 * Shows a failure message as a tinted symbol beside a wrapping, selectable label, hidden until
 * setText() is given a value. The label is an AnnouncedLabel, so the message is announced through
 * that label's own show and paint events. applyColours() gives text and symbol the same error
 * colour, at construction and at each palette change.
 */
#include "ui/text/inline_error.h"

#include "platform/icons.h"
#include "ui/text/announced_label.h"
#include "ui/text/ui_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace kelm {

InlineError::InlineError(QWidget *parent)
    : QWidget(parent)
    , m_symbol(new QLabel(this))
    , m_label(new ui::AnnouncedLabel(this)) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_symbol, 0, Qt::AlignTop);
    layout->addWidget(m_label, 1);

    m_label->setFont(ui::font(ui::TextStyle::Callout, font()));
    m_label->setWordWrap(true);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The text starts level with the symbol: a label given more height than its lines would centre them
    // below the symbol, which then reads as a line of its own.
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_label->setObjectName(QStringLiteral("inlineErrorText"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    // Comes after the label's font is set, since the symbol is sized by that font's height.
    applyColours();
    setVisible(false);
}

void InlineError::setText(const std::optional<QString> &text) {
    m_text = text;
    m_label->setText(text.value_or(QString()));
    m_label->setVisible(text && !text->isEmpty());
    setVisible(text.has_value());
    updateGeometry();
}

QSize InlineError::sizeHint() const {
    QSize hint = QWidget::sizeHint();
    // The layout's hint does not know the present width; where the text wraps into more lines
    // there, the taller height wins.
    if (width() > 0 && hasHeightForWidth())
        hint.setHeight(std::max(hint.height(), heightForWidth(width())));
    return hint;
}

void InlineError::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColours();
}

void InlineError::applyColours() {
    const QColor red = ui::errorColor(this);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, red);
    palette.setColor(QPalette::Text, red);
    // Set on the label, not on this view, so it does not return through changeEvent() as another
    // palette change.
    m_label->setPalette(palette);
    const int size = QFontMetrics(m_label->font()).height();
    m_symbol->setPixmap(Icons::tinted(QStringLiteral("exclamationmark.circle"), red).pixmap(size, size));
}

} // namespace kelm
