// The Tab order of controls made after the others. Qt puts a new widget at the end of its window's Tab
// order, wherever its layout shows it: rows filled in once the core answers, a switch that comes with a
// record or a screen built on navigation would otherwise be reached last. These put them where the eye
// reads them.
#pragma once

#include <QList>

class QWidget;

namespace kelm::ui {

// The controls Tab stops on in `widget` (itself and what it holds), in their Tab order. It reads the
// window's whole chain: `hasTabStops` answers from the widget's own children first.
QList<QWidget *> tabStopsIn(QWidget &widget);
bool hasTabStops(const QWidget &widget);

// Moves the Tab stops of `late` (itself and what it holds) right after the control `stop`, keeping their
// own order.
void tabAfter(QWidget &late, QWidget &stop);

// Moves the Tab stops of `late` (itself and what it holds) in front of `next` and what it holds, keeping
// their own order.
void tabBefore(QWidget &late, QWidget &next);

} // namespace kelm::ui
