#include "model/time_label.h"
#include "model/timestamps.h"
#include "zone_and_locale.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace kelm {
namespace {

using test::ZoneAndLocale;

const QLocale usEnglish(QLocale::English, QLocale::UnitedStates);

TEST(Timestamps, ParseAcceptsInternetDateTimesOnly) {
    const QDateTime instant(QDate(2025, 3, 3), QTime(9, 41, 0), Qt::UTC);
    struct Case {
        const char *text;
        std::optional<QDateTime> expected;
    } cases[] = {
        {"2025-03-03T09:41:00Z", instant},
        {"2025-03-03T09:41:00.000Z", instant},
        {"2025-03-03T09:41:00.123Z", instant.addMSecs(123)},
        {"2025-03-03T09:41:00.5Z", instant.addMSecs(500)},
        {"2025-03-03T09:41:00.123456789Z", instant.addMSecs(123)},
        {"2025-03-03T11:41:00+02:00", instant},
        {"2025-03-03T04:11:00-05:30", instant},
        {"2025-03-03T09:41:00-00:00", instant},
        {"2025-03-04T00:41:00.250+15:00", instant.addMSecs(250)},
        {"2024-02-29T00:00:00Z", QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::UTC)},
        // Not timestamps: no zone, bare dates, other shapes, impossible values.
        {"2025-03-03T09:41:00", std::nullopt},
        {"2025-03-03T09:41:00.123", std::nullopt},
        {"2025-03-03", std::nullopt},
        {"2025-03-03 09:41:00Z", std::nullopt},
        {"2025-03-03t09:41:00z", std::nullopt},
        {"2025-03-03T09:41Z", std::nullopt},
        {"2025-03-03T09:41:00.Z", std::nullopt},
        {"2025-03-03T09:41:00+0200", std::nullopt},
        {"2025-03-03T09:41:00+02", std::nullopt},
        {"2025-03-03T09:41:00Z ", std::nullopt},
        {" 2025-03-03T09:41:00Z", std::nullopt},
        {"2025-3-3T09:41:00Z", std::nullopt},
        {"2025-02-29T00:00:00Z", std::nullopt},
        {"2025-13-01T00:00:00Z", std::nullopt},
        {"2025-03-03T24:00:00Z", std::nullopt},
        {"2025-03-03T09:60:00Z", std::nullopt},
        {"2025-03-03T09:41:60Z", std::nullopt},
        {"2025-03-03T09:41:00+24:00", std::nullopt},
        {"0000-01-01T00:00:00Z", std::nullopt},
        {"2025-03-03T09:41:00.1234567890Z", std::nullopt},
        {"２０２５-03-03T09:41:00Z", std::nullopt},
        {"", std::nullopt},
        {"soon", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parseTimestamp(QString::fromUtf8(c.text));
        ASSERT_EQ(parsed.has_value(), c.expected.has_value());
        if (parsed) {
            EXPECT_EQ(*parsed, *c.expected) << parsed->toString(Qt::ISODateWithMs).toStdString();
        }
    }
}

TEST(Timestamps, DateLabelShowsTimestampsInTheUsersZone) {
    struct Case {
        const char *zone;
        const char *text;
        const char *label;
    } cases[] = {
        {"UTC", "2025-03-03T09:41:00Z", "Mar 3, 2025, 9:41 AM"},
        {"UTC", "2025-03-03T09:41:00.999Z", "Mar 3, 2025, 9:41 AM"},
        {"UTC", "2025-03-03T11:41:00+02:00", "Mar 3, 2025, 9:41 AM"},
        {"Asia/Tokyo", "2025-03-03T20:00:00Z", "Mar 4, 2025, 5:00 AM"},
        {"America/Los_Angeles", "2025-03-03T05:00:00Z", "Mar 2, 2025, 9:00 PM"},
        {"America/Los_Angeles", "2025-03-03T07:00:00+02:00", "Mar 2, 2025, 9:00 PM"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.text);
        const ZoneAndLocale setting(c.zone, usEnglish);
        // Qt's CLDR data may put a narrow no-break space before AM/PM.
        QString label = dateLabel(QString::fromLatin1(c.text));
        label.replace(QChar(0x202F), u' ');
        EXPECT_EQ(label, QString::fromLatin1(c.label));
    }
}

// The time something happened reads in hours and minutes, also in a locale whose own short time carries
// seconds (the C locale's, which a desktop without a language setting runs in).
TEST(Timestamps, TimesReadHoursAndMinutesInEveryLocale) {
    struct Case {
        QLocale locale;
        const char *time;
    } cases[] = {
        {QLocale::c(), "07:38"},
        {usEnglish, "7:38 AM"},
        {QLocale(QLocale::German, QLocale::Germany), "07:38"},
        {QLocale(QLocale::Finnish, QLocale::Finland), "7.38"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "07:38"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        QString time = shortTimeLabel(QTime(7, 38, 3), c.locale);
        time.replace(QChar(0x202F), u' ');
        EXPECT_EQ(time, QString::fromLatin1(c.time));
        const ZoneAndLocale setting("UTC", c.locale);
        QString label = dateLabel(QStringLiteral("2025-03-03T07:38:03Z"));
        label.replace(QChar(0x202F), u' ');
        EXPECT_TRUE(label.endsWith(QLatin1String(", ") + QLatin1String(c.time))) << label.toStdString();
    }
}

TEST(Timestamps, DateLabelShowsCalendarDatesOnTheirOwnDay) {
    for (const char *zone :
         {"UTC", "Pacific/Kiritimati", "Pacific/Pago_Pago", "America/Los_Angeles", "Asia/Tokyo"}) {
        SCOPED_TRACE(zone);
        const ZoneAndLocale setting(zone, usEnglish);
        EXPECT_EQ(dateLabel("2025-03-03"), "Monday, 3 Mar");
        EXPECT_EQ(dateLabel("2025-06-02"), "Monday, 2 Jun");
        EXPECT_EQ(dateLabel("2024-12-31"), "Tuesday, 31 Dec");
    }
    const ZoneAndLocale german("Europe/Berlin", QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(dateLabel("2025-03-03"), "Montag, 3 März");
}

TEST(Timestamps, DateLabelReturnsOtherTextUnchanged) {
    const ZoneAndLocale setting("UTC", usEnglish);
    for (const char *text : {"", "soon", "03/03/2025", "2025-3-3", "2025-02-30", "2025-03-03T09:41:00",
                             "2025-03-03T09:41", "2025-03-03 ", "Monday"})
        EXPECT_EQ(dateLabel(QString::fromLatin1(text)), QString::fromLatin1(text)) << text;
}

TEST(Timestamps, DateLabelFollowsTheLocale) {
    const ZoneAndLocale setting("Europe/Berlin", QLocale(QLocale::German, QLocale::Germany));
    const QString label = dateLabel("2025-03-03T09:41:00Z");
    EXPECT_TRUE(label.startsWith("3. März 2025")) << label.toStdString();
    EXPECT_TRUE(label.endsWith("10:41")) << label.toStdString();
}

} // namespace
} // namespace kelm
