/*
 * Checks how the core's error output is kept and how it is turned into words for a person.
 * ErrorTail collects writes and keeps only the last part of the stream, which it returns as text.
 * coreExitMessage makes a message from the exit status and such text, and plainFailure strips
 * system codes from a single sentence. The tables give the exact wording expected, so a change of
 * wording in the code has to be made here too.
 */
#include "core/error_tail.h"
#include "core/plain_failure.h"

#include <QList>

#include <gtest/gtest.h>

using kelm::ErrorTail;

namespace {

// The writes are appended in order to one tail, and text is what the tail must read as after the
// last of them.
struct TailCase {
    const char *name;
    QList<QByteArray> writes;
    QString text;
};

// Repeats the unit until there are enough bytes, then cuts to the exact count: 25 bytes of a
// ten-byte unit are built as 30 and shortened. The length is in bytes, so for a multi-byte
// character it should be a multiple of that character's size, or the last one is cut.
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
    // The limit applies to the raw bytes kept, however the writes were divided: 2,000 small writes
    // and one of 100,000 bytes must both end within it.
    EXPECT_LE(tail.bytes().size(), ErrorTail::limit);
    // With the suffix "end", 16,381 of the 16,384 kept bytes are left for three-byte characters:
    // 5,460 whole ones and one stray byte, which is left out. Such leading bytes are forgiven only
    // after a cut. A stray byte at the start of a short stream, or an invalid byte elsewhere,
    // makes the whole text empty.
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

// What the owner reads when the core ends by itself, and what a refusal from the core reads as: the cause in
// plain words, never a status, a signal number or the system's error code.
struct StopCase {
    const char *name;
    // The exit code, or the number of the signal when signalled is true.
    int status;
    bool signalled;
    QString written; // the core's standard error
    QString expected;
};

TEST(ErrorTail, ExitMessageSaysTheCauseWithoutRawCodes) {
    const QString unexpected =
        QStringLiteral("The local core stopped unexpectedly. Quit and reopen Kelm to start it again.");
    const QString runtime =
        QStringLiteral("Kelm\u2019s runtime (Helpers/node) could not start, so your workspace "
                       "could not be opened. Reinstall Kelm, then open it again.");
    const QString readOnly =
        QStringLiteral("Kelm cannot write to its data folder /data/kelm: the disk it is on "
                       "is read-only. Make it writable, then open Kelm again.");
    // A signal gives the general message whatever was written before it. Exit codes 127 and 126,
    // the usual ones for a program not found or not executable, blame the runtime even if it wrote
    // something. Otherwise the core's last line is used as the cause, so an earlier log line is
    // left out. Silence or a stack trace names no cause and falls back to the general message.
    const StopCase cases[] = {
        {"KilledMidTurn", 9, true, {}, unexpected},
        {"CrashedWithAStackTrace", 11, true, QStringLiteral("Error: boom\n    at x (y.js:1)\n"), unexpected},
        {"RuntimeNotFound", 127, false, QStringLiteral("node: broken runtime\n"), runtime},
        {"RuntimeNotExecutable", 126, false, {}, runtime},
        {"QuietEnd", 0, false, {}, unexpected},
        {"TheCoresOwnWordsAfterItsLog", 1, false,
         QStringLiteral(
             "Kelm could not rewrite /d/workspace.json because the disk is full; its changes are kept "
             "in /d/journal.\n") +
             readOnly + QStringLiteral("\n"),
         QStringLiteral("The local core stopped. ") + readOnly},
        {"AnOlderCoreWithCodes", 1, false,
         QStringLiteral("Kelm could not open its data folder /data/kelm (EROFS: read-only file system, open "
                        "'/data/kelm/workspace.lock.8384'). Check that it exists and can be written.\n"),
         QStringLiteral(
             "The local core stopped. Kelm could not open its data folder /data/kelm (read-only file "
             "system). Check that it exists and can be written.")},
        {"OneLineOfItsOwn", 3, false, QStringLiteral("fatal: no data\n"),
         QStringLiteral("The local core stopped. fatal: no data")},
        {"AStackTraceIsNotACause", 1, false,
         QStringLiteral(
             "/x/core.cjs:10\n  throw e;\n  ^\n\nError: boom\n    at f (/x/core.cjs:10:3)\n\nNode.js v18\n"),
         unexpected},
    };
    for (const StopCase &c : cases)
        EXPECT_EQ(kelm::coreExitMessage(c.status, c.signalled, c.written), c.expected) << c.name;
}

TEST(ErrorTail, RefusalsLoseTheSystemsCodesAndKeepTheirWords) {
    // What goes is the code with its colon, even when doubled, and the system call with its paths
    // after the comma: "ENOSPC: ENOSPC: no space left on device, write" becomes "no space left on
    // device". The closing bracket and full stop stay. The last two rows guard ordinary text: the
    // word open before a quoted name is kept without a code, and ETA: looks like a code but is not
    // one.
    const struct {
        const char *name;
        QString sent;
        QString shown;
    } cases[] = {
        {"DoubledCode",
         QStringLiteral("Kelm could not save the change (ENOSPC: ENOSPC: no space left on device, write)."),
         QStringLiteral("Kelm could not save the change (no space left on device).")},
        {"CallAndPath",
         QStringLiteral("Could not open it (EACCES: permission denied, open '/a/b c/x.json')."),
         QStringLiteral("Could not open it (permission denied).")},
        {"Rename", QStringLiteral("EXDEV: cross-device link not permitted, rename '/a' -> '/b'"),
         QStringLiteral("cross-device link not permitted")},
        {"NoCodeStaysAsWritten", QStringLiteral("Read, write and open 'this' (2 steps)."),
         QStringLiteral("Read, write and open 'this' (2 steps).")},
        {"CapitalsThatAreNoCode", QStringLiteral("ETA: tomorrow"), QStringLiteral("ETA: tomorrow")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kelm::plainFailure(c.sent), c.shown) << c.name;
}

} // namespace
