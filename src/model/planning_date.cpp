/*
 * Converts between a moment and the text of its calendar day in a given time zone. date() parses
 * loosely, then formats its own result with string() and compares.
 */
#include "model/planning_date.h"

#include <QStringList>

namespace kelm::PlanningDate {

QString string(const QDateTime &moment, const QTimeZone &zone) {
    const QDate day = moment.toTimeZone(zone).date();
    return QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
}

std::optional<QDateTime> date(const std::optional<QString> &value, const QTimeZone &zone) {
    if (!value)
        return std::nullopt;
    QList<int> numbers;
    for (const QString &piece : value->split(QLatin1Char('-'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int number = piece.toInt(&ok, 10);
        if (ok)
            numbers.append(number);
    }
    // Pieces that are not numbers were dropped, so "2024-03-05T10:00" leaves two and stops here.
    // "2024-3-5" leaves three and fails only at the final comparison with "2024-03-05".
    if (numbers.size() != 3)
        return std::nullopt;
    const QDate day(numbers[0], numbers[1], numbers[2]);
    if (!day.isValid() || !zone.isValid())
        return std::nullopt;
    const QDateTime noon(day, QTime(12, 0), zone);
    if (!noon.isValid())
        return std::nullopt;
    // Only the canonical spelling of the day it names: a rolled-over or padded form reads back different.
    if (string(noon, zone) != *value)
        return std::nullopt;
    return noon;
}

} // namespace kelm::PlanningDate
