#include "core/json_parser_lease.h"
#include "core/padded_bytes.h"
#include "platform/freed_memory.h"

#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kelm;

namespace {

// Reads the last byte simdjson may read; AddressSanitizer reports it when it lies past the allocation.
void touchPadding(const PaddedBytes &bytes) {
    volatile char last = bytes.data()[bytes.size() + PaddedBytes::padding - 1];
    (void)last;
}

// The room counted is the free space after the data, not capacity() - size(): an array cut at the
// front keeps that space at the front, where no parser reads.
TEST(PaddedBytes, KeepsAnArrayOnlyWithRoomAfterItsEnd) {
    const struct {
        const char *name;
        std::function<QByteArray()> make;
        bool kept;
    } cases[] = {
        {"ReservedRoom",
         [] {
             QByteArray bytes("{\"a\":1}");
             bytes.reserve(bytes.size() + PaddedBytes::padding);
             return bytes;
         },
         true},
        {"RoomOnlyAtTheFront",
         [] {
             QByteArray bytes(1000, 'x');
             bytes.remove(0, 900);
             return bytes;
         },
         false},
        {"RoomAtBothEnds",
         [] {
             QByteArray bytes(1000, 'x');
             bytes.truncate(500);
             bytes.remove(0, 400);
             return bytes;
         },
         true},
        {"ExactlyAllocated", [] { return QByteArray("{\"a\":1}"); }, false},
        {"RawData", [] { return QByteArray::fromRawData("{\"a\":1}", 7); }, false},
        {"Null", [] { return QByteArray(); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray source = c.make();
        const PaddedBytes padded(source);
        EXPECT_EQ(padded.bytes(), source);
        EXPECT_EQ(!source.isEmpty() && padded.data() == source.constData(), c.kept);
        ASSERT_TRUE(PaddedBytes::hasRoom(padded.bytes()));
        touchPadding(padded);
    }
}

TEST(PaddedBytes, CopiesAreZeroPaddedAndShareTheirStorage) {
    for (const qsizetype size : {0, 1, 63, 64, 65, 4096, 100000}) {
        SCOPED_TRACE(size);
        const QByteArray source(size, 'z');
        const PaddedBytes padded = PaddedBytes::copy(source);
        EXPECT_EQ(padded.bytes(), source);
        ASSERT_TRUE(PaddedBytes::hasRoom(padded.bytes()));
        for (qsizetype i = 0; i < PaddedBytes::padding; ++i)
            ASSERT_EQ(padded.data()[size + i], '\0');
        // Handing the bytes on as an array is no copy, and neither is taking that array back.
        const QByteArray shared = padded.bytes();
        EXPECT_EQ(shared.constData(), padded.data());
        EXPECT_TRUE(PaddedBytes(shared).isSameAs(padded));
    }
}

PaddedBytes parsedAndKept(const QByteArray &json) {
    const PaddedBytes bytes = PaddedBytes::copy(json);
    JsonParserLease lease;
    simdjson::dom::element root;
    EXPECT_EQ(lease.parser().parse(bytes.data(), size_t(bytes.size()), false).get(root), simdjson::SUCCESS);
    lease.keep(bytes, root);
    return bytes;
}

// A kept parse is found for the very bytes it was made from, once, and never for equal bytes elsewhere:
// those may be decoded by another parse while the kept one describes bytes no longer there.
TEST(JsonParserLease, AKeptParseIsFoundOnlyForItsOwnBytes) {
    const PaddedBytes kept = parsedAndKept(R"({"n":7})");
    {
        JsonParserLease lease;
        EXPECT_FALSE(lease.parsed(PaddedBytes::copy(kept.view())));
        const std::optional<simdjson::dom::element> root = lease.parsed(kept);
        ASSERT_TRUE(root);
        EXPECT_EQ(int64_t(root->at_key("n")), 7);
    }
    JsonParserLease next;
    EXPECT_FALSE(next.parsed(kept)) << "found twice";
}

TEST(JsonParserLease, ParsingAnewForgetsTheKeptParse) {
    const PaddedBytes kept = parsedAndKept(R"({"n":7})");
    JsonParserLease lease;
    const PaddedBytes other = PaddedBytes::copy(R"({"n":8})");
    simdjson::dom::element root;
    ASSERT_EQ(lease.parser().parse(other.data(), size_t(other.size()), false).get(root), simdjson::SUCCESS);
    EXPECT_FALSE(lease.parsed(kept));
}

// The spare is sized for the largest reply lately parsed (tens of megabytes of room for a long reply's
// conversation) and may hold a parse and its bytes: a return lets them go, as it does the heaps' free room.
TEST(JsonParserLease, AReturnLetsTheSpareAndItsParseGo) {
    QByteArray json = R"({"text":")";
    json.append(QByteArray(512 * 1024, 'a'));
    json.append(R"("})");
    const PaddedBytes kept = parsedAndKept(json);
    returnFreedMemory();
    JsonParserLease next;
    EXPECT_FALSE(next.parsed(kept)) << "the parse left on the spare outlived a return";
    EXPECT_EQ(next.parser().capacity(), 0u) << "the spare parser's room outlived a return";
}

// The reader keeps a parse on the client's thread; a worker decodes from it.
TEST(JsonParserLease, AKeptParseIsFoundOnAnotherThread) {
    const PaddedBytes kept = parsedAndKept(R"({"n":[1,2,3]})");
    size_t found = 0;
    const std::unique_ptr<QThread> thread(QThread::create([&kept, &found] {
        JsonParserLease lease;
        const std::optional<simdjson::dom::element> root = lease.parsed(kept);
        found = root ? simdjson::dom::array(root->at_key("n")).size() : 0;
    }));
    thread->start();
    thread->wait();
    EXPECT_EQ(found, 3u);
}

} // namespace
