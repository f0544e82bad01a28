// A target day ("yyyy-MM-dd") and the moment a date picker shows for it: noon of that day in one time
// zone, so that the day read back in the same zone is the day written, whatever its offset from UTC.
#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace kelm::PlanningDate {

// The Gregorian year, month and day of `moment` in `zone`, as "%04d-%02d-%02d".
QString string(const QDateTime &moment, const QTimeZone &zone);

// Noon of the day `value` names in `zone`; absent unless `value` is the canonical form of a real day
// (2024-3-5, 2024-02-30, " 2024-03-05" and "2024-03-05T10:00" give none).
std::optional<QDateTime> date(const std::optional<QString> &value, const QTimeZone &zone);

} // namespace kelm::PlanningDate
