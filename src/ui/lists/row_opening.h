// Opening a list's row from the mouse or the keyboard, once. Qt's `activated` follows a click under a style
// that activates on a single click and a double click under the others, so a list connecting both
// `clicked` and `activated` opens two sheets for one gesture.
#pragma once

#include <functional>

class QAbstractItemView;
class QModelIndex;

namespace kelm::ui {

// `open` runs for a left click on a row and for Return or Enter on the current row, and for nothing else.
void onRowOpened(QAbstractItemView &view, std::function<void(const QModelIndex &)> open);

} // namespace kelm::ui
