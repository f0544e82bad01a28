// Rows a person is looking at stay where they are while rows come and go above them.
#pragma once

class QAbstractItemView;

namespace kelm::ui {

// Holds `view`'s visible rows still across the model's insertions, removals, moves and layout changes:
// the row under the pointer keeps its place on screen, or, with the pointer elsewhere, the first fully
// visible row does. At the very top with no pointer over the list nothing is held, so new rows at the
// top show. The hover follows the row under the pointer, and a current row or selection whose record
// leaves is cleared rather than handed to a neighbour. Call after the view's model is set.
void keepRowsStill(QAbstractItemView &view);

} // namespace kelm::ui
