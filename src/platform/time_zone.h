// The time zone the core is told about: it takes IANA names only.
#pragma once

#include <QByteArray>
#include <QString>

namespace kelm {

// The IANA name behind a system time zone id, or "UTC" when there is none. The id is what
// QTimeZone::systemTimeZoneId() answers, which passes TZ through as set: a name (":Europe/Berlin"), a path
// into the zoneinfo folder (":/usr/share/zoneinfo/Europe/Berlin") or a POSIX rule ("CET-1CEST") that names
// no zone at all.
QString ianaTimeZoneName(const QByteArray &systemId);

// ianaTimeZoneName() of this system's time zone.
QString systemIanaTimeZoneName();

} // namespace kelm
