// A wrapping label held to a number of lines: a text that needs more ends its last line in "…" within
// the label's width and offers the whole text as help; one that fits shows as it would without the limit.
#include "long_name_workspace.h"
#include "ui/text/wrapping_label.h"

#include <QFontMetrics>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;

namespace {

TEST(WrappingLabelLinesTest, ATextPastTheLimitEndsInAnEllipsisAndOffersItsWholeText) {
    struct Case {
        const char *text;
        QString value;
        int maximumLines;
        int lines; // shown
        bool cut;
    };
    const Case cases[] = {
        {"a short text under a limit", QStringLiteral("Ship the release"), 3, 1, false},
        {"a long text without a limit", LongNameWorkspace::spaced("Entry"), 0, -1, false},
        {"a long text held to three lines", LongNameWorkspace::spaced("Entry"), 3, 3, true},
        {"a long text held to one line", LongNameWorkspace::spaced("Entry"), 1, 1, true},
        {"an unbroken text held to two lines", LongNameWorkspace::unbroken("Entry"), 2, 2, true},
        {"a text of line feeds held to two lines", QStringLiteral("One\nTwo\nThree"), 2, 2, true},
        {"a text of exactly the limit", QStringLiteral("One\nTwo"), 2, 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ui::WrappingLabel label(c.value);
        label.setMaximumLines(c.maximumLines);
        const int width = 200;
        const int line = QFontMetrics(label.font()).lineSpacing();
        const int height = label.heightForWidth(width);
        if (c.lines > 0)
            EXPECT_NEAR(height, c.lines * line, c.lines + 1) << "lines shown: " << double(height) / line;
        else
            EXPECT_GT(height, 3 * line);
        label.resize(width, height);
        label.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
        // Painting sets the help; the text itself stays whole for callers and assistive technologies.
        QImage image(label.size(), QImage::Format_ARGB32);
        label.render(&image);
        EXPECT_EQ(label.text(), c.value);
        EXPECT_EQ(label.toolTip(), c.cut ? c.value : QString());
    }
}

} // namespace
