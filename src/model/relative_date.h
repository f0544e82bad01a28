// A core timestamp as a short relative time ("5 min. ago"), in the user's locale.
#pragma once

#include "model/timestamps.h"

#include <QDateTime>
#include <QString>

namespace kelm {

// An internet date-time (with or without fractional seconds) as the abbreviated relative time from `now`;
// any other text as dateLabel() shows it.
QString relativeDate(const QString &text, const QDateTime &now = currentTime());

} // namespace kelm
