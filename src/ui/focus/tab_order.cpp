/*
 * Moves all the focusable widgets of one part of a window to another place in its focus chain,
 * keeping their order among themselves. tabAfter() and tabBefore() first collect those widgets
 * from the chain, then link them one by one with setTabOrder(), each behind the one before. Any
 * policy but NoFocus counts, so widgets focused only by a click move too.
 */
#include "ui/focus/tab_order.h"

#include <QList>
#include <QWidget>

#include <algorithm>

namespace kelm::ui {

namespace {

bool tabOrderHolds(const QWidget &outer, const QWidget *widget) {
    return widget == &outer || outer.isAncestorOf(widget);
}

} // namespace

QList<QWidget *> tabStopsIn(QWidget &widget) {
    // The chain is a ring through the whole window, read from the window on.
    QWidget *window = widget.window();
    QList<QWidget *> stops;
    for (QWidget *at = window->nextInFocusChain(); at && at != window; at = at->nextInFocusChain()) {
        if (tabOrderHolds(widget, at) && at->focusPolicy() != Qt::NoFocus)
            stops.append(at);
    }
    return stops;
}

bool hasTabStops(const QWidget &widget) {
    if (widget.focusPolicy() != Qt::NoFocus)
        return true;
    const QList<QWidget *> children = widget.findChildren<QWidget *>();
    return std::any_of(children.cbegin(), children.cend(),
                       [](const QWidget *child) { return child->focusPolicy() != Qt::NoFocus; });
}

void tabAfter(QWidget &late, QWidget &stop) {
    // A `stop` inside `late` would have to follow itself, and setTabOrder() cannot link widgets of
    // different windows.
    if (late.window() != stop.window() || tabOrderHolds(late, &stop) || !hasTabStops(late))
        return;
    QWidget *previous = &stop;
    // The list is complete before the first link changes the chain it was read from.
    for (QWidget *moved : tabStopsIn(late)) {
        QWidget::setTabOrder(previous, moved);
        previous = moved;
    }
}

void tabBefore(QWidget &late, QWidget &next) {
    QWidget *window = late.window();
    if (window != next.window())
        return;
    QList<QWidget *> others;
    QList<QWidget *> moved;
    qsizetype insertAt = -1;
    for (QWidget *at = window->nextInFocusChain(); at && at != window; at = at->nextInFocusChain()) {
        // Tested before the focus policy, so a `next` that takes no focus itself still marks the
        // place. For the chain A, next, B, L1, L2, with L1 and L2 in `late`, insertAt is 1, the
        // moved stops follow A, and the result is A, L1, L2, next, B.
        if (insertAt < 0 && tabOrderHolds(next, at))
            insertAt = others.size();
        if (at->focusPolicy() == Qt::NoFocus)
            continue;
        (tabOrderHolds(late, at) ? moved : others).append(at);
    }
    if (moved.isEmpty() || insertAt < 0)
        return;
    QWidget *previous = insertAt > 0 ? others.at(insertAt - 1) : nullptr;
    // Nothing leads into `next`: the moved stops go first, right after the window itself, which Qt lets
    // lead into a stop only while it takes the focus.
    const Qt::FocusPolicy policy = window->focusPolicy();
    if (!previous) {
        window->setFocusPolicy(Qt::TabFocus);
        previous = window;
    }
    for (QWidget *stop : std::as_const(moved)) {
        QWidget::setTabOrder(previous, stop);
        previous = stop;
    }
    // Gives the window its own policy back; where it was not changed above, this sets the same
    // value again.
    window->setFocusPolicy(policy);
}

} // namespace kelm::ui
