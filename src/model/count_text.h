// A count and the noun it counts, in the form that agrees with it: "1 project", "0 projects", "2 projects".
#pragma once

#include <QString>

namespace kelm {

// `count` followed by `one` when it is exactly one, by `many` otherwise (zero included).
inline QString countText(qint64 count, const QString &one, const QString &many) {
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? one : many);
}

} // namespace kelm
