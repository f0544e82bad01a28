/*
 * Derives a grey accent from the palette: a window colour with lightness below 0.5 counts as dark,
 * and exactly 0.5 as light.
 */
#include "ui/kelm_theme.h"

#include <QGuiApplication>

namespace kelm {

bool KelmTheme::isDark(const QPalette &palette) {
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QColor KelmTheme::accent(const QPalette &palette) {
    return QColor::fromRgbF(isDark(palette) ? 0.7f : 0.3f, isDark(palette) ? 0.7f : 0.3f,
                            isDark(palette) ? 0.7f : 0.3f);
}

QColor KelmTheme::accent() {
    return accent(QGuiApplication::palette());
}

} // namespace kelm
