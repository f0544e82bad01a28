/*
 * Feeds bytes to a CoreReader and compares the messages it hands to a callback with the ones
 * expected. Rows of single lines run through two parameterized tests, once as they stand and once
 * padded until the reader handles them as large lines, so both paths must agree. The tests after
 * them cover what a single line cannot show: lines cut across reads, large results and lines that
 * share a read. The reader holds an unfinished line between calls, so a test that needs a clean
 * start makes its own reader, and messages are collected in the order they arrive.
 */
#include "core/core_reader.h"
#include "core/json_parser_lease.h"
#include "core/line_framer.h"

#include <QList>

#include <gtest/gtest.h>

using namespace kelm;

namespace kelm {
// Readable failures for the tables below.
void PrintTo(const CoreMessage &message, std::ostream *out) {
    // CoreMessage is a variant, so GoogleTest finds this printer through the kelm types among its
    // alternatives. Outside namespace kelm it would not be found, and a failed row would print in
    // GoogleTest's generic form.
    if (std::holds_alternative<std::monostate>(message))
        *out << "dropped";
    else if (std::holds_alternative<CoreChangeEvent>(message))
        *out << "changed";
    else if (std::holds_alternative<CoreTeamChangeEvent>(message))
        *out << "team.changed";
    else if (auto *request = std::get_if<CoreCredentialRequest>(&message))
        *out << "credential " << request->requestId.toStdString() << " " << request->reference.toStdString();
    else if (auto *reply = std::get_if<CoreReply>(&message))
        *out << "reply " << reply->id.toStdString() << " "
             << (reply->result ? "result " + reply->result->bytes().toStdString()
                               : "error " + reply->errorMessage.toStdString());
}
} // namespace kelm

namespace {

// Expected when a line has a usable string id but the rest of the reply breaks the rules. The id
// still lets the failure be matched to its request, which is why such a line is not simply
// dropped.
const QString kInvalidResponse = QStringLiteral("Kelm returned an invalid response.");
// One identifier is in upper case and the next in lower case. The Credential row expects both back
// exactly as sent, so the reader may not change the case of either.
const QString kRequest = QStringLiteral("5E0C5C8A-2B1B-4C59-9E43-8B7A63F1D2AA");
const QString kReaderReference = QStringLiteral("0f6b7a1e-3c2d-4e5f-8a9b-0c1d2e3f4a5b");

// The result is JSON text and not a decoded value: a string result is expected with its quotes and
// escapes, and a null result as the four letters null.
CoreMessage success(const char *id, const char *result) {
    return CoreReply{QString::fromUtf8(id), QByteArray(result), {}};
}
// The missing result is what marks a failure. A reply whose result is JSON null still has one, so
// the two cannot be confused.
CoreMessage failure(const char *id, const QString &message) {
    return CoreReply{QString::fromUtf8(id), std::nullopt, message};
}

// Returns only what this chunk completed. Bytes after the last newline stay in the reader for the
// next call. The callback fills a local list, which works because the messages are handed over
// before consume returns.
QList<CoreMessage> read(CoreReader &reader, const QByteArray &chunk) {
    QList<CoreMessage> messages;
    reader.consume(chunk, [&](CoreMessage &&message) { messages.append(std::move(message)); });
    return messages;
}

// The line is given without its newline, which the tests add. The name becomes part of the test's
// name, so it has to be unique within its table and made of letters and digits. An expected
// monostate means the line is dropped.
struct LineCase {
    const char *name;
    QByteArray line;
    CoreMessage expected;
};

// Both tests below run for each row of the three tables, so a new row is checked as a short and as
// a large line without further work.
class ReaderLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(ReaderLines, Routes) {
    CoreReader reader;
    // A dropped line still produces one message, a monostate, so the count is one for every row,
    // even the empty line.
    const QList<CoreMessage> messages = read(reader, GetParam().line + '\n');
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first(), GetParam().expected);
}

// A line this long is parsed whole: every case must read the same.
TEST_P(ReaderLines, RoutesAsALargeLine) {
    CoreReader reader;
    // The padding goes between the line and its newline, where JSON allows spaces, so it changes
    // the length but not the meaning. Adding takeAt bytes to the line makes it large whatever its
    // own length is.
    const QList<CoreMessage> messages =
        read(reader, GetParam().line + QByteArray(LineFramer::takeAt, ' ') + '\n');
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first(), GetParam().expected);
}

// A reply needs a string id, or it is dropped. Success needs ok to be the boolean true and a valid
// result, whose text is kept exactly: 1.50 stays 1.50, while spaces around the result go. An error
// must be an object with a message and text members only; a number, null or nested member makes
// the reply invalid. With ok true and an error alone, the error's message is used. A broken object
// or array still fails under its id, but after a failed call with a proper error the broken result
// does not matter.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReaderLines,
    ::testing::Values(
        LineCase{"ObjectResult", R"({"id":"A","ok":true,"result":{"b":[1,2],"c":"d/e"}})",
                 success("A", R"({"b":[1,2],"c":"d/e"})")},
        LineCase{"ResultKeepsItsExactText", R"({"id":"A","ok":true,"result":{ "x" : 1.50, "y":"\u00e9" } })",
                 success("A", R"({ "x" : 1.50, "y":"\u00e9" })")},
        LineCase{"ArrayResult", R"({"result":[],"ok":true,"id":"A"})", success("A", "[]")},
        LineCase{"StringResult", R"({"id":"A","ok":true,"result":"a\"b"})", success("A", R"("a\"b")")},
        LineCase{"NumberResult", R"({"id":"A","ok":true,"result":-12.5e3 })", success("A", "-12.5e3")},
        LineCase{"BooleanResult", R"({"id":"A","ok":true,"result":false})", success("A", "false")},
        LineCase{"NullResult", R"({"id":"A","ok":true,"result":null})", success("A", "null")},
        LineCase{"OkWithoutResultOrError", R"({"id":"A","ok":true})", failure("A", kInvalidResponse)},
        LineCase{"OkNotABoolean", R"({"id":"A","ok":"true","result":1})", failure("A", kInvalidResponse)},
        LineCase{"OkFalseWithResult", R"({"id":"A","ok":false,"result":1})", failure("A", kInvalidResponse)},
        LineCase{"ErrorMessage", R"({"id":"A","ok":false,"error":{"message":"Stale revision."}})",
                 failure("A", QStringLiteral("Stale revision."))},
        LineCase{"ErrorWithEscapedMessage", R"({"id":"A","ok":false,"error":{"message":"a\nb \u2019"}})",
                 failure("A", QStringLiteral("a\nb \u2019"))},
        LineCase{"ErrorWithAnotherTextMember",
                 R"({"id":"A","ok":false,"error":{"code":"stale","message":"Stale revision."}})",
                 failure("A", QStringLiteral("Stale revision."))},
        LineCase{"ErrorWithANumberMember", R"({"id":"A","ok":false,"error":{"message":"Stale.","code":3}})",
                 failure("A", kInvalidResponse)},
        LineCase{"ErrorWithNullMember", R"({"id":"A","ok":false,"error":{"message":"x","more":null}})",
                 failure("A", kInvalidResponse)},
        LineCase{"ErrorWithNestedMember", R"({"id":"A","ok":false,"error":{"message":"x","more":{}}})",
                 failure("A", kInvalidResponse)},
        LineCase{"ErrorWithoutMessage", R"({"id":"A","ok":false,"error":{"code":"x"}})",
                 failure("A", kInvalidResponse)},
        LineCase{"ErrorAsString", R"({"id":"A","ok":false,"error":"nope"})", failure("A", kInvalidResponse)},
        LineCase{"NoOkNoError", R"({"id":"A"})", failure("A", kInvalidResponse)},
        LineCase{"OkTrueButOnlyAnError", R"({"id":"A","ok":true,"error":{"message":"m"}})",
                 failure("A", QStringLiteral("m"))},
        LineCase{"ObjectResultWithABrokenLiteral", R"({"id":"A","ok":true,"result":{"a":tru}})",
                 failure("A", kInvalidResponse)},
        LineCase{"ObjectResultWithABadEscape", R"({"id":"A","ok":true,"result":{"a":"\q"}})",
                 failure("A", kInvalidResponse)},
        LineCase{"ArrayResultWithALeadingZero", R"({"id":"A","ok":true,"result":[1,[2,01]]})",
                 failure("A", kInvalidResponse)},
        LineCase{"ArrayResultWithATrailingComma", R"({"id":"A","ok":true,"result":[1,[2,]]})",
                 failure("A", kInvalidResponse)},
        LineCase{"ObjectResultWithAnUnquotedKey", R"({"id":"A","ok":true,"result":{"a":{b:1}}})",
                 failure("A", kInvalidResponse)},
        LineCase{"ObjectResultWithAMissingValue", R"({"id":"A","ok":true,"result":{"a":1,"b":}})",
                 failure("A", kInvalidResponse)},
        LineCase{"BrokenResultOfAFailedCall",
                 R"({"id":"A","ok":false,"error":{"message":"Stale."},"result":{"a":tru}})",
                 failure("A", QStringLiteral("Stale."))},
        LineCase{"IdNotAString", R"({"id":7,"ok":true,"result":1})", std::monostate{}},
        LineCase{"NoId", R"({"ok":true,"result":1})", std::monostate{}}),
    [](const auto &info) { return std::string(info.param.name); });

// A known event is recognised before the id is looked at, so a line with both is an event. An
// unknown or malformed event is then tried as a reply: with an id and a result it succeeds,
// without an id it is dropped. A credential request needs a string requestId and a reference that
// is a bare UUID; the same UUID in braces is refused.
INSTANTIATE_TEST_SUITE_P(
    Events, ReaderLines,
    ::testing::Values(
        LineCase{"Changed", R"({"event":"changed"})", CoreChangeEvent{}},
        LineCase{"TeamChanged", R"({"event":"team.changed","extra":[1]})", CoreTeamChangeEvent{}},
        LineCase{"EventWinsOverId", R"({"id":"A","ok":true,"result":1,"event":"changed"})",
                 CoreChangeEvent{}},
        LineCase{"OtherEventReadAsReply", R"({"event":"progress","id":"A","ok":true,"result":1})",
                 success("A", "1")},
        LineCase{"OtherEventWithoutId", R"({"event":"progress"})", std::monostate{}},
        LineCase{"EventNotAString", R"({"event":["changed"]})", std::monostate{}},
        LineCase{"Credential",
                 QByteArray(R"({"event":"integration.credential","requestId":")") + kRequest.toUtf8() +
                     R"(","reference":")" + kReaderReference.toUtf8() + R"("})",
                 CoreCredentialRequest{kRequest, kReaderReference}},
        LineCase{"CredentialReferenceNotAUuid",
                 QByteArray(R"({"event":"integration.credential","requestId":")") + kRequest.toUtf8() +
                     R"(","reference":"token-1"})",
                 std::monostate{}},
        LineCase{"CredentialReferenceInBraces",
                 QByteArray(R"({"event":"integration.credential","requestId":")") + kRequest.toUtf8() +
                     R"(","reference":"{)" + kReaderReference.toUtf8() + R"(}"})",
                 std::monostate{}},
        LineCase{"CredentialRequestIdNotAString",
                 QByteArray(R"({"event":"integration.credential","requestId":1,"reference":")") +
                     kReaderReference.toUtf8() + R"("})",
                 std::monostate{}},
        LineCase{"BadCredentialFallsThroughToReply",
                 R"({"event":"integration.credential","reference":"x","id":"A","ok":true,"result":2})",
                 success("A", "2")}),
    [](const auto &info) { return std::string(info.param.name); });

// Here the line as a whole cannot be used, so not even its id is reported. It must be exactly one
// JSON object: a second object or a stray letter after the first drops both. In BadUtf8 the byte
// C3 opens a two-byte character but 28 cannot continue it. A broken string or number as the result
// also drops the line, whereas a broken object or array, in the Replies table, fails under its id.
INSTANTIATE_TEST_SUITE_P(
    Dropped, ReaderLines,
    ::testing::Values(
        LineCase{"Empty", "", std::monostate{}}, LineCase{"Spaces", "   ", std::monostate{}},
        LineCase{"Array", R"([{"id":"A","ok":true,"result":1}])", std::monostate{}},
        LineCase{"String", R"("changed")", std::monostate{}},
        LineCase{"Garbage", "not json at all", std::monostate{}},
        LineCase{"Partial", R"({"id":"A","ok":true,"result":{"a":)", std::monostate{}},
        LineCase{"TwoObjects", R"({"event":"changed"} {"event":"changed"})", std::monostate{}},
        LineCase{"TrailingGarbage", R"({"event":"changed"}x)", std::monostate{}},
        LineCase{"BadUtf8", "{\"id\":\"A\",\"ok\":true,\"result\":\"\xC3\x28\"}", std::monostate{}},
        LineCase{"BrokenStringResult", R"({"id":"A","ok":true,"result":"\q"})", std::monostate{}},
        LineCase{"BrokenNumberResult", R"({"id":"A","ok":true,"result":01})", std::monostate{}}),
    [](const auto &info) { return std::string(info.param.name); });

// Five newlines give five messages in order: the empty line, the array and the garbage each leave
// a monostate, and the reply and the event after them are still read.
TEST(CoreReader, DroppedLinesDoNotStopTheLinesAfterThem) {
    CoreReader reader;
    const QList<CoreMessage> messages =
        read(reader, "\n[1]\ngarbage\n{\"id\":\"A\",\"ok\":true,\"result\":1}\n{\"event\":\"changed\"}\n");
    const QList<CoreMessage> expected = {std::monostate{}, std::monostate{}, std::monostate{},
                                         success("A", "1"), CoreChangeEvent{}};
    EXPECT_EQ(messages, expected);
}

// The cuts fall after a key and inside an array, so no part is JSON by itself. The reader has to
// join the parts and stay silent until the newline comes.
TEST(CoreReader, ReplySplitOverThreeChunksArrivesWithItsNewline) {
    CoreReader reader;
    EXPECT_TRUE(read(reader, R"({"id":"A","ok")").isEmpty());
    EXPECT_TRUE(read(reader, R"(:true,"result":[1,)").isEmpty());
    EXPECT_EQ(read(reader, "2]}\n"), QList<CoreMessage>{success("A", "[1,2]")});
}

QByteArray largeResult(int rows) {
    QByteArray result = "{\"rows\":[";
    for (int i = 0; i < rows; ++i)
        result += (i ? "," : "") + QByteArray(R"({"n":)") + QByteArray::number(i) + R"(,"t":"r\u00e9\n"})";
    result += "]}";
    return result;
}

// Feeds the stream in pieces of at most chunk bytes and gathers the messages of all calls. The
// last piece is cut to what remains, since sliced must not reach past the end: 150,000 bytes in
// chunks of 65,536 give two full pieces and one of 18,928.
QList<CoreMessage> readInChunks(CoreReader &reader, const QByteArray &stream, qsizetype chunk) {
    QList<CoreMessage> messages;
    for (qsizetype at = 0; at < stream.size(); at += chunk) {
        reader.consume(stream.sliced(at, std::min<qsizetype>(chunk, stream.size() - at)),
                       [&](CoreMessage &&message) { messages.append(std::move(message)); });
    }
    return messages;
}

// A large result is checked where the reader already parses, so nothing that skipped over its
// brackets can pass it on as a success; and that parse is the one its decoder finds. The second size
// is one whose parser is allocated ahead of the parse.
TEST(CoreReader, LargeResultIsCheckedOnceAndItsParseKept) {
    // The results come to 548,900 and 4,238,900 bytes, so both reach the reader over several
    // chunks.
    for (const int rowCount : {20000, 150000}) {
        SCOPED_TRACE(rowCount);
        const QByteArray good = largeResult(rowCount);
        // A broken literal in the middle: the line is still one object, its result is not JSON.
        const QByteArray middle = QByteArray::number(rowCount / 2);
        QByteArray bad = good;
        // The search text includes the comma after the number, so 10000 is matched as a whole
        // number. Skipping the five characters of {"n": replaces the digits alone, which leaves
        // {"n":tru, in that row. Brackets and quotes still balance, so only a real parse notices.
        bad.replace(bad.indexOf(R"({"n":)" + middle + ',') + 5, middle.size(), "tru");
        // The same reader takes the good line and then the broken one, so it must still work after
        // handing a large result away.
        CoreReader reader;
        QList<CoreMessage> messages =
            readInChunks(reader, R"({"id":"A","ok":true,"result":)" + good + "}\n", 65536);
        ASSERT_EQ(messages.size(), 1);
        // This points into messages, so it may be used only until messages is assigned again for
        // the second line.
        const auto *reply = std::get_if<CoreReply>(&messages.at(0));
        ASSERT_TRUE(reply && reply->result);
        EXPECT_EQ(reply->result->bytes(), good);
        // simdjson may read past the end of the text it parses, so the result needs spare room
        // behind its last byte.
        EXPECT_TRUE(PaddedBytes::hasRoom(reply->result->bytes()));
        {
            // Elements from simdjson point into the parser that made them, so parsed and rows are
            // used only while the lease lives. The block ends the lease before the reader is given
            // its next line.
            JsonParserLease lease;
            const std::optional<simdjson::dom::element> parsed = lease.parsed(*reply->result);
            ASSERT_TRUE(parsed);
            simdjson::dom::array rows;
            ASSERT_EQ(parsed->at_key("rows").get(rows), simdjson::SUCCESS);
            // In simdjson an array's size stops counting at 16,777,215, far above both row counts,
            // so the comparison is exact.
            EXPECT_EQ(rows.size(), size_t(rowCount));
        }

        // The id is intact and the line is one object, so the broken result must come back as a
        // failure under B, not as a dropped line.
        messages = readInChunks(reader, R"({"id":"B","ok":true,"result":)" + bad + "}\n", 65536);
        EXPECT_EQ(messages, QList<CoreMessage>{failure("B", kInvalidResponse)});
    }
}

// The reply's result takes the line's buffer along; the lines after it in the same read, and the
// unfinished one, must not go with it.
TEST(CoreReader, LinesAfterALargeReplyInTheSameReadArriveIntact) {
    const QByteArray result = largeResult(20000);
    // The stream ends inside the line for C, with no newline, so that line must wait in the reader
    // while the three before it are delivered.
    const QByteArray stream =
        R"({"id":"A","ok":true,"result":)" + result +
        "}\n{\"event\":\"changed\"}\n{\"id\":\"B\",\"ok\":true,\"result\":[2]}\n{\"id\":\"C\",";
    CoreReader reader;
    // A chunk as long as the stream makes a single consume call, which puts the large line and all
    // that follows it into one read.
    QList<CoreMessage> messages = readInChunks(reader, stream, stream.size());
    const QList<CoreMessage> expected = {success("A", result.constData()), CoreChangeEvent{},
                                         success("B", "[2]")};
    EXPECT_EQ(messages, expected);
    // Only the rest of C's line is sent. It can be read only if its beginning outlived the large
    // reply.
    messages = read(reader, "\"ok\":true,\"result\":{\"c\":3}}\n");
    EXPECT_EQ(messages, QList<CoreMessage>{success("C", R"({"c":3})")});
}

// The result of a large line is found by stepping over the members before it: whatever they hold,
// it is handed on exactly as it stands, and left out of nothing it has.
TEST(CoreReader, LargeResultIsFoundAfterAnyMembers) {
    // 5,000 rows make 133,900 bytes, so at 65,536 bytes a chunk each line arrives over three
    // calls.
    const QByteArray result = largeResult(5000);
    // The result is placed between before and after. In EscapedKeys the names decode to id and ok,
    // so keys cannot be compared as raw bytes. The note in BracketsAndQuotesInStrings holds an
    // escaped quote and ends in an escaped backslash, so the quote after it does close the string.
    // In ResultNotLast, ok is known only after the result has been passed. In IdTwice the later
    // id, A, counts.
    const struct {
        const char *name;
        QByteArray before;
        QByteArray after;
    } cases[] = {
        {"AsTheCoreWritesIt", R"({"id":"A","ok":true,"result":)", "}"},
        {"SpacedOut", "  {  \"id\" : \"A\" ,\t\"ok\" : true , \"result\" :  ", "  \r}  \r"},
        {"EscapedKeys", R"({"i\u0064":"A","\u006fk":true,"result":)", "}"},
        {"BracketsAndQuotesInStrings", R"({"note":"}]\",{[\\","id":"A","ok":true,"result":)", "}"},
        {"ContainersBefore",
         R"({"extra":{"a":[1,{"b":"]"}],"c":{}},"list":[[],{}],"id":"A","ok":true,"result":)", "}"},
        {"ResultNotLast", R"({"id":"A","result":)", R"(,"ok":true})"},
        {"IdTwice", R"({"id":"B","id":"A","ok":true,"result":)", "}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CoreReader reader;
        const QList<CoreMessage> messages = readInChunks(reader, c.before + result + c.after + "\n", 65536);
        EXPECT_EQ(messages, QList<CoreMessage>{success("A", result.constData())});
    }
}

// The text is 2,788,900 bytes long and full of escapes. Decoding and rewriting it could yield the
// same values in different bytes, so the reply is compared as text.
TEST(CoreReader, LargeResultIsHandedOnByteForByte) {
    QByteArray result = "{\"rows\":[";
    for (int i = 0; i < 100000; ++i)
        result += (i ? "," : "") + QByteArray(R"({"n":)") + QByteArray::number(i) + R"(,"t":"r\u00e9\n"})";
    result += "]}";
    const QByteArray line = R"({"id":"A","ok":true,"result":)" + result + "}\n";
    CoreReader reader;
    QList<CoreMessage> messages;
    for (qsizetype at = 0; at < line.size(); at += 65536) {
        reader.consume(line.sliced(at, std::min<qsizetype>(65536, line.size() - at)),
                       [&](CoreMessage &&message) { messages.append(std::move(message)); });
    }
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first(), success("A", result.constData()));
}

} // namespace
