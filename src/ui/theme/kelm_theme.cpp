/*
 * Derives colours from a palette and keeps no state, so a caller gets the right shade after a
 * palette change by asking again. isDark makes the light-or-dark decision for all of them; the
 * named work colours pass it through pick, which takes one of two fixed values, and workColor maps
 * a state onto those. attentionColor starts one step earlier, building the state from a run and a
 * time.
 */
#include "ui/theme/kelm_theme.h"

#include <QGuiApplication>

namespace kelm {

namespace {

struct Rgb {
    int red, green, blue;
};

QColor pick(const QPalette &palette, Rgb light, Rgb dark) {
    const Rgb rgb = KelmTheme::isDark(palette) ? dark : light;
    return QColor(rgb.red, rgb.green, rgb.blue);
}

} // namespace

bool KelmTheme::isDark(const QPalette &palette) {
    // Judged by the window background alone; a lightness of exactly 0.5 counts as light.
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QColor KelmTheme::accent(const QPalette &palette) {
    return QColor::fromRgbF(isDark(palette) ? 0.7f : 0.3f, isDark(palette) ? 0.7f : 0.3f,
                            isDark(palette) ? 0.7f : 0.3f);
}

QColor KelmTheme::accent() {
    return accent(QGuiApplication::palette());
}

QColor KelmTheme::workGreen(const QPalette &palette) {
    return pick(palette, {32, 122, 57}, {86, 196, 119});
}

QColor KelmTheme::workBlue(const QPalette &palette) {
    return pick(palette, {23, 100, 186}, {109, 177, 255});
}

QColor KelmTheme::workAmber(const QPalette &palette) {
    return pick(palette, {156, 94, 0}, {245, 195, 92});
}

QColor KelmTheme::workRed(const QPalette &palette) {
    return pick(palette, {181, 46, 47}, {255, 146, 146});
}

QColor KelmTheme::workWaiting(const QPalette &palette) {
    return pick(palette, {101, 101, 109}, {176, 176, 183});
}

QColor KelmTheme::workColor(WorkIndicatorState state, const QPalette &palette) {
    switch (state) {
    case WorkIndicatorState::running:
        return workBlue(palette);
    case WorkIndicatorState::completed:
        return workGreen(palette);
    case WorkIndicatorState::failed:
    case WorkIndicatorState::blocked:
        return workRed(palette);
    case WorkIndicatorState::needsInput:
    case WorkIndicatorState::ready:
    case WorkIndicatorState::stale:
        return workAmber(palette);
    case WorkIndicatorState::external:
        return workWaiting(palette);
    case WorkIndicatorState::pending:
    case WorkIndicatorState::cancelled:
    case WorkIndicatorState::skipped:
        break;
    }
    // Unlike the opaque work colours, this one is the window text at 62 percent opacity, so what
    // it is painted over shows through.
    QColor secondary = palette.color(QPalette::WindowText);
    secondary.setAlphaF(0.62f);
    return secondary;
}

QColor attentionColor(const TaskRun &run, const QPalette &palette, const QDateTime &now) {
    return KelmTheme::workColor(WorkIndicatorState(run, now), palette);
}

} // namespace kelm
