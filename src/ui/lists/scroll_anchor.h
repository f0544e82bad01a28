// Rows a person is looking at stay where they are while rows come and go above them.
#pragma once

#include <Qt>

#include <functional>

class QAbstractItemView;
class QScrollArea;

namespace kelm::ui {

// Holds `view`'s visible rows still across the model's insertions, removals, moves and layout changes:
// the row under the pointer keeps its place on screen, or, with the pointer elsewhere, the first fully
// visible row does. At the very top with no pointer over the list nothing is held, so new rows at the
// top show. The hover follows the row under the pointer, and a current row or selection whose record
// leaves is cleared rather than handed to a neighbour. Call after the view's model is set.
void keepRowsStill(QAbstractItemView &view);

// The same for a scroll area whose widget lays out a row or a column of widgets kept by record: as widgets
// come, go or change size before the ones in sight, the widget under the pointer, or the first whole one
// in sight, keeps its place. While `steered` says the owner places the strip itself (it follows a chosen
// widget), nothing is held. Call after the area's widget is set.
void keepWidgetsStill(QScrollArea &area, Qt::Orientation orientation, std::function<bool()> steered = {});

} // namespace kelm::ui
