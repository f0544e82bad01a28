// Lists whose headings are rows of their own, disabled so that the arrow keys step over them.
#pragma once

class QAbstractItemView;

namespace kelm::ui {

// Home and End go to the first and last row one can be on: the toolkit goes to the very first or last row
// and, when that is a heading, stays where it was.
void homeAndEndStepOverHeadings(QAbstractItemView &view);

} // namespace kelm::ui
