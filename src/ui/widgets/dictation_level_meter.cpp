/*
 * Draws the given levels as a centred row of rounded bars in the accent colour. setLevels stores
 * the list and asks for a repaint, and paintEvent sizes the bars through barWidth and barHeight;
 * an empty list paints nothing.
 */
#include "ui/widgets/dictation_level_meter.h"

#include "ui/theme/kelm_theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kelm {

DictationLevelMeter::DictationLevelMeter(QWidget *parent)
    : QWidget(parent) {
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QString());
    setFocusPolicy(Qt::NoFocus);
}

void DictationLevelMeter::setLevels(const QList<double> &levels) {
    if (levels == m_levels)
        return;
    m_levels = levels;
    update();
}

double DictationLevelMeter::barWidth(int availableWidth, qsizetype bars) {
    // 117 px of the row belong to the spacing between 40 bars.
    Q_UNUSED(bars);
    // The width is always that of a 40-bar row, so bars do not change size as levels arrive: 517
    // px gives (517 - 117) / 40 = 10. Below 197 px the minimum of 2 applies.
    return std::max((availableWidth - 117) / 40.0, 2.0);
}

double DictationLevelMeter::barHeight(double level) {
    // Level 1.0 gives 32 px, inside the 34 px widget; 0.05 would give 1.6 and is raised to 3.
    return std::max(level * 32.0, 3.0);
}

void DictationLevelMeter::paintEvent(QPaintEvent *) {
    if (m_levels.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(KelmTheme::accent(palette()));
    const double bar = barWidth(width(), m_levels.size());
    const double total = m_levels.size() * bar + (m_levels.size() - 1) * spacing;
    double x = (width() - total) / 2.0;
    for (const double level : m_levels) {
        const double h = barHeight(level);
        const QRectF rect(x, (height - h) / 2.0, bar, h);
        const double radius = std::min(bar, h) / 2.0;
        painter.drawRoundedRect(rect, radius, radius);
        x += bar + spacing;
    }
}

} // namespace kelm
