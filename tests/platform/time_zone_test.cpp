// The time zone a new project is created in: always a name the core accepts.
#include "platform/time_zone.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace kelm;

namespace {

TEST(TimeZoneName, SystemIdsBecomeIanaNamesOrUtc) {
    if (!QFile::exists(QStringLiteral("/usr/share/zoneinfo/Europe/Berlin")))
        GTEST_SKIP() << "no zoneinfo folder (tzdata)";
    const struct {
        const char *systemId;
        const char *expected;
    } cases[] = {
        {"Europe/Berlin", "Europe/Berlin"},
        {"America/Argentina/Buenos_Aires", "America/Argentina/Buenos_Aires"},
        {":Europe/Berlin", "Europe/Berlin"},
        {"/usr/share/zoneinfo/Europe/Berlin", "Europe/Berlin"},
        {":/usr/share/zoneinfo/Europe/Berlin", "Europe/Berlin"},
        {"/usr/share/zoneinfo/posix/Asia/Tokyo", "Asia/Tokyo"},
        {"/usr/share/zoneinfo/right/Asia/Tokyo", "Asia/Tokyo"},
        {"posix/Asia/Tokyo", "Asia/Tokyo"},
        // Links and legacy names that Qt leaves out of its list are IANA names all the same.
        {"Etc/UTC", "Etc/UTC"},
        {"US/Eastern", "US/Eastern"},
        {"CET", "CET"},
        {"EST5EDT", "EST5EDT"},
        {"Etc/GMT+5", "Etc/GMT+5"},
        {"UTC", "UTC"},
        // POSIX rules name no zone.
        {"CET-1CEST", "UTC"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "UTC"},
        {"UTC0", "UTC"},
        {"<+0330>-3:30", "UTC"},
        // Qt's own offset ids are no IANA names.
        {"UTC+01:00", "UTC"},
        // Nothing, unknown zones, and files of the zoneinfo folder that are not zones.
        {"", "UTC"},
        {":", "UTC"},
        {"Europe/Nowhere", "UTC"},
        {"/usr/share/zoneinfo/Europe/Nowhere", "UTC"},
        {"/usr/share/zoneinfo/", "UTC"},
        {"/etc/passwd", "UTC"},
        {"../../../etc/passwd", "UTC"},
        {"Europe/../Europe/Berlin", "UTC"},
        {"posixrules", "UTC"},
        {"localtime", "UTC"},
        {"zone.tab", "UTC"},
        {"Factory", "UTC"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.systemId);
        EXPECT_EQ(ianaTimeZoneName(c.systemId), QString::fromLatin1(c.expected));
    }
}

TEST(TimeZoneName, ALinkIntoTheZoneFolderIsFollowed) {
    // As /etc/localtime is on most systems; made here, since a machine may have a copy or nothing there.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char *target;
        const char *expected;
    } cases[] = {
        {"/usr/share/zoneinfo/Europe/Berlin", "Europe/Berlin"},
        {"/usr/share/zoneinfo/posix/Asia/Tokyo", "Asia/Tokyo"},
        {"/usr/share/zoneinfo/Europe/Nowhere", "UTC"},
        {"/etc/passwd", "UTC"},
    };
    int made = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target);
        const QString link = dir.filePath(QStringLiteral("localtime%1").arg(++made));
        ASSERT_TRUE(QFile::link(QString::fromLatin1(c.target), link));
        EXPECT_EQ(ianaTimeZoneName((QStringLiteral(":") + link).toUtf8()), QString::fromLatin1(c.expected));
    }
}

} // namespace
