/*
 * Remembers the handle's rectangle and the two end states as last painted, and holds back a change
 * of range, value or steps from the base class, which would repaint, while they are unchanged.
 */
#include "ui/lists/steady_scroll_bar.h"

#include <QStyle>
#include <QStyleOptionSlider>

namespace kelm {

SteadyScrollBar::SteadyScrollBar(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent) {}

SteadyScrollBar::Look SteadyScrollBar::currentLook() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return Look{style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
                value() == minimum(), value() == maximum()};
}

void SteadyScrollBar::sliderChange(SliderChange change) {
    // The scroll area sets the steps again on every layout, changed or not.
    const bool drawnAlike = change != SliderOrientationChange && m_paintedOnce && currentLook() == m_painted;
    if (!drawnAlike)
        QScrollBar::sliderChange(change);
}

void SteadyScrollBar::paintEvent(QPaintEvent *event) {
    QScrollBar::paintEvent(event);
    // Taken at each paint, not at each skipped change, so small moves add up until the handle
    // shows a shift.
    m_painted = currentLook();
    m_paintedOnce = true;
}

} // namespace kelm
