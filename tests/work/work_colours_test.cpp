/*
 * Checks the work colours against a light and a dark palette, and then which of them a run's state
 * selects. Both tests build their palettes with the same helper and call the colour functions
 * directly, with no widget involved. Where a lease decides the colour, the current time is passed
 * in, so the result does not depend on the day the test runs.
 */
#include "../model/work_records.h"
#include "ui/theme/kelm_theme.h"

#include <gtest/gtest.h>

namespace kelm {
namespace {

// The text colour follows the window's lightness: grey 236 is about 0.93 and gets black text, grey
// 40 is about 0.16 and gets white.
QPalette palette(const QColor &window) {
    QPalette made;
    made.setColor(QPalette::Window, window);
    made.setColor(QPalette::WindowText, window.lightnessF() < 0.5 ? Qt::white : Qt::black);
    return made;
}

TEST(WorkColours, FollowThePaletteTheyAreDrawnWith) {
    const QPalette light = palette(QColor(236, 236, 236));
    const QPalette dark = palette(QColor(40, 40, 40));
    struct Case {
        QColor (*colour)(const QPalette &);
        QColor light, dark;
    } cases[] = {
        {KelmTheme::workGreen, QColor(32, 122, 57), QColor(86, 196, 119)},
        {KelmTheme::workBlue, QColor(23, 100, 186), QColor(109, 177, 255)},
        {KelmTheme::workAmber, QColor(156, 94, 0), QColor(245, 195, 92)},
        {KelmTheme::workRed, QColor(181, 46, 47), QColor(255, 146, 146)},
        {KelmTheme::workWaiting, QColor(101, 101, 109), QColor(176, 176, 183)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.colour(light), c.light);
        EXPECT_EQ(c.colour(dark), c.dark);
        EXPECT_EQ(c.colour(light).alpha(), 255);
    }
    EXPECT_EQ(KelmTheme::accent(dark), QColor::fromRgbF(0.7f, 0.7f, 0.7f));
    EXPECT_EQ(KelmTheme::accent(light), QColor::fromRgbF(0.3f, 0.3f, 0.3f));
}

TEST(WorkColours, AttentionColourOfARunsState) {
    const QPalette light = palette(QColor(236, 236, 236));
    TaskRun external = test::workRun("r", "waiting");
    external.waitingFor = QStringLiteral("external");
    TaskRun running = test::workRun("r");
    running.claimExpiresAt = QStringLiteral("2030-01-01T00:00:00Z");
    EXPECT_EQ(attentionColor(test::workRun("r", "blocked"), light), KelmTheme::workRed(light));
    EXPECT_EQ(attentionColor(external, light), KelmTheme::workWaiting(light));
    EXPECT_EQ(attentionColor(running, light, test::workNow()), KelmTheme::workBlue(light));
    // The same run as above, judged one year after its claim expired on 1 January 2030, turns from
    // blue to amber.
    EXPECT_EQ(attentionColor(running, light, QDateTime(QDate(2031, 1, 1), QTime(0, 0), Qt::UTC)),
              KelmTheme::workAmber(light))
        << "stale once the lease ran out";
    EXPECT_EQ(attentionColor(test::workRun("r", "completed"), light), KelmTheme::workGreen(light));
    const QColor cancelled = attentionColor(test::workRun("r", "cancelled"), light);
    // rgb() leaves the alpha out, so the hue is compared here and the translucency on its own
    // below. Comparing the whole colours would fail.
    EXPECT_EQ(cancelled.rgb(), light.color(QPalette::WindowText).rgb()) << "the secondary text colour";
    EXPECT_LT(cancelled.alphaF(), 1.0f);
}

} // namespace
} // namespace kelm
