/*
 * Puts one shared tooltip panel beside whichever step anchor the pointer or keyboard focus is on,
 * and takes it down again. An anchor listens to its parent's mouse events and reports to the
 * shared presenter, which fills the view, measures it, places the panel and then hooks into the
 * anchor's window, the scroll bars around it and the application's events. dismiss() undoes these
 * hooks, and present() calls it first, so hooks of an earlier anchor do not pile up.
 */
#include "work/work_step_tooltip.h"

#include "platform/application_filters.h"
#include "ui/text/ui_style.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kelm {

namespace {

constexpr int kGap = 6;
constexpr int kInset = 8;
constexpr int kMinimumWidth = 100;
constexpr int kMaximumWidth = 300;
constexpr std::chrono::milliseconds kLeaveDelay{80};

} // namespace

// ----- Content ------------------------------------------------------------------------------------------

WorkStepTooltipView::WorkStepTooltipView(QWidget *parent)
    : QWidget(parent)
    , m_title(new QLabel(this))
    , m_group(new QLabel(this))
    , m_status(new QLabel(this)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(4);
    QFont title = ui::font(ui::TextStyle::Callout);
    title.setWeight(QFont::DemiBold);
    m_title->setFont(title);
    m_title->setWordWrap(true);
    // Plain text keeps markup characters in a title or group visible as typed, where a label would
    // otherwise guess at rich text.
    for (QLabel *label : {m_title, m_group, m_status})
        label->setTextFormat(Qt::PlainText);
    for (QLabel *label : {m_group, m_status}) {
        label->setFont(ui::font(ui::TextStyle::Caption));
        ui::makeSecondary(label);
    }
    layout->addWidget(m_title);
    layout->addWidget(m_group);
    layout->addWidget(m_status);
}

void WorkStepTooltipView::setContent(const WorkStepTooltipContent &content) {
    m_title->setText(content.title);
    m_group->setText(content.group.value_or(QString()));
    // A hidden label takes no room in the layout, and idealWidth() leaves it out as well.
    m_group->setVisible(content.group.has_value());
    m_status->setText(content.status);
}

// Measured before the panel is shown, so the group is tested with isVisibleTo(this): isVisible()
// would be false while the panel is hidden.
int WorkStepTooltipView::idealWidth() const {
    int widest = QFontMetrics(m_title->font()).horizontalAdvance(m_title->text());
    if (m_group->isVisibleTo(this))
        widest = std::max(widest, QFontMetrics(m_group->font()).horizontalAdvance(m_group->text()));
    widest = std::max(widest, QFontMetrics(m_status->font()).horizontalAdvance(m_status->text()));
    // The left and right layout margins, 10 each; the two must change together.
    return widest + 20;
}

void WorkStepTooltipView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset centres the 1-pixel border on whole pixels and keeps it inside the
    // widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(path, palette().color(QPalette::ToolTipBase));
    QColor border = ui::secondaryTextColor(this);
    border.setAlphaF(0.2f);
    painter.setPen(QPen(border, 1));
    painter.drawPath(path);
}

// ----- Presenter ----------------------------------------------------------------------------------------

WorkStepTooltipPresenter &WorkStepTooltipPresenter::shared() {
    static auto *presenter = new WorkStepTooltipPresenter; // lives as long as the process
    return *presenter;
}

WorkStepTooltipPresenter::WorkStepTooltipPresenter() {
    m_pending.setSingleShot(true);
    m_pending.setInterval(kLeaveDelay);
    // Presenting any anchor meanwhile stops the timer (present() dismisses first), so a timeout always
    // belongs to the anchor that was left.
    connect(&m_pending, &QTimer::timeout, this, &WorkStepTooltipPresenter::dismiss);
}

// The area has the last word: an ideal width of 420 is held to 300, then to 250 in an area 250
// wide. An area without width gives zero or less, which present() tests for.
int WorkStepTooltipPresenter::width(int idealWidth, int availableWidth) {
    return std::min(std::clamp(idealWidth, kMinimumWidth, kMaximumWidth), availableWidth);
}

// QRect's bottom() and right() lie one pixel inside the true edge, hence the + 1 terms. A 120 by
// 50 tooltip for a 20 by 20 anchor at (200, 100) lands at x = 209 + 1 - 60 = 150 and y = 100 - 6 -
// 50 = 44. With the anchor's top at 40, y would be -16, so in an area starting at 0 it goes below,
// at 59 + 1 + 6 = 66.
QRect WorkStepTooltipPresenter::frame(const QRect &anchor, const QSize &size, const QRect &available) {
    int y = anchor.top() - kGap - size.height();
    if (y < available.top())
        y = anchor.bottom() + 1 + kGap;
    y = std::min(y, available.bottom() + 1 - size.height());
    int x = anchor.center().x() + 1 - size.width() / 2;
    x = std::max(x, available.left());
    x = std::min(x, available.right() + 1 - size.width());
    return QRect(QPoint(x, y), size);
}

bool WorkStepTooltipPresenter::showing() const {
    return m_panel && m_panel->isVisible();
}

void WorkStepTooltipPresenter::present(WorkStepTooltipAnchor *anchor) {
    QWidget *window = anchor ? anchor->window() : nullptr;
    const QScreen *screen = window ? window->screen() : nullptr;
    // An anchor that cannot be seen, for example one scrolled out of view, also ends the tooltip
    // that is showing.
    if (!anchor || !window || !window->isVisible() || window->isMinimized() || !anchor->isVisible() ||
        anchor->visiblePart().isEmpty() || !screen) {
        dismiss();
        return;
    }
    // Must come before m_anchor is set, because dismiss() clears it.
    dismiss();
    m_anchor = anchor;
    // The tooltip is kept within both the window and the screen, 8 points in from the edge of
    // their overlap.
    const QRect available = window->frameGeometry()
                                .intersected(screen->availableGeometry())
                                .adjusted(kInset, kInset, -kInset, -kInset);
    if (!m_panel) {
        auto *panel =
            new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        panel->setAttribute(Qt::WA_ShowWithoutActivating);
        panel->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The view paints only a rounded rectangle, so the corners need a see-through window.
        panel->setAttribute(Qt::WA_TranslucentBackground);
        panel->setObjectName(QStringLiteral("workStepTooltip"));
        auto *layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        m_view = new WorkStepTooltipView(panel);
        layout->addWidget(m_view);
        m_panel = panel;
    }
    m_view->setContent(anchor->content);
    const int shownWidth = width(m_view->idealWidth(), available.width());
    // No room: the anchor stays recorded, but showing() is false and no hooks are installed, so
    // the next pointer move inside tries again.
    if (shownWidth <= 0)
        return;
    // The width is fixed before the height is asked for, because the wrapping title's height
    // depends on it. A layout without height-for-width answers -1, and the size hint is used
    // instead.
    m_view->setFixedWidth(shownWidth);
    m_view->adjustSize();
    const QSize size(shownWidth, m_view->heightForWidth(shownWidth) > 0 ? m_view->heightForWidth(shownWidth)
                                                                        : m_view->sizeHint().height());
    const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    m_panel->setGeometry(frame(anchorRect, size, available));
    m_panel->show();

    // What dismisses it: the window moving, resizing, closing or losing focus, a scroll of a list around
    // the anchor, and any click, key or wheel in the application.
    m_window = window;
    window->installEventFilter(this);
    // Goes through all the ancestors, since scroll areas can be nested and a scroll of any of them
    // moves the anchor away from the panel.
    for (QWidget *up = anchor->parentWidget(); up; up = up->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(up)) {
            for (QScrollBar *bar : {area->verticalScrollBar(), area->horizontalScrollBar()})
                m_connections.append(connect(bar, &QScrollBar::valueChanged, this, [this] { dismiss(); }));
        }
    }
    addApplicationFilter(this);
    m_filtering = true;
}

void WorkStepTooltipPresenter::leave(WorkStepTooltipAnchor *anchor) {
    // A late report from an anchor already replaced must not hide its successor's tooltip.
    if (m_anchor != anchor)
        return;
    m_pending.start();
}

// Can be called with nothing showing: each hook is released only if it is held.
void WorkStepTooltipPresenter::dismiss() {
    m_pending.stop();
    m_anchor = nullptr;
    if (m_panel)
        m_panel->hide(); // kept for the next presentation
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = nullptr;
    if (m_filtering) {
        removeApplicationFilter(this);
        m_filtering = false;
    }
}

// Returns false throughout, so watching never swallows an event.
bool WorkStepTooltipPresenter::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::Wheel:
        dismiss(); // the event still reaches its target
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Close:
    case QEvent::Hide:
    case QEvent::WindowDeactivate:
        // The application filter brings these events for other objects too; only the anchor's own
        // window counts.
        if (watched == m_window)
            dismiss();
        break;
    default:
        break;
    }
    return false;
}

// ----- Anchor -------------------------------------------------------------------------------------------

WorkStepTooltipAnchor::WorkStepTooltipAnchor(QWidget *parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents); // clicks reach the marker below
    setAttribute(Qt::WA_NoSystemBackground);
    if (parent) {
        // Without tracking, the parent gets mouse moves only while a button is held.
        parent->setMouseTracking(true);
        parent->installEventFilter(this);
    }
}

WorkStepTooltipAnchor::~WorkStepTooltipAnchor() {
    WorkStepTooltipPresenter &presenter = WorkStepTooltipPresenter::shared();
    // The presenter's pointer would clear itself, but the panel would stay on screen with its
    // hooks in place.
    if (presenter.anchor() == this)
        presenter.dismiss();
}

QRect WorkStepTooltipAnchor::visiblePart() const {
    // visibleRegion() leaves out what ancestors clip; its bounding rectangle makes one area of
    // what remains.
    return rect().intersected(visibleRegion().boundingRect());
}

void WorkStepTooltipAnchor::updatePointer(const QPoint &globalPosition) {
    WorkStepTooltipPresenter &presenter = WorkStepTooltipPresenter::shared();
    const bool inside = visiblePart().contains(mapFromGlobal(globalPosition));
    if (!inside) {
        m_pointerInside = false;
        if (!keyboardFocused)
            presenter.leave(this);
        return;
    }
    // The presenter is asked too, because a click or key can dismiss the tooltip while the pointer
    // stays inside.
    if (m_pointerInside && presenter.anchor() == this && presenter.showing())
        return; // moving inside the anchor never re-presents
    m_pointerInside = true;
    presenter.present(this);
}

void WorkStepTooltipAnchor::pointerLeft() {
    m_pointerInside = false;
    if (!keyboardFocused)
        WorkStepTooltipPresenter::shared().leave(this);
}

bool WorkStepTooltipAnchor::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget()) {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::Enter:
            updatePointer(QCursor::pos());
            break;
        case QEvent::Leave:
            pointerLeft();
            break;
        default:
            break;
        }
    }
    return false;
}

void WorkStepTooltipAnchor::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (keyboardFocused) {
        const QPointer<WorkStepTooltipAnchor> self(this);
        // Waits for the next turn of the event loop, when the showing is done and present() can
        // read the anchor's place; by then it may be hidden or unfocused, so both are tested
        // again.
        QTimer::singleShot(0, this, [self] {
            if (self && self->isVisible() && self->keyboardFocused)
                WorkStepTooltipPresenter::shared().present(self);
        });
    }
}

void WorkStepTooltipAnchor::hideEvent(QHideEvent *event) {
    m_pointerInside = false;
    if (WorkStepTooltipPresenter::shared().anchor() == this)
        WorkStepTooltipPresenter::shared().dismiss();
    QWidget::hideEvent(event);
}

} // namespace kelm
