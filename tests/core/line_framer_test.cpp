/*
 * Feeds byte streams to LineFramer in many different cuts and checks that the same lines come out,
 * without their newline, while an unfinished rest stays in pending(). Bytes go in either through
 * push or by writing into the space from reserve and then calling commit; both hand finished lines
 * to a callback during the call. The last test also takes a part of a line out of the framer as
 * PaddedBytes and checks whether it was copied or kept its address.
 */
#include "core/line_framer.h"

#include <QByteArray>
#include <QList>

#include <optional>

#include <gtest/gtest.h>

using kelm::LineFramer;
using kelm::PaddedBytes;

namespace {

struct FramingCase {
    const char *name;
    QList<QByteArray> chunks;
    QList<QByteArray> lines;
    QByteArray pending;
};

// Collects the lines of all chunks in one list. The framer comes from the caller, who can then ask
// it what is still pending.
QList<QByteArray> frame(LineFramer &framer, const QList<QByteArray> &chunks) {
    QList<QByteArray> lines;
    for (const QByteArray &chunk : chunks) {
        framer.push(chunk, [&](std::string_view line) {
            // Every line must be readable a little past its end.
            const char *end = line.data() + line.size();
            // The volatile read cannot be optimized away, so AddressSanitizer reports it if the
            // padding reaches past the allocation.
            volatile char last = end[LineFramer::padding - 1];
            (void)last;
            // Copied, because the view is handed out for the callback and the list is compared
            // after later chunks have been pushed.
            lines.append(QByteArray(line.data(), qsizetype(line.size())));
        });
    }
    return lines;
}

class LineFramerTable : public ::testing::TestWithParam<FramingCase> {};

TEST_P(LineFramerTable, SplitsLines) {
    const FramingCase &c = GetParam();
    LineFramer framer;
    EXPECT_EQ(frame(framer, c.chunks), c.lines);
    EXPECT_EQ(framer.pending().toByteArray(), c.pending);
}

// In TailCompletedLater the first chunk yields {"a":1} and leaves {"b" waiting; the second adds
// :2} and a newline, which yields {"b":2} and leaves nothing. Content is not examined: garbage,
// control bytes and a carriage return come through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Chunks, LineFramerTable,
    ::testing::Values(
        FramingCase{"OneLine", {"{\"a\":1}\n"}, {"{\"a\":1}"}, ""},
        FramingCase{"TwoMessagesInOneRead", {"{\"a\":1}\n{\"b\":2}\n"}, {"{\"a\":1}", "{\"b\":2}"}, ""},
        FramingCase{"PartialLineWaits", {"{\"a\":"}, {}, "{\"a\":"},
        FramingCase{"LineOverThreeChunks", {"{\"a\"", ":1", "}\n"}, {"{\"a\":1}"}, ""},
        FramingCase{"DataAfterAMessage", {"{\"a\":1}\n{\"b\""}, {"{\"a\":1}"}, "{\"b\""},
        FramingCase{"TailCompletedLater", {"{\"a\":1}\n{\"b\"", ":2}\n"}, {"{\"a\":1}", "{\"b\":2}"}, ""},
        FramingCase{"GarbageIsStillALine", {"garbage\n\x01\x02\n"}, {"garbage", "\x01\x02"}, ""},
        FramingCase{"EmptyLines", {"\n\n"}, {"", ""}, ""},
        FramingCase{"NewlineAlone", {"{\"a\":1}", "\n"}, {"{\"a\":1}"}, ""},
        FramingCase{"CarriageReturnKept", {"x\r\n"}, {"x\r"}, ""},
        FramingCase{"EmptyChunksIgnored", {"", "a", "", "\n"}, {"a"}, ""}),
    [](const auto &info) { return std::string(info.param.name); });

// Every way of cutting the same stream gives the same lines.
TEST(LineFramer, AnySplitPointGivesTheSameLines) {
    // Has an empty line, a two-byte character that a cut can split, and a tail without a newline.
    const QByteArray stream = "{\"id\":\"1\"}\n\n[1,2]\n{\"x\":\"\xC3\xA9\"}\ntail";
    const QList<QByteArray> expected = {"{\"id\":\"1\"}", "", "[1,2]", "{\"x\":\"\xC3\xA9\"}"};
    for (qsizetype first = 0; first <= stream.size(); ++first) {
        // Starting at `first` and including both ends of the stream also makes empty chunks. The
        // 33 bytes give 595 pairs of cuts.
        for (qsizetype second = first; second <= stream.size(); ++second) {
            LineFramer framer;
            const QList<QByteArray> lines = frame(
                framer, {stream.first(first), stream.sliced(first, second - first), stream.sliced(second)});
            ASSERT_EQ(lines, expected) << "cut at " << first << " and " << second;
            ASSERT_EQ(framer.pending().toByteArray(), QByteArray("tail"));
        }
    }
}

TEST(LineFramer, LongLineInManyChunks) {
    // Comes to 48 chunks of 65536 bytes and one of 17, so the partial line has to survive repeated
    // growth of the buffer before its newline arrives.
    const QByteArray line(3 * 1024 * 1024 + 17, 'x');
    LineFramer framer;
    QList<QByteArray> chunks;
    for (qsizetype at = 0; at < line.size(); at += 65536)
        chunks.append(line.sliced(at, std::min<qsizetype>(65536, line.size() - at)));
    chunks.append("\nnext");
    const QList<QByteArray> lines = frame(framer, chunks);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.first(), line);
    EXPECT_EQ(framer.pending().toByteArray(), QByteArray("next"));
}

TEST(LineFramer, ReadingStraightIntoTheBuffer) {
    LineFramer framer;
    QList<QByteArray> lines;
    const QByteArray bytes = "one\ntw";
    std::memcpy(framer.reserve(bytes.size()), bytes.data(), size_t(bytes.size()));
    framer.commit(bytes.size(),
                  [&](std::string_view line) { lines.append(QByteArray(line.data(), line.size())); });
    // A device that delivered fewer bytes than there was room for.
    std::memcpy(framer.reserve(100), "o\n", 2);
    // Only the committed count matters, not the 100 bytes reserved: "o" and the newline join the
    // waiting "tw" to make "two".
    framer.commit(2, [&](std::string_view line) { lines.append(QByteArray(line.data(), line.size())); });
    EXPECT_EQ(lines, (QList<QByteArray>{"one", "two"}));
    EXPECT_TRUE(framer.pending().isEmpty());
}

// A part of a line kept beyond its call: a long one takes the buffer along instead of a copy, unless it
// would keep a much larger buffer alive; either way it stays padded and the stream after it is intact.
TEST(LineFramer, TakingAPartOfALine) {
    const QByteArray longPart(3 * LineFramer::takeAt, 'p');
    const QByteArray shortPart(100, 's');
    const struct {
        const char *name;
        QByteArray before; // a line that is not taken, read first
        QByteArray part;
        bool keepsAddress;
    } cases[] = {
        {"ShortPartIsCopied", "", shortPart, false},
        {"LongPartTakesTheBuffer", "", longPart, true},
        {"LongPartOfAFarLargerBufferIsCopied", QByteArray(40 * LineFramer::takeAt, 'b'), longPart, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LineFramer framer;
        const QByteArray line = "[\"" + c.part + "\"]";
        QByteArray stream = c.before + (c.before.isEmpty() ? "" : "\n") + line + "\nnext\n\nrest";
        std::optional<PaddedBytes> taken;
        const char *partAddress = nullptr;
        QList<QByteArray> lines;
        for (qsizetype at = 0; at < stream.size(); at += 65536) {
            framer.push(stream.sliced(at, std::min<qsizetype>(65536, stream.size() - at)),
                        [&](LineFramer::Line &read) {
                            const std::string_view text = read.text();
                            lines.append(QByteArray(text.data(), qsizetype(text.size())));
                            // The wanted line is recognized by its length, which no other line in
                            // these streams shares. It is taken once.
                            if (text.size() != size_t(line.size()) || taken)
                                return;
                            // Skips the opening bracket and quote, so the part starts inside the
                            // line rather than at its beginning.
                            const std::string_view part = text.substr(2, size_t(c.part.size()));
                            partAddress = part.data();
                            taken = read.take(part);
                        });
        }
        ASSERT_TRUE(taken);
        EXPECT_EQ(taken->bytes(), c.part);
        // The same address means the buffer itself was handed over; a different one means the part
        // was copied.
        EXPECT_EQ(taken->data() == partAddress, c.keepsAddress);
        ASSERT_TRUE(PaddedBytes::hasRoom(taken->bytes()));
        volatile char last = taken->data()[taken->size() + PaddedBytes::padding - 1];
        (void)last;
        // The lines after the taken one must be complete too, since the framer had to go on with
        // the rest of the stream after giving its buffer away.
        QList<QByteArray> expected = {line, "next", ""};
        if (!c.before.isEmpty())
            expected.prepend(c.before);
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(framer.pending().toByteArray(), QByteArray("rest"));
    }
}

} // namespace
