// The application's own colours. Each has a light and a dark value, chosen from the palette it is drawn
// with, so that a change between light and dark needs nothing rebuilt.
#pragma once

#include "model/task_run.h"
#include "model/timestamps.h"
#include "model/work_indicator_state.h"

#include <QColor>
#include <QDateTime>
#include <QPalette>

namespace kelm {

struct KelmTheme {
    // "Kelm Graphite": grey of white level 0.3 on a light palette, 0.7 on a dark one.
    static QColor accent(const QPalette &palette);
    static QColor accent(); // for the application palette
    static bool isDark(const QPalette &palette);

    // The work-state colours.
    static QColor workGreen(const QPalette &palette);
    static QColor workBlue(const QPalette &palette);
    static QColor workAmber(const QPalette &palette);
    static QColor workRed(const QPalette &palette);
    static QColor workWaiting(const QPalette &palette);
    // The colour a state is tinted with: one of the five, or the palette's secondary text colour for
    // pending, cancelled and skipped.
    static QColor workColor(WorkIndicatorState state, const QPalette &palette);
};

// The colour of the run's state now.
QColor attentionColor(const TaskRun &run, const QPalette &palette, const QDateTime &now = currentTime());

} // namespace kelm
