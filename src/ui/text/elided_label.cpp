#include "ui/text/elided_label.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

namespace kelm::ui {

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString ElidedLabel::shownText() const {
    const int room = contentsRect().width() - 2 * margin();
    return elided(text(), fontMetrics(), room);
}

QString ElidedLabel::elided(const QString &text, const QFontMetrics &metrics, int width) {
    const QString shown = metrics.elidedText(text, Qt::ElideRight, qMax(0, width));
    if (shown == text || !text.isRightToLeft())
        return shown;
    // The "…" follows the text's last letter, which a right-to-left script writes on the left; in the
    // application's lines, laid out left to right, it would take their direction and show on the right, over
    // the text's start. Right-to-left marks on either side hold it to the text's own.
    const QChar mark(0x200F);
    return mark + shown + mark;
}

QSize ElidedLabel::minimumSizeHint() const {
    return QSize(fontMetrics().horizontalAdvance(QString::fromUtf8("…")) * 3 + 2 * margin(),
                 QLabel::minimumSizeHint().height());
}

void ElidedLabel::paintEvent(QPaintEvent *) {
    const QString shown = shownText();
    // The whole text as help while it is cut, unless the label was given help of its own.
    const QString help = shown == text() ? QString() : text();
    if (help != m_help && toolTip() == m_help) {
        m_help = help;
        setToolTip(help);
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QRect box = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, box, int(QStyle::visualAlignment(layoutDirection(), alignment())),
                          palette(), isEnabled(), shown, foregroundRole());
}

} // namespace kelm::ui
