// The time of day of a label, as people read it in their locale.
#pragma once

#include <QLocale>
#include <QString>
#include <QTime>

namespace kelm {

// `time` as the locale writes a short time, to the minute: the short pattern of some locales (the C
// locale's among them) carries seconds, which a label of the time something happened never shows.
QString shortTimeLabel(const QTime &time, const QLocale &locale);

} // namespace kelm
