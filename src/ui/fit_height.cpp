#include "ui/fit_height.h"

#include <QLayout>
#include <QWidget>

namespace kelm::ui {

void fitHeightToWidth(QWidget &window) {
    QLayout *layout = window.layout();
    if (!layout)
        return;
    // Measured with the fonts the style gives: a child shown for the first time may not be polished yet.
    window.ensurePolished();
    layout->activate();
    const int needed = layout->hasHeightForWidth() ? layout->totalHeightForWidth(window.width())
                                                   : layout->totalSizeHint().height();
    if (needed <= 0)
        return;
    window.setMinimumHeight(needed);
    if (window.height() != needed)
        window.resize(window.width(), needed);
}

} // namespace kelm::ui
