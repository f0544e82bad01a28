/*
 * Carries the keyboard across rows that are rebuilt or updated in place. markRowFocus() turns the
 * focused widget into a row name and an index into rowTabStops(), and restoreRowFocus() looks both
 * up in the new row, so the two agree only while that list keeps its order. setRowControlVisible()
 * picks a neighbour from the same list.
 */
#include "ui/focus/row_focus.h"

#include <QWidget>

namespace kelm::ui {

QList<QWidget *> rowTabStops(const QWidget &row) {
    QList<QWidget *> stops;
    for (QWidget *widget : row.findChildren<QWidget *>()) {
        const bool hidden = widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
        // A widget with a focus proxy hands the focus on, so it never holds the keyboard itself.
        if ((widget->focusPolicy() & Qt::TabFocus) && !hidden && !widget->focusProxy())
            stops.append(widget);
    }
    return stops;
}

RowFocusMark markRowFocus(const QWidget &rows) {
    QWidget *focus = rows.window()->focusWidget();
    if (!focus || !rows.isAncestorOf(focus))
        return {};
    QWidget *row = focus;
    // Ends because isAncestorOf() has just shown that `rows` lies above the focus.
    while (row->parentWidget() != &rows)
        row = row->parentWidget();
    const QList<QWidget *> stops = rowTabStops(*row);
    for (qsizetype i = 0; i < stops.size(); ++i) {
        if (stops.at(i) == focus || focus->isAncestorOf(stops.at(i)))
            return {row->objectName(), i};
    }
    return {};
}

void restoreRowFocus(const QWidget &rows, const RowFocusMark &mark) {
    if (mark.row.isEmpty() || mark.index < 0)
        return;
    const QList<QWidget *> named = rows.findChildren<QWidget *>(mark.row, Qt::FindDirectChildrenOnly);
    // The newest row of the name is the one built in the old one's place.
    for (auto at = named.crbegin(); at != named.crend(); ++at) {
        QWidget *row = *at;
        if (row->isHidden() && row->testAttribute(Qt::WA_WState_ExplicitShowHide))
            continue; // a row on its way out
        const QList<QWidget *> stops = rowTabStops(*row);
        if (stops.isEmpty())
            return;
        // The control gone from the row: the one that took its place, else the row's last.
        QWidget *target = stops.at(std::min(mark.index, stops.size() - 1));
        // A control that is not visible gets the focus only once it shows, so its row is shown
        // first.
        if (rows.isVisible())
            row->show();
        target->setFocus(Qt::OtherFocusReason);
        return;
    }
}

void setRowControlVisible(QWidget &control, bool visible, const QWidget &row) {
    QWidget *focus = control.window()->focusWidget();
    if (!visible && focus && (focus == &control || control.isAncestorOf(focus))) {
        const QList<QWidget *> stops = rowTabStops(row);
        // With four stops and the control at 1, the search tries 2, 3, then 0. A control that is
        // no stop itself gives -1: the forward loop is skipped and the backward one starts at the
        // last stop.
        const qsizetype at = stops.indexOf(&control);
        QWidget *next = nullptr;
        for (qsizetype i = at + 1; at >= 0 && i < stops.size() && !next; ++i)
            if (stops.at(i)->isVisible() && stops.at(i)->isEnabled())
                next = stops.at(i);
        for (qsizetype i = (at >= 0 ? at : stops.size()) - 1; i >= 0 && !next; --i)
            if (stops.at(i)->isVisible() && stops.at(i)->isEnabled() && stops.at(i) != &control)
                next = stops.at(i);
        if (next)
            next->setFocus(Qt::OtherFocusReason);
    }
    // Comes last: once hidden, the control would drop out of rowTabStops() and its place would be
    // lost.
    control.setVisible(visible);
}

} // namespace kelm::ui
