/*
 * Reads a typed daily allowance by hand, one character at a time, and supplies the message for a
 * refused one.
 */
#include "model/daily_pace.h"

namespace kelm::DailyPace {

std::optional<qint64> parse(const QString &text) {
    qsizetype index = 0;
    bool negative = false;
    if (index < text.size() && (text[index] == QLatin1Char('+') || text[index] == QLatin1Char('-'))) {
        negative = text[index] == QLatin1Char('-');
        ++index;
    }
    // Refuses empty text and a lone sign.
    if (index == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; index < text.size(); ++index) {
        const QChar c = text[index];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        // Anything past the maximum is refused anyway; stopping the sum there keeps it from overflowing.
        if (value <= maximum)
            value = value * 10 + (c.unicode() - '0');
    }
    // "-0" passes as 0 while "-5" is refused. For "123456" the sum stops at 12345, still above the
    // maximum, though later characters are still checked.
    if (value > maximum || (negative && value != 0))
        return std::nullopt;
    return value;
}

QString refusal() {
    return QStringLiteral("Enter a whole number from 0 to 10,000. Zero turns on No daily limit.");
}

} // namespace kelm::DailyPace
