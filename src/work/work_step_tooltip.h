// The floating label that names a workflow step (title, group, status) beside the marker that stands for
// it. One presenter owns the one tooltip window: frameless, never activated, transparent to the mouse. It
// shows as the pointer enters an anchor, stays while the pointer moves inside it, goes 80 ms after the
// pointer leaves, and at once on a click, a key, a scroll, or when the window moves, resizes, closes or
// loses focus (an application-wide event filter watches for these). Screens place no anchors yet.
#pragma once

#include "platform/sees_every_object.h"

#include <QLabel>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace kelm {

struct WorkStepTooltipContent {
    QString title;
    QString status;
    std::optional<QString> group;
};

// The tooltip's drawing: title (wrapping), group and status.
class WorkStepTooltipView : public QWidget {
    Q_OBJECT
public:
    explicit WorkStepTooltipView(QWidget *parent = nullptr);
    void setContent(const WorkStepTooltipContent &content);
    // The width the content would take on one line each, with its padding.
    int idealWidth() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_title;
    QLabel *m_group;
    QLabel *m_status;
};

class WorkStepTooltipAnchor;

class WorkStepTooltipPresenter : public QObject {
    Q_OBJECT
public:
    static WorkStepTooltipPresenter &shared();

    // The tooltip's frame in screen coordinates (y growing downwards): above the anchor with a 6-point gap
    // unless that leaves the available area, then below; centred on the anchor, kept inside the area.
    static QRect frame(const QRect &anchor, const QSize &size, const QRect &available);
    // The width for a content of this ideal width: 100 to 300 points, and no wider than the area.
    static int width(int idealWidth, int availableWidth);

    void present(WorkStepTooltipAnchor *anchor);
    // The pointer left the anchor: hides after 80 ms unless another anchor is presented first.
    void leave(WorkStepTooltipAnchor *anchor);
    void dismiss();

    WorkStepTooltipAnchor *anchor() const { return m_anchor; }
    QWidget *panel() const { return m_panel; }
    bool showing() const;
    bool dismissalPending() const { return m_pending.isActive(); }

protected:
    KELM_SEES_EVERY_OBJECT bool eventFilter(QObject *watched, QEvent *event) override;

private:
    WorkStepTooltipPresenter();

    QPointer<WorkStepTooltipAnchor> m_anchor;
    QPointer<QWidget> m_panel;
    WorkStepTooltipView *m_view = nullptr;
    QPointer<QWidget> m_window; // the anchor's window while the tooltip shows
    QList<QMetaObject::Connection> m_connections;
    QTimer m_pending;
    bool m_filtering = false;
};

// An invisible widget laid over a step marker. Clicks pass through it; it follows the pointer through its
// parent's mouse tracking.
class WorkStepTooltipAnchor : public QWidget {
    Q_OBJECT
public:
    explicit WorkStepTooltipAnchor(QWidget *parent);
    ~WorkStepTooltipAnchor() override;

    WorkStepTooltipContent content;
    // Kept by the anchor's owner while the marker has keyboard focus: keeps the tooltip when the pointer
    // leaves, and shows it when the anchor is shown.
    bool keyboardFocused = false;
    bool pointerInside() const { return m_pointerInside; }

    // The part of the anchor that can be seen, in its own coordinates.
    QRect visiblePart() const;
    void updatePointer(const QPoint &globalPosition);
    void pointerLeft();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool m_pointerInside = false;
};

} // namespace kelm
