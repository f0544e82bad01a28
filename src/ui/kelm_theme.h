// The application's own colours.
#pragma once

#include <QColor>
#include <QPalette>

namespace kelm {

struct KelmTheme {
    // "Kelm Graphite": grey of white level 0.3 on a light palette, 0.7 on a dark one.
    static QColor accent(const QPalette &palette);
    static QColor accent(); // for the application palette
    static bool isDark(const QPalette &palette);
};

} // namespace kelm
