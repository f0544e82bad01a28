// A failed comparison of a text with a literal names both as text, whichever side the literal is on: the
// reader sees what was expected, not an address.
#include <QByteArray>
#include <QString>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

TEST(PrintedText, ALiteralComparedWithATextPrintsAsText) {
    const QString title = QStringLiteral("Loaded");
    const QByteArray bytes("loaded");
    // Named, so that the failure's copy of the expression does not hold the text.
    const char *const expected = "Loading";
    const char16_t *const expectedWide = u"Loading";
    const char *const expectedBytes = "loading";
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(title, expected), "Which is: \"Loading\"");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(expected, title), "Which is: \"Loading\"");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(title, expectedWide), "Which is: u\"Loading\"");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(bytes, expectedBytes), "Which is: \"loading\"");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(title, expected), "Which is: \"Loaded\"");
}

} // namespace
