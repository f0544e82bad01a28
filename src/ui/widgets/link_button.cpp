/*
 * Turns a push button into an underlined text link, keeping the button's click handling and
 * replacing its size hints, painting and accessible interface. The hints, the painting and the
 * accessible name all pass the text through asShown, so what is measured, drawn and read out
 * agrees. Painting also decides whether the text is cut and keeps the tooltip in step.
 */
#include "ui/widgets/link_button.h"

#include "ui/accessibility/accessible_factory.h"
#include "ui/text/as_written.h"
#include "ui/text/elided_label.h"

#include <QAccessibleWidget>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>

namespace kelm::ui {

namespace {

class LinkButtonAccessible : public QAccessibleWidget {
public:
    explicit LinkButtonAccessible(LinkButton *link)
        : QAccessibleWidget(link, QAccessible::Link) {}

    LinkButton *link() const { return static_cast<LinkButton *>(object()); }

    QString text(QAccessible::Text kind) const override {
        const QString text = QAccessibleWidget::text(kind);
        // A name given to the widget wins; only an empty one falls back to the link's text.
        return kind == QAccessible::Name && text.isEmpty() ? asShown(link()->text()) : text;
    }
    QStringList actionNames() const override {
        // The press action is offered ahead of the inherited ones, and doAction turns it into an
        // ordinary click.
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &name) override {
        if (name == pressAction())
            link()->click();
        else
            QAccessibleWidget::doAction(name);
    }
};

} // namespace

void installLinkButtonAccessibility() {
    installAccessibleFactory<LinkButton, LinkButtonAccessible>();
}

LinkButton::LinkButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent) {
    setFlat(true);
    // Inside a dialog a push button is auto-default unless told otherwise, and could then take
    // Return from the dialog's own default button.
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // In a layout the link never grows past its text, but may shrink to minimumSizeHint.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QSize LinkButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // The 4 px are the 2 px that paintEvent leaves free on each side.
    return {metrics.horizontalAdvance(asShown(text())) + 4, metrics.height() + 4};
}

QSize LinkButton::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    // Room for three ellipses, or the full hint if the text is shorter than that.
    return {std::min(sizeHint().width(), metrics.horizontalAdvance(QString::fromUtf8("…")) * 3 + 4),
            metrics.height() + 4};
}

void LinkButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QFont face = font();
    face.setUnderline(true);
    painter.setFont(face);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Link));
    const QRect box = rect().adjusted(2, 0, -2, 0);
    const QString whole = asShown(text());
    const QString shown = ElidedLabel::elided(whole, QFontMetrics(face), box.width());
    // The whole text as help while it is cut, unless the link was given help of its own.
    const QString help = shown == whole ? QString() : whole;
    // m_help is the tooltip last set here. If the current one differs, someone else set it and it
    // is left alone.
    if (help != m_help && toolTip() == m_help) {
        m_help = help;
        setToolTip(help);
    }
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

} // namespace kelm::ui
