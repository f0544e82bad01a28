/*
 * Keeps the whole text in m_text and hands QLabel only the part that fits, cut again after a new
 * text, a resize or a font change.
 */
#include "team/conversation/team_elided_label.h"

#include <QEvent>
#include <QFontMetrics>

namespace kelm {

TeamElidedLabel::TeamElidedLabel(QWidget *parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TeamElidedLabel::setFullText(const QString &text) {
    if (text == m_text)
        return;
    m_text = text;
    setToolTip(text);
    setAccessibleName(text);
    updateGeometry();
    elide();
}

QSize TeamElidedLabel::minimumSizeHint() const {
    return QSize(QFontMetrics(font()).horizontalAdvance(QString::fromUtf8("…")) * 3,
                 QLabel::minimumSizeHint().height());
}

QSize TeamElidedLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    // Measures the whole text, not the cut one on display, so a shortened label still asks for the
    // room it needs to grow back.
    return QSize(metrics.horizontalAdvance(m_text) + 2 * margin() + 2, QLabel::sizeHint().height());
}

void TeamElidedLabel::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    elide();
}

void TeamElidedLabel::changeEvent(QEvent *event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        elide();
}

void TeamElidedLabel::elide() {
    const QString shown =
        QFontMetrics(font()).elidedText(m_text, Qt::ElideRight, qMax(0, width() - 2 * margin()));
    // setText() can trigger a new layout pass, so an unchanged result is skipped to keep resizes
    // from repeating.
    if (shown != text())
        setText(shown);
}

} // namespace kelm
