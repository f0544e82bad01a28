#include "model/relative_date.h"

#include <QLocale>

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

namespace kelm {

namespace {

// Making a formatter loads locale data: one is kept for the locale last asked for, on each thread.
const icu::RelativeDateTimeFormatter *formatter(const QString &localeName) {
    thread_local QString cachedName;
    thread_local std::unique_ptr<icu::RelativeDateTimeFormatter> cached;
    if (cached && cachedName == localeName)
        return cached.get();
    UErrorCode status = U_ZERO_ERROR;
    auto made = std::make_unique<icu::RelativeDateTimeFormatter>(icu::Locale(localeName.toUtf8().constData()),
                                                                 nullptr, UDAT_STYLE_SHORT,
                                                                 UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status))
        return nullptr;
    cached = std::move(made);
    cachedName = localeName;
    return cached.get();
}

} // namespace

QString relativeDate(const QString &text, const QDateTime &now) {
    const std::optional<QDateTime> instant = parseTimestamp(text);
    if (!instant)
        return dateLabel(text);
    const icu::RelativeDateTimeFormatter *format = formatter(QLocale().name());
    if (!format)
        return dateLabel(text);

    // The largest unit that the distance fills at least once, counted in whole units toward zero.
    const double seconds = double(now.msecsTo(*instant)) / 1000.0;
    const double distance = std::abs(seconds);
    struct Unit {
        double seconds;
        URelativeDateTimeUnit unit;
    };
    static constexpr Unit units[] = {
        {365.25 * 86400, UDAT_REL_UNIT_YEAR}, {30.44 * 86400, UDAT_REL_UNIT_MONTH},
        {7 * 86400, UDAT_REL_UNIT_WEEK},      {86400, UDAT_REL_UNIT_DAY},
        {3600, UDAT_REL_UNIT_HOUR},           {60, UDAT_REL_UNIT_MINUTE},
    };
    double count = std::trunc(distance);
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    for (const Unit &candidate : units) {
        if (distance >= candidate.seconds) {
            count = std::trunc(distance / candidate.seconds);
            unit = candidate.unit;
            break;
        }
    }
    // Now and the past read "ago": the formatter reads the sign of a negative zero.
    const double offset = seconds > 0 ? count : -count;
    icu::UnicodeString result;
    UErrorCode status = U_ZERO_ERROR;
    format->formatNumeric(offset, unit, result, status);
    if (U_FAILURE(status))
        return dateLabel(text);
    return QString(reinterpret_cast<const QChar *>(result.getBuffer()), result.length());
}

} // namespace kelm
