// Lines from the core spoiled at random, with a fixed seed, through the path a reply takes in the
// application: the line framer and the reply reader, then the strict decoding of a snapshot from the
// bytes the call hands on. Nothing may crash or hang, and every failure is a CoreError that names the
// bad value's path or says the reply is invalid.
#include "../../bench/snapshot_generator.h"

#include "core/core_messages.h"
#include "core/core_reader.h"
#include "model/json_decoder.h"
#include "model/snapshot.h"

#include <QList>

#include <gtest/gtest.h>

#include <array>
#include <random>

namespace kelm {
namespace {

using Random = std::mt19937_64;

qsizetype below(Random &random, qsizetype bound) {
    return bound <= 0 ? 0 : qsizetype(random() % quint64(bound));
}

template <class T, size_t N> const T &pick(Random &random, const std::array<T, N> &choices) {
    return choices[size_t(below(random, qsizetype(N)))];
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The span of a number somewhere after a random point (wrapping around), or an empty span at that point.
std::pair<qsizetype, qsizetype> someNumber(Random &random, const QByteArray &line) {
    const qsizetype size = line.size();
    const qsizetype from = below(random, size);
    for (qsizetype step = 0; step < size; ++step) {
        const qsizetype at = (from + step) % size;
        if (!isDigit(line[at]) || (at > 0 && (isDigit(line[at - 1]) || line[at - 1] == '.')))
            continue;
        const char before = at > 0 ? line[at - 1] : ' ';
        if (before != ':' && before != ',' && before != '[' && before != '-')
            continue; // a digit inside a string
        qsizetype end = at;
        while (end < size && (isDigit(line[end]) || line[end] == '.' || line[end] == 'e' || line[end] == '-'))
            ++end;
        return {before == '-' ? at - 1 : at, end};
    }
    return {from, from};
}

const std::array<QByteArray, 10> hugeNumbers = {"1e309",
                                                "-1e309",
                                                "18446744073709551616",
                                                "-9223372036854775809",
                                                "99999999999999999999999999999",
                                                "1e-400",
                                                "-0",
                                                "4.9e-324",
                                                "9223372036854775808",
                                                "123456789012345678901234567890.5"};
const std::array<QByteArray, 5> negativeNumbers = {"-1", "-9223372036854775808", "-0.5", "-1e300", "-7"};
const std::array<QByteArray, 9> badUtf8 = {"\xC3\x28",     "\xA0\xA1", "\xE2\x28\xA1", "\xF0\x28\x8C\xBC",
                                           "\xED\xA0\x80", "\xC0\xAF", "\xFF",         "\xF8\x88\x80\x80\x80",
                                           "\xEF\xBF"};
const std::array<QByteArray, 6> badEscapes = {"\\x", "\\u12", "\\ud800", "\\udc00\\ud800", "\\", "\\u00"};
const std::array<QByteArray, 8> otherValues = {"true", "false", "null", "0", "\"\"", "{}", "[]", "\"x\""};

QByteArray nested(qsizetype depth, bool closed) {
    return QByteArray(depth, '[') + "1" + (closed ? QByteArray(depth, ']') : QByteArray());
}

// One random change of the kinds the core could conceivably send by mistake.
QByteArray mutate(Random &random, QByteArray line) {
    const qsizetype size = line.size();
    switch (below(random, 11)) {
    case 0: // cut short
        line.truncate(below(random, size));
        break;
    case 1: // bytes flipped, newlines included
        for (qsizetype n = 1 + below(random, 8); n > 0; --n)
            line[below(random, size)] = char(random() & 0xFF);
        break;
    case 2: { // a number swapped for a string
        const auto [from, to] = someNumber(random, line);
        line.replace(from, to - from, "\"" + line.mid(from, to - from) + "\"");
        break;
    }
    case 3: { // a huge or tiny number
        const auto [from, to] = someNumber(random, line);
        line.replace(from, to - from, pick(random, hugeNumbers));
        break;
    }
    case 4: { // a negative number
        const auto [from, to] = someNumber(random, line);
        line.replace(from, to - from, pick(random, negativeNumbers));
        break;
    }
    case 5: { // deep nesting, closed or not, in place of a number
        const auto [from, to] = someNumber(random, line);
        const std::array<qsizetype, 5> depths = {10, 200, 1023, 1100, 20000};
        line.replace(from, to - from, nested(pick(random, depths), below(random, 4) != 0));
        break;
    }
    case 6: // invalid UTF-8, most often inside a string
        line.insert(below(random, size), pick(random, badUtf8));
        break;
    case 7: { // a broken escape inside a string
        const qsizetype quote = line.indexOf('"', below(random, size));
        line.insert(quote < 0 ? below(random, size) : quote + 1, pick(random, badEscapes));
        break;
    }
    case 8: { // a value of another type in place of a number
        const auto [from, to] = someNumber(random, line);
        line.replace(from, to - from, pick(random, otherValues));
        break;
    }
    case 9: // a span removed: a key without its value, an unclosed string
        line.remove(below(random, size), 1 + below(random, 40));
        break;
    default: { // a span repeated
        const qsizetype from = below(random, size);
        line.insert(from, line.mid(from, 1 + below(random, 40)));
        break;
    }
    }
    return line;
}

// One reader for all lines, as the client has one for its child's whole output.
QList<CoreMessage> readLine(CoreReader &reader, Random &random, const QByteArray &line) {
    QList<CoreMessage> messages;
    const QByteArray stream = line + '\n';
    for (qsizetype at = 0; at < stream.size();) {
        const qsizetype chunk = 1 + below(random, std::min<qsizetype>(stream.size(), 70000));
        reader.consume(QByteArrayView(stream).sliced(at, std::min(chunk, stream.size() - at)),
                       [&](CoreMessage &&message) { messages.append(std::move(message)); });
        at += chunk;
    }
    return messages;
}

struct Outcomes {
    int dropped = 0;
    int events = 0;
    int failedCalls = 0;
    int decoded = 0;
    int decodeErrors = 0;
};

// What a caller sees, checked: a reply either fails with a message or hands on bytes that the strict
// decoder reads completely or refuses naming the bad value.
void check(const QByteArray &line, const CoreMessage &message, Outcomes &outcomes) {
    SCOPED_TRACE(line.left(300).toStdString());
    if (std::holds_alternative<std::monostate>(message)) {
        ++outcomes.dropped; // the call it answered fails when its time is up
        return;
    }
    const auto *reply = std::get_if<CoreReply>(&message);
    if (!reply) {
        if (const auto *request = std::get_if<CoreCredentialRequest>(&message)) {
            EXPECT_EQ(request->reference.size(), 36);
        }
        ++outcomes.events;
        return;
    }
    if (!reply->result) {
        EXPECT_FALSE(reply->errorMessage.isEmpty());
        ++outcomes.failedCalls;
        return;
    }
    try {
        // As the application decodes a call's result: from the array the call hands on.
        (void)decodeRecord<Snapshot>(reply->result->bytes());
        ++outcomes.decoded;
    } catch (const DecodeError &error) {
        ++outcomes.decodeErrors;
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("The core sent data that could not be read (")))
            << error.message().toStdString();
        EXPECT_FALSE(error.reason().isEmpty());
        if (!error.path().isEmpty()) {
            EXPECT_TRUE(error.message().contains(error.path())) << error.message().toStdString();
        }
    } catch (const std::exception &error) {
        ADD_FAILURE() << "not a DecodeError: " << error.what();
    }
}

QByteArray replyLine(const QByteArray &result) {
    return R"({"id":"5E0C5C8A-2B1B-4C59-9E43-8B7A63F1D2AA","ok":true,"result":)" + result + "}";
}

TEST(HostileReplies, SpoiledLinesFailCleanly) {
    bench::SnapshotSize small;
    small.collections = 3;
    small.entries = 8;
    small.runs = 2;
    small.activity = 2;
    const QByteArray smallSnapshot = replyLine(bench::SnapshotGenerator::generate(small));
    const QByteArray bigSnapshot = replyLine(bench::SnapshotGenerator::generate()); // 20,000 entries
    const QList<QByteArray> others = {
        R"({"event":"changed"})",
        R"({"event":"team.changed","extra":[1,{"a":null,"b":-2.5e3}]})",
        R"({"event":"integration.credential","requestId":"9B2F4C1E-7A53-4D8B-A6E0-1C2D3E4F5A6B",)"
        R"("reference":"3f0c9e7a-1b2d-4c5e-8f90-a1b2c3d4e5f6"})",
        R"({"id":"A","ok":false,"error":{"message":"Stale revision \u2019.","code":"stale"}})",
        replyLine(R"([{"id":"g","name":"Group","position":1,"revision":2}])"),
        replyLine(R"({"entries":[{"id":"e","position":1.5,"revision":3,"isTask":true}],"seq":7})"),
        replyLine(R"("caf\u00e9 \"quoted\"")"),
        replyLine("12.5"),
    };

    // The lines as they are: the big snapshot decodes whole.
    CoreReader reader;
    Random random(0x6b656c6d);
    Outcomes clean;
    for (const QByteArray &line : QList<QByteArray>{bigSnapshot, smallSnapshot} + others) {
        for (const CoreMessage &message : readLine(reader, random, line))
            check(line, message, clean);
    }
    EXPECT_EQ(clean.dropped, 0);
    EXPECT_EQ(clean.decoded, 2);

    Outcomes outcomes;
    constexpr int bigMutations = 8; // each decodes up to 20,000 entries
    constexpr int mutations = 10000;
    for (int i = 0; i < mutations; ++i) {
        const QByteArray &original = i < bigMutations
                                         ? bigSnapshot
                                         : (i % 2 ? smallSnapshot : others.at(below(random, others.size())));
        const QByteArray line = mutate(random, original);
        for (const CoreMessage &message : readLine(reader, random, line))
            check(line, message, outcomes);
        if (HasFailure())
            break;
    }
    // Every kind of outcome was reached, so the mutations neither all break nor all spare the lines.
    EXPECT_GT(outcomes.dropped, 100);
    EXPECT_GT(outcomes.failedCalls, 100);
    EXPECT_GT(outcomes.decoded, 100);
    EXPECT_GT(outcomes.decodeErrors, 100);
    EXPECT_GT(outcomes.events, 100);
}

} // namespace
} // namespace kelm
