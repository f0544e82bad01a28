#include "team/dock/team_dock_chip.h"

#include "team/dock/team_dock_chip_accessible.h"
#include "ui/text/as_written.h"
#include "ui/text/elided_label.h"
#include "ui/text/ui_style.h"
#include "ui/widgets/team_member_icon.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>

namespace kelm {

namespace {

constexpr int chipPadding = 6;
constexpr int chipGap = 6;
constexpr int chipIcon = 17;
constexpr int chipGlyph = 10;

void chipDrawClose(QPainter &painter, const QRectF &rect, const QColor &colour) {
    painter.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap));
    const QRectF box = rect.adjusted(1.5, 1.5, -1.5, -1.5);
    painter.drawLine(box.topLeft(), box.bottomRight());
    painter.drawLine(box.topRight(), box.bottomLeft());
}

void chipDrawBubble(QPainter &painter, const QRectF &rect, const QColor &colour) {
    QPainterPath path;
    const QRectF body(rect.left(), rect.top() + 1, rect.width(), rect.height() * 0.7);
    path.addRoundedRect(body, 3, 3);
    path.moveTo(body.left() + 2, body.bottom() - 1);
    path.lineTo(body.left() + 2, rect.bottom());
    path.lineTo(body.left() + 6, body.bottom() - 1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(path.simplified());
}

void chipDrawEnvelope(QPainter &painter, const QRectF &rect, const QColor &colour) {
    const QRectF body(rect.left(), rect.top() + 2, rect.width(), rect.height() - 4);
    painter.setPen(QPen(colour, 1.2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(body, 1.5, 1.5);
    painter.drawLine(body.topLeft(), QPointF(body.center().x(), body.center().y()));
    painter.drawLine(QPointF(body.center().x(), body.center().y()), body.topRight());
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QPointF(body.right(), body.top()), 2.2, 2.2);
}

void chipDrawPlay(QPainter &painter, const QRectF &rect, const QColor &colour) {
    QPainterPath path;
    path.moveTo(rect.left() + 1, rect.top() + 1);
    path.lineTo(rect.right() - 1, rect.center().y());
    path.lineTo(rect.left() + 1, rect.bottom() - 1);
    path.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(path);
}

} // namespace

TeamDockChip::TeamDockChip(TeamDockChipState state, QWidget *parent)
    : QWidget(parent)
    , m_state(std::move(state)) {
    setAcceptDrops(true);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    // Reached by Tab, never taken by a click: clicking a chip leaves the keyboard where it was typing.
    setFocusPolicy(Qt::TabFocus);
    measure();
}

bool TeamDockChip::setState(const TeamDockChipState &state) {
    if (state == m_state)
        return false;
    m_state = state;
    measure();
    update();
    return true;
}

QFont TeamDockChip::titleFont() const {
    QFont font = ui::font(ui::TextStyle::Caption, this->font());
    font.setWeight(QFont::Medium);
    font.setItalic(m_state.preview);
    return font;
}

QFont TeamDockChip::subtitleFont() const {
    QFont font = ui::font(ui::TextStyle::Caption, this->font());
    font.setPointSizeF(font.pointSizeF() * 0.92);
    return font;
}

void TeamDockChip::measure() {
    const QFontMetrics title(titleFont());
    const QFontMetrics subtitle(subtitleFont());
    const int natural =
        std::max(title.horizontalAdvance(m_state.title), subtitle.horizontalAdvance(m_state.subtitle));
    m_textWidth = std::clamp(natural, 95, 190);
    switch (m_state.mark) {
    case TeamDockChipState::Mark::None:
        m_markWidth = 0;
        break;
    case TeamDockChipState::Mark::Unread:
        m_markWidth = subtitle.horizontalAdvance(QString::number(m_state.unread)) + 3 + chipGlyph + 2;
        break;
    default:
        m_markWidth = chipGlyph + 2;
    }
    const int textHeight = title.height() + 1 + subtitle.height();
    const int height = chipPadding * 2 + std::max(chipIcon, textHeight);
    int width = chipPadding + chipIcon + chipGap + m_textWidth + chipGap;
    if (m_markWidth > 0)
        width += m_markWidth + chipGap;
    width += chipGlyph + chipPadding;
    const QSize size(width, height);
    if (size != m_size) {
        m_size = size;
        updateGeometry();
    }
    setAccessibleName(QStringLiteral("Open ") + m_state.tab.memberName + QStringLiteral(", ") +
                      m_state.title + QStringLiteral(", ") + m_state.tab.projectName);
}

QSize TeamDockChip::sizeHint() const {
    return m_size;
}

QRect TeamDockChip::mainRect() const {
    return QRect(0, 0, chipPadding + chipIcon + chipGap + m_textWidth + chipGap / 2, height());
}

QRect TeamDockChip::markRect() const {
    if (m_markWidth == 0)
        return {};
    const int left = mainRect().right() + 1 + chipGap / 2;
    return QRect(left, 0, m_markWidth, height());
}

QRect TeamDockChip::closeRect() const {
    const int left = width() - chipPadding - chipGlyph - chipGap / 2;
    return QRect(left, 0, chipGlyph + chipGap / 2 + chipPadding, height());
}

void TeamDockChip::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill =
        m_state.current ? palette().color(QPalette::Highlight) : palette().color(QPalette::WindowText);
    fill.setAlphaF(m_state.current ? 0.13 : (m_hovered ? 0.07 : 0.035));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
        painter.setPen(Qt::NoPen);
    }

    const int centreY = height() / 2;
    TeamMemberIcon::paint(&painter, QRect(chipPadding, centreY - chipIcon / 2, chipIcon, chipIcon),
                          m_state.emoji, chipIcon);

    const QFont title = titleFont();
    const QFont subtitle = subtitleFont();
    const QFontMetrics titleMetrics(title);
    const QFontMetrics subtitleMetrics(subtitle);
    const int textLeft = chipPadding + chipIcon + chipGap;
    const int textTop = centreY - (titleMetrics.height() + 1 + subtitleMetrics.height()) / 2;
    painter.setFont(title);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(textLeft, textTop, m_textWidth, titleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     ui::ElidedLabel::elided(m_state.title, titleMetrics, m_textWidth));
    painter.setFont(subtitle);
    const QColor secondary = ui::secondaryTextColor(this);
    painter.setPen(secondary);
    painter.drawText(
        QRect(textLeft, textTop + titleMetrics.height() + 1, m_textWidth, subtitleMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        ui::ElidedLabel::elided(m_state.subtitle, subtitleMetrics, m_textWidth));

    const QRect mark = markRect();
    const QRectF glyph(mark.right() - chipGlyph, centreY - chipGlyph / 2.0, chipGlyph, chipGlyph);
    switch (m_state.mark) {
    case TeamDockChipState::Mark::Input:
        chipDrawBubble(painter, glyph, ui::attentionColor());
        break;
    case TeamDockChipState::Mark::Unread: {
        const QColor accent = palette().color(QPalette::Highlight);
        painter.setPen(accent);
        painter.setFont(subtitle);
        painter.drawText(QRect(mark.left(), 0, mark.width() - chipGlyph - 3, height()),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(m_state.unread));
        chipDrawEnvelope(painter, glyph, accent);
        break;
    }
    case TeamDockChipState::Mark::Working:
        chipDrawPlay(painter, glyph, secondary);
        break;
    case TeamDockChipState::Mark::None:
        break;
    }
    const QRect close = closeRect();
    chipDrawClose(
        painter,
        QRectF(close.right() - chipPadding - chipGlyph + 1, centreY - chipGlyph / 2.0, chipGlyph, chipGlyph),
        secondary);
}

bool TeamDockChip::event(QEvent *event) {
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        QString text = m_state.tooltip;
        if (closeRect().contains(help->pos()))
            text = QStringLiteral("Close tab; session keeps running");
        else if (markRect().contains(help->pos()))
            text = m_state.markTooltip;
        QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    if (event->type() == QEvent::HoverEnter && !m_hovered) {
        m_hovered = true;
        update();
    }
    return QWidget::event(event);
}

void TeamDockChip::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            emit openRequested();
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void TeamDockChip::focusInEvent(QFocusEvent *event) {
    QWidget::focusInEvent(event);
    update();
}

void TeamDockChip::focusOutEvent(QFocusEvent *event) {
    QWidget::focusOutEvent(event);
    update();
}

void TeamDockChip::leaveEvent(QEvent *event) {
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void TeamDockChip::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_pressPos = event->position().toPoint();
    }
    QWidget::mousePressEvent(event);
}

void TeamDockChip::mouseMoveEvent(QMouseEvent *event) {
    if (!m_pressed || !(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    m_pressed = false;
    emit dragStarted();
    auto *drag = new QDrag(this);
    auto *data = new QMimeData;
    data->setText(tabID());
    drag->setMimeData(data);
    drag->setPixmap(grab());
    m_dragging = true;
    drag->exec(Qt::MoveAction);
    m_dragging = false;
    if (m_retired)
        deleteLater();
}

void TeamDockChip::retire() {
    hide();
    // A deferred delete posted inside the drag's loop would run in that loop, under this chip's own
    // mouseMoveEvent; posted after the drag, it runs once the event that started it has returned.
    if (m_dragging)
        m_retired = true;
    else
        deleteLater();
}

void TeamDockChip::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    const QPoint at = event->position().toPoint();
    if (!rect().contains(at))
        return;
    if (closeRect().contains(at))
        emit closeRequested();
    else if (markRect().contains(at) && markPressable())
        emit chooseRequested();
    else if (mainRect().contains(at))
        emit openRequested();
}

void TeamDockChip::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && mainRect().contains(event->position().toPoint())) {
        m_pressed = false;
        emit keepRequested();
    }
}

QMenu *TeamDockChip::contextMenu(QWidget *parent) {
    auto *menu = new QMenu(parent);
    menu->addAction(QStringLiteral("Keep open"), this, &TeamDockChip::keepRequested);
    if (m_state.open && m_state.canMoveLeft)
        menu->addAction(QStringLiteral("Move left"), this, &TeamDockChip::moveLeftRequested);
    menu->addAction(QStringLiteral("Close tab"), this, &TeamDockChip::closeRequested);
    return menu;
}

void TeamDockChip::contextMenuEvent(QContextMenuEvent *event) {
    QMenu *menu = contextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TeamDockChip::dragEnterEvent(QDragEnterEvent *event) {
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
}

void TeamDockChip::dropEvent(QDropEvent *event) {
    bool accepted = false;
    emit dropped(&accepted);
    if (accepted)
        event->acceptProposedAction();
    else
        event->ignore();
}

} // namespace kelm
