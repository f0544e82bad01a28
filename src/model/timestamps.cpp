/*
 * Reads the core's date texts by fixed character positions and writes them as labels in the user's
 * locale. Parsing checks shape first, then digits, then lets QDate and QTime judge whether the
 * values exist, and it reports failure as an absent value. Labels take the locale's own pattern,
 * split it into runs, drop or shorten some runs and join the rest, so the order of day, month and
 * hour stays the locale's. A text that is neither a timestamp nor a calendar date passes through
 * as its own label.
 */
#include "model/timestamps.h"

#include "model/time_label.h"

#include <QDate>
#include <QLocale>
#include <QTime>

namespace kelm {

namespace {

// Reads `count` decimal digits at `at`; -1 when any is not a digit.
int digits(QStringView text, qsizetype at, int count) {
    // No bound is tested here: the caller must already know that at + count stays within the text.
    // Leading zeros are fine, so "09" gives 9.
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[at + i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

std::optional<QDate> parseCalendarDate(QStringView text) {
    // The length is tested first because the two index reads and the digit reads below rely on ten
    // characters being there.
    if (text.size() != 10 || text[4] != u'-' || text[7] != u'-')
        return std::nullopt;
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    // Month 0 or 13 passes this test and is turned away by isValid below, as is 30 February.
    if (year < 1 || month < 0 || day < 0)
        return std::nullopt;
    const QDate date(year, month, day);
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

// A locale's date or time pattern in its runs: a quoted literal (quotes included, as it stands) or one
// letter or sign repeated.
QList<QStringView> patternRuns(QStringView pattern) {
    QList<QStringView> runs;
    for (qsizetype i = 0; i < pattern.size();) {
        qsizetype stop = i + 1;
        if (pattern[i] == u'\'') {
            // A quote that is never closed takes the rest of the pattern as its run, so the loop
            // still ends.
            const qsizetype end = pattern.indexOf(u'\'', i + 1);
            stop = end < 0 ? pattern.size() : end + 1;
        } else {
            // "d MMMM yyyy" splits into "d", " ", "MMMM", " " and "yyyy".
            while (stop < pattern.size() && pattern[stop] == pattern[i])
                ++stop;
        }
        runs.append(pattern.mid(i, stop - i));
        i = stop;
    }
    return runs;
}

// The locale's long date pattern without its weekday and with the short month name ("MMM d, yyyy").
QString abbreviatedDatePattern(const QLocale &locale) {
    // The runs are views into this string, so it must live as long as they are used.
    const QString pattern = locale.dateFormat(QLocale::LongFormat);
    const QList<QStringView> runs = patternRuns(pattern);
    QString result;
    const auto isSeparator = [](QChar c) { return !c.isLetter() && c != u'\''; };
    bool droppedWeekday = false;
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const QStringView run = runs[i];
        // Three or more d's name the weekday, one or two the day of the month. "dddd, MMMM d,
        // yyyy" loses "dddd", the comma and the space, then becomes "MMM d, yyyy".
        if (run.front() == u'd' && run.size() >= 3) {
            // The weekday goes with the separators after it.
            droppedWeekday = true;
            while (i + 1 < runs.size() && isSeparator(runs[i + 1].front()))
                ++i;
        } else if (run.front() == u'M' && run.size() >= 4) {
            result += QStringLiteral("MMM");
        } else {
            result += run;
        }
    }
    // A weekday at the end leaves the separators before it behind: "yyyy MMMM d, dddd" has become
    // "yyyy MMM d, " by now and is trimmed to "yyyy MMM d".
    if (droppedWeekday) {
        while (!result.isEmpty() && isSeparator(result.back()))
            result.chop(1);
    }
    return result;
}

// The locale's short time pattern without its seconds ("HH:mm:ss" is "HH:mm").
QString minutesTimePattern(const QLocale &locale) {
    const QString pattern = locale.timeFormat(QLocale::ShortFormat);
    QString result;
    for (const QStringView run : patternRuns(pattern)) {
        // Spaces are kept, so an AM/PM mark after the seconds stays apart: "h:mm:ss AP" becomes
        // "h:mm AP".
        if (run.front() == u's' || run.front() == u'z') {
            // The separator before the seconds goes with them.
            while (!result.isEmpty() && !result.back().isLetter() && result.back() != u'\'' &&
                   !result.back().isSpace())
                result.chop(1);
            continue;
        }
        result += run;
    }
    return result;
}

} // namespace

QString shortTimeLabel(const QTime &time, const QLocale &locale) {
    return locale.toString(time, minutesTimePattern(locale));
}

std::optional<QDateTime> parseTimestamp(const QString &text) {
    // yyyy-MM-ddTHH:mm:ss[.fff…](Z|±HH:mm)
    const QStringView view(text);
    // Nineteen characters up to the seconds and at least a "Z" make 20, which also keeps the index
    // reads here and the one at 19 within the text.
    const qsizetype size = view.size();
    if (size < 20 || view[4] != u'-' || view[7] != u'-' || view[10] != u'T' || view[13] != u':' ||
        view[16] != u':')
        return std::nullopt;
    const int year = digits(view, 0, 4);
    const int month = digits(view, 5, 2);
    const int day = digits(view, 8, 2);
    const int hour = digits(view, 11, 2);
    const int minute = digits(view, 14, 2);
    const int second = digits(view, 17, 2);
    if (year < 1 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    qsizetype at = 19;
    int millisecond = 0;
    if (view[at] == u'.') {
        const qsizetype start = ++at;
        while (at < size && view[at] >= u'0' && view[at] <= u'9')
            ++at;
        // One to nine digits are accepted. Missing places count as zero, so ".5" is 500 ms, and
        // ".1239" is cut to 123 ms.
        const qsizetype count = at - start;
        if (count == 0 || count > 9)
            return std::nullopt;
        // Kept to the millisecond, truncated.
        for (qsizetype i = 0; i < 3; ++i)
            millisecond = millisecond * 10 + (i < count ? view[start + i].unicode() - u'0' : 0);
    }
    // The fraction may have used up the text, and a time without a zone names no instant.
    if (at >= size)
        return std::nullopt;
    int offsetSeconds = 0;
    if (view[at] == u'Z') {
        ++at;
    } else if (view[at] == u'+' || view[at] == u'-') {
        // Sign, two digits, colon and two digits make exactly six characters, so this also rules
        // out trailing text.
        if (size - at != 6 || view[at + 3] != u':')
            return std::nullopt;
        const int offsetHours = digits(view, at + 1, 2);
        const int offsetMinutes = digits(view, at + 4, 2);
        if (offsetHours < 0 || offsetHours > 23 || offsetMinutes < 0 || offsetMinutes > 59)
            return std::nullopt;
        // "+02:00" gives 7200 and "-05:30" gives -19800.
        offsetSeconds = (offsetHours * 60 + offsetMinutes) * 60 * (view[at] == u'-' ? -1 : 1);
        at += 6;
    } else {
        return std::nullopt;
    }
    // Catches text after a "Z", which the length test of the numeric offset does not cover.
    if (at != size)
        return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, millisecond);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // The written time is local to its offset, so the offset is subtracted to reach UTC: 11:41 at
    // +02:00 is 09:41.
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
}

QString dateLabel(const QString &text) {
    const QLocale locale;
    // The two forms cannot be confused: a timestamp has at least 20 characters, a calendar date
    // exactly 10.
    if (const auto instant = parseTimestamp(text)) {
        const QDateTime local = instant->toLocalTime();
        return locale.toString(local.date(), abbreviatedDatePattern(locale)) + QStringLiteral(", ") +
               shortTimeLabel(local.time(), locale);
    }
    // A calendar date names its own day: no zone conversion, so every user sees the same weekday.
    if (const auto date = parseCalendarDate(text))
        return locale.toString(*date, QStringLiteral("dddd, d MMM"));
    return text;
}

} // namespace kelm
