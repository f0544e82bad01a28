// Counts agree with their noun and the parts of a line are joined by one rule that leaves out the empty
// ones. The sources are read for texts still put together by hand by the source lint (hand-built-text).
#include "model/text_parts.h"

#include <gtest/gtest.h>

namespace kelm {
namespace {

TEST(TextPartsTest, JoinsOnlyTheNonEmptyPieces) {
    struct Case {
        QStringList parts;
        QString joined;
    };
    const Case cases[] = {
        {{"Build 12", "Beta"}, "Build 12 \u00b7 Beta"},
        {{"Build 12", ""}, "Build 12"},
        {{"", "Beta"}, "Beta"},
        {{"", "", ""}, ""},
        {{"Ada", "  ", "Website"}, "Ada \u00b7 Website"},
        {{}, ""},
        {{"a", "b", "c"}, "a \u00b7 b \u00b7 c"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(joinedParts(c.parts), c.joined) << c.parts.join('|').toStdString();
    EXPECT_EQ(joinedParts({QStringLiteral("Build"), QString()}, QStringLiteral(" ")), "Build");
    EXPECT_EQ(joinedParts({QStringLiteral("Build"), QStringLiteral("7")}, QStringLiteral(" ")), "Build 7");
}

TEST(TextPartsTest, ANoteInBracketsOnlyWhenThereIsOne) {
    EXPECT_EQ(withNote("1.2", "34"), "1.2 (34)");
    EXPECT_EQ(withNote("1.2", ""), "1.2");
    EXPECT_EQ(withNote("1.2", " "), "1.2");
    EXPECT_EQ(withNote("", "34"), "(34)");
    EXPECT_EQ(withNote("", ""), "");
}

TEST(TextPartsTest, CountsAgreeWithTheirNoun) {
    EXPECT_EQ(countText(0, "agent", "agents"), "0 agents");
    EXPECT_EQ(countText(1, "agent", "agents"), "1 agent");
    EXPECT_EQ(countText(2, "agent", "agents"), "2 agents");
    EXPECT_EQ(countText(-1, "agent", "agents"), "-1 agents");
}

} // namespace
} // namespace kelm
