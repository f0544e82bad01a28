#include "core/error_tail.h"

#include <QList>

#include <gtest/gtest.h>

using kelm::ErrorTail;

namespace {

struct TailCase {
    const char *name;
    QList<QByteArray> writes;
    QString text;
};

QByteArray repeated(const char *unit, qsizetype bytes) {
    QByteArray out;
    while (out.size() < bytes)
        out += unit;
    return out.first(bytes);
}

class ErrorTailTable : public ::testing::TestWithParam<TailCase> {};

TEST_P(ErrorTailTable, Text) {
    ErrorTail tail;
    for (const QByteArray &write : GetParam().writes)
        tail.append(write);
    EXPECT_LE(tail.bytes().size(), ErrorTail::limit);
    EXPECT_EQ(tail.text(), GetParam().text);
}

// "€" is three bytes and "😀" four. The kept 16,384 bytes start on a
// character, or one, two or three bytes into one, depending on the suffix.
INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorTailTable,
    ::testing::Values(TailCase{"Nothing", {}, ""}, TailCase{"OneLine", {"boom\n"}, "boom\n"},
                      TailCase{"ManyWritesKeptInOrder", {"a", "b", "c\n"}, "abc\n"},
                      TailCase{"LastBytesOfALongStream",
                               {repeated("0123456789", 20000)},
                               QString::fromLatin1(repeated("0123456789", 20000).last(16384))},
                      TailCase{"CutAfterManySmallWrites", QList<QByteArray>(2000, "0123456789"),
                               QString::fromLatin1(repeated("0123456789", 20000).last(16384))},
                      TailCase{"OneHugeWrite",
                               {repeated("0123456789", 100000)},
                               QString::fromLatin1(repeated("0123456789", 100000).last(16384))},
                      TailCase{"CutOnACharacterBoundary",
                               {repeated("\xE2\x82\xAC", 21000) + "a"},
                               QString(5461, QChar(0x20AC)) + "a"},
                      TailCase{"CutLeavesOneContinuationByte",
                               {repeated("\xE2\x82\xAC", 21000) + "end"},
                               QString(5460, QChar(0x20AC)) + "end"},
                      TailCase{"CutLeavesTwoContinuationBytes",
                               {repeated("\xE2\x82\xAC", 21000) + "en"},
                               QString(5460, QChar(0x20AC)) + "en"},
                      TailCase{"CutLeavesThreeContinuationBytes",
                               {repeated("\xF0\x9F\x98\x80", 20000) + "z"},
                               QString::fromUtf8(repeated("\xF0\x9F\x98\x80", 4095 * 4)) + "z"},
                      TailCase{"InvalidUtf8ReadsAsNothing", {"bad \xFF byte"}, ""},
                      TailCase{"StrayContinuationWithoutACut", {"\x80ok"}, ""},
                      TailCase{"InvalidAfterACutStillNothing", {repeated("a", 20000) + "\xFF"}, ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ErrorTail, ExitMessage) {
    EXPECT_EQ(kelm::coreExitMessage(3, QStringLiteral("fatal: no data\n")),
              QStringLiteral("The local core stopped (3). fatal: no data\n"));
    EXPECT_EQ(kelm::coreExitMessage(15, {}), QStringLiteral("The local core stopped (15). "));
}

} // namespace
