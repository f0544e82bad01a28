// The faint rounded box behind a card, a code block or a note.
#pragma once

#include <QColor>

class QWidget;

namespace kelm::ui {

// Fills all of `widget`, its corners rounded by `radius`, with `colour` made faint to `alpha`. Called from
// the widget's paintEvent; the painter has ended when it returns, so the widget's own painting may follow.
void paintTintedBox(QWidget &widget, QColor colour, qreal alpha, qreal radius);

} // namespace kelm::ui
