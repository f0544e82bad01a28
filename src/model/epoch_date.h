// Instants the core sends as seconds since the epoch, and how a person reads them.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace kelm {

// The local date and time `seconds` after 1970-01-01 00:00 UTC. Any finite value is held to the years
// 1 to 9999 first: converting a larger one to milliseconds would overflow. Not a number reads as the epoch.
QDateTime localTimeFromEpochSeconds(double seconds);

// The month's abbreviation, the day and the year in the locale's own order ("Dec 13, 2026",
// "13. Dez. 2026"); the locale's short form where its long one names no month.
QString abbreviatedDate(const QDate &date, const QLocale &locale);

} // namespace kelm
