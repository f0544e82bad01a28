// The daily allowance of a collection as the owner types it: a plain whole number of new tasks a day.
#pragma once

#include <QString>

#include <optional>

namespace kelm::DailyPace {

inline constexpr qint64 maximum = 10000;

// The allowance in 0...10,000 that `text` writes in base 10: an optional "+" or "-" and one or more ASCII
// digits, nothing else (no spaces, no separators). Absent for anything else or a value out of range.
std::optional<qint64> parse(const QString &text);

// Why a typed allowance was refused.
QString refusal();

} // namespace kelm::DailyPace
