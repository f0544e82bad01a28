#include "model/epoch_date.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace kelm {

QDateTime localTimeFromEpochSeconds(double seconds) {
    // Noon of the first and of the last day, which fall on those days in every time zone.
    constexpr double first = -62135553600.0; // 0001-01-01 12:00 UTC
    constexpr double last = 253402257600.0;  // 9999-12-31 12:00 UTC
    const double held = std::isnan(seconds) ? 0.0 : std::clamp(seconds, first, last);
    return QDateTime::fromMSecsSinceEpoch(qint64(held * 1000.0), Qt::UTC).toLocalTime();
}

QString abbreviatedDate(const QDate &date, const QLocale &locale) {
    // The long form drops its weekday and abbreviates its month; the short form alone would write the
    // month as digits.
    const QString longDate = locale.dateFormat(QLocale::LongFormat);
    if (!longDate.contains(QLatin1String("MMMM")))
        return locale.toString(date, QLocale::ShortFormat);
    QString abbreviated = longDate;
    abbreviated.replace(QLatin1String("MMMM"), QLatin1String("MMM"));
    abbreviated.remove(QRegularExpression(QStringLiteral("dddd[,]?\\s*")));
    return locale.toString(date, abbreviated.trimmed());
}

} // namespace kelm
