// Points in time as the core writes them. Records keep timestamps and calendar dates as text; readers
// parse them only when they need an instant.
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace kelm {

// The instant of an internet date-time ("2025-03-03T09:41:00.123Z", "2025-03-03T11:41:00+02:00"), in
// UTC; absent for anything else, a bare date or a time without a zone included. Fractional seconds
// are kept to the millisecond.
std::optional<QDateTime> parseTimestamp(const QString &text);

// The label shown for a timestamp (abbreviated date and short time in the user's locale and time
// zone) or for a calendar date "yyyy-MM-dd" ("Monday, 3 Mar": the date's own weekday in every time
// zone). Any other text is returned unchanged.
QString dateLabel(const QString &text);

// The current time, the default "now" of every label that depends on a lease or a due time.
inline QDateTime currentTime() {
    return QDateTime::currentDateTimeUtc();
}

} // namespace kelm
