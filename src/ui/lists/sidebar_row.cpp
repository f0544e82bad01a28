/*
 * Draws a sidebar row and turns clicks on it into a signal, leaving the choice of the selected row
 * to its owner. A left press shades the row, a release inside it emits chosen(), and setSelected()
 * then brings the owner's answer. The paint reads the selected and pressed flags together, while
 * the labels draw themselves on top, so updateColours() has to follow each change of selection,
 * palette or enabled state.
 */
#include "ui/lists/sidebar_row.h"

#include "platform/icons.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kelm {

SidebarRow::SidebarRow(const QString &symbol, const QString &title, const QString &tag, QWidget *parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_tag(tag)
    , m_icon(new QLabel(this))
    , m_title(new QLabel(title, this)) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 3, 10, 3);
    layout->setSpacing(8);
    m_icon->setFixedWidth(20);
    m_icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_icon);
    m_title->setTextFormat(Qt::PlainText);
    // Ignored takes the title's length out of the row's width: a long title is cut off instead of
    // widening the row.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_title, 1);
    setMinimumHeight(kMinimumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(title);
    updateColours();
}

QString SidebarRow::title() const {
    return m_title->text();
}

void SidebarRow::setTitle(const QString &title) {
    m_title->setText(title);
    setAccessibleName(title);
}

void SidebarRow::setTrailing(QWidget *widget) {
    // Deleting the old widget also takes it out of the layout; null just leaves the row without
    // one.
    delete m_trailing;
    m_trailing = widget;
    if (widget) {
        widget->setParent(this);
        static_cast<QHBoxLayout *>(layout())->addWidget(widget);
    }
}

void SidebarRow::setSelected(bool selected) {
    if (m_selected == selected)
        return;
    m_selected = selected;
    updateColours();
    update();
}

QRect SidebarRow::selectionRect() const {
    // A row 200 wide and 26 high gives 192 by 24, starting at (4, 1).
    return rect().adjusted(4, 1, -4, -1);
}

void SidebarRow::setPressed(bool pressed) {
    if (m_pressed == pressed)
        return;
    m_pressed = pressed;
    update();
}

void SidebarRow::paintEvent(QPaintEvent *) {
    if (!m_selected && !m_pressed)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Selected wins over pressed: full highlight for the first, 18 % of it for a press alone.
    QColor fill = palette().color(QPalette::Highlight);
    if (!m_selected)
        fill.setAlphaF(0.18f);
    QPainterPath path;
    path.addRoundedRect(selectionRect(), 6, 6);
    painter.fillPath(path, fill);
}

void SidebarRow::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
    }
    QWidget::mousePressEvent(event);
}

void SidebarRow::mouseReleaseEvent(QMouseEvent *event) {
    // Read before it is cleared, so the row is drawn unpressed wherever the button comes up, and a
    // setPressed(false) during the press cancels the click.
    const bool wasPressed = m_pressed;
    m_pressed = false;
    update();
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit chosen();
    QWidget::mouseReleaseEvent(event);
}

void SidebarRow::contextMenuEvent(QContextMenuEvent *event) {
    if (!menuBuilder)
        return;
    QMenu menu(this);
    menuBuilder(menu);
    if (!menu.isEmpty())
        menu.exec(event->globalPos());
}

void SidebarRow::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        updateColours();
}

void SidebarRow::updateColours() {
    const QColor text =
        m_selected ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::WindowText);
    QPalette titlePalette = m_title->palette();
    // A colour set here stays on the label whatever palette the row gets later, hence the call
    // from changeEvent().
    titlePalette.setColor(QPalette::WindowText, text);
    m_title->setPalette(titlePalette);
    const int size = 16;
    m_icon->setPixmap(Icons::icon(m_symbol).pixmap(size, size, m_selected ? QIcon::Selected : QIcon::Normal));
}

} // namespace kelm
