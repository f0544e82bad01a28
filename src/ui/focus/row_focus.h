// Rows built anew on a change take the keyboard's widget with them. A mark names where the keyboard was (its
// row's object name and its place among the row's Tab stops) and finds it again in the row built in its
// place.
#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace kelm::ui {

struct RowFocusMark {
    QString row;
    qsizetype index = -1;
};

// The controls of a row Tab stops at, in the order they were made; a row just built is not shown yet, so
// only what was hidden on purpose is left out.
QList<QWidget *> rowTabStops(const QWidget &row);
// Where the keyboard is among the rows, the direct children of `rows`; empty when it is elsewhere. A
// keyboard parked on a row or a part of it counts as on its first control.
RowFocusMark markRowFocus(const QWidget &rows);
// After the rows were built again, while the old ones still show: the control at the marked place of the new
// row of that name takes the keyboard at once, its row shown, so that it goes there without passing
// anything on the way.
void restoreRowFocus(const QWidget &rows, const RowFocusMark &mark);
// Shows or hides a control of a row updated in place. A control hidden while it holds the keyboard hands it
// to the next control of its row (else the one before): left to the toolkit, it went to the next row, or
// out of the list, and the list scrolled after it.
void setRowControlVisible(QWidget &control, bool visible, const QWidget &row);

} // namespace kelm::ui
