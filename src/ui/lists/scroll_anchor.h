// Rows a person is looking at stay where they are while rows come and go above them.
#pragma once

#include <Qt>

#include <functional>
#include <optional>

class QAbstractItemView;
class QScrollArea;
class QWidget;

namespace kelm::ui {

// Holds `view`'s visible rows still across the model's insertions, removals, moves and layout changes:
// the row under the pointer keeps its place on screen, or, with the pointer elsewhere, the first fully
// visible row does. At the very top with no pointer over the list nothing is held, so new rows at the
// top show; with the pointer resting there, rows leaving above the one under it leave an empty band at
// the top (scrolled per pixel) until the pointer goes. The hover follows the row under the
// pointer, and a current row or selection whose record leaves is cleared rather than handed to a neighbour.
// With `keyRole`, a role whose value names a row's record, the same holds across a reset: the held row (or
// the next one in sight that stays), the current row and the selection are found again by key. Call after the
// view's model is set.
void keepRowsStill(QAbstractItemView &view, std::optional<int> keyRole = std::nullopt);

struct WidgetsStill {
    // While true, the owner places the strip itself (it follows a chosen widget) and nothing is held.
    std::function<bool()> steered;
    // The item a control belongs to, shown after the control as far as it fits when the keyboard reaches
    // the control (a card with its send button below the field); the control alone when this is empty or
    // gives nothing.
    std::function<QWidget *(QWidget *control)> item;
};

// The same for a scroll area whose widget lays out a row or a column of widgets: as widgets come, go or
// change size before the ones in sight, the control with the focus keeps its place, else the widget under
// the pointer, else, scrolled, the first one in sight. A control the keyboard or the program gives the
// focus to is scrolled into view once it is laid out, with its item as far as it fits, and then keeps its
// place; it is shown again only should it or its item grow out of sight while it keeps the focus and the
// person has not scrolled. Call after the area's widget is set.
void keepWidgetsStill(QScrollArea &area, Qt::Orientation orientation, WidgetsStill options = {});

// Scrolls an area held by keepWidgetsStill back to its start as the owner's own move (another record shown,
// or shown again): nothing is held until the person points, scrolls or takes a control again.
void startWidgetsAfresh(QScrollArea &area);

} // namespace kelm::ui
