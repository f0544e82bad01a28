// The usage chip as drawn: its menu arrow follows the text and never covers a letter of it.
#include "team/conversation/team_usage_view.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace kelm;

namespace {

TeamRateWindow usageWindow(double used, qint64 minutes) {
    TeamRateWindow window;
    window.usedPercent = used;
    window.windowDurationMins = minutes;
    return window;
}

TEST(TeamUsageViewTest, TheMenuArrowFollowsTheTextWithoutCoveringIt) {
    struct Case {
        std::optional<TeamRateWindow> primary;
        std::optional<TeamRateWindow> secondary;
        QString text;
    };
    const QList<Case> cases{
        {usageWindow(0, 300), usageWindow(0, 10080), QString::fromUtf8("5h 100% left · Weekly 100% left")},
        {usageWindow(42, 10080), std::nullopt, "Weekly 58% left"},
        {usageWindow(100, 90), std::nullopt, "90m 0% left"},
    };
    for (const Case &entry : cases) {
        TeamState state;
        state.rateLimits = TeamRateLimits{std::nullopt, std::nullopt, entry.primary, entry.secondary};
        TeamUsageView view;
        view.show(state);
        ASSERT_EQ(view.text(), entry.text);
        view.resize(view.sizeHint());
        const QImage image = view.grab().toImage();
        const QColor background = image.pixelColor(0, 0);
        auto inkIn = [&](int x) {
            for (int y = 0; y < image.height(); ++y)
                if (image.pixelColor(x, y) != background)
                    return true;
            return false;
        };
        const QRect arrow = view.arrowRect();
        ASSERT_FALSE(arrow.isEmpty());
        bool arrowDrawn = false;
        for (int x = arrow.left(); x <= arrow.right(); ++x)
            arrowDrawn = arrowDrawn || inkIn(x);
        EXPECT_TRUE(arrowDrawn) << "the arrow is drawn where the chip says";
        // The text's ink left of the arrow is as wide as the text: none of it runs under the arrow.
        int first = -1;
        int last = -1;
        for (int x = 0; x < arrow.left(); ++x) {
            if (inkIn(x)) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        const int textWidth = view.fontMetrics().tightBoundingRect(entry.text).width();
        EXPECT_GE(last - first + 1, textWidth - 1)
            << entry.text.toStdString() << ": the text ends under the arrow at x " << arrow.left()
            << " (text from x " << first << ", " << textWidth << " wide, chip " << view.width() << " wide)";
        EXPECT_LT(last, arrow.left() - 1) << entry.text.toStdString() << ": no gap before the arrow";
    }
}

} // namespace
