#include "ui/sheets/fit_height.h"

#include "ui/sheets/sheet_size.h"

#include <QLayout>
#include <QWidget>

#include <algorithm>

namespace kelm::ui {

void fitHeightToWidth(QWidget &window) {
    QLayout *layout = window.layout();
    if (!layout)
        return;
    // Measured with the fonts the style gives: a child shown for the first time may not be polished yet.
    window.ensurePolished();
    // A widget made visible inside a window not yet shown leaves its parents' size caches as they were.
    for (QWidget *child : window.findChildren<QWidget *>()) {
        if (child->layout())
            child->updateGeometry();
    }
    layout->activate();
    // No taller than the smallest main window, or the screen with the window's frame: what does not fit
    // scrolls inside.
    const int needed = std::min(layout->hasHeightForWidth() ? layout->totalHeightForWidth(window.width())
                                                            : layout->totalSizeHint().height(),
                                sheetRoom(window).height());
    if (needed <= 0)
        return;
    holdToSmallestWindow(window);
    window.setMinimumHeight(needed);
    // Always, even when the minimum already grew it to that height: growing by a minimum does not count as
    // sizing the window, and Qt sizes a window nobody sized again as it shows, by its hint, up to two
    // thirds of the screen: taller than the smallest window on a screen 1000 px tall.
    window.resize(window.width(), needed);
}

} // namespace kelm::ui
