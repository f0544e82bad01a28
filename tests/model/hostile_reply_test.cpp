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
#include <map>
#include <random>
#include <set>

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

// Where in a line a change may start: [from, to), a part of the line that holds values of one depth.
struct Region {
    qsizetype from = 0;
    qsizetype to = 0;

    qsizetype size() const { return to - from; }
    qsizetype at(Random &random) const { return from + below(random, size()); }
};

// The span of a number somewhere after a random point of the region (wrapping around within it), or an
// empty span at that point.
std::pair<qsizetype, qsizetype> someNumber(Random &random, QByteArrayView line, Region region) {
    const qsizetype size = line.size();
    const qsizetype from = region.at(random);
    for (qsizetype step = 0; step < region.size(); ++step) {
        const qsizetype at = region.from + (from - region.from + step) % region.size();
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

// One change of a line: the `removed` bytes at `at` give way to `inserted`. Kept as an edit rather than
// a changed copy, so that a large line is changed and put back in place.
struct Edit {
    qsizetype at = 0;
    qsizetype removed = 0;
    QByteArray inserted;
};

Edit replacing(std::pair<qsizetype, qsizetype> span, QByteArray inserted) {
    return {span.first, span.second - span.first, std::move(inserted)};
}

// One random change, starting within `region`, of the kinds the core could conceivably send by mistake.
Edit mutate(Random &random, QByteArrayView line, Region region) {
    const qsizetype size = line.size();
    switch (below(random, 11)) {
    case 0: { // cut short
        const qsizetype at = region.at(random);
        return {at, size - at, {}};
    }
    case 1: { // bytes flipped, newlines included
        const qsizetype first = region.at(random);
        QByteArray bytes = line.sliced(first, std::min<qsizetype>(size - first, 64)).toByteArray();
        for (qsizetype n = 1 + below(random, 8); n > 0; --n)
            bytes[below(random, bytes.size())] = char(random() & 0xFF);
        return {first, bytes.size(), bytes};
    }
    case 2: { // a number swapped for a string
        const auto span = someNumber(random, line, region);
        return replacing(span, "\"" + line.sliced(span.first, span.second - span.first).toByteArray() + "\"");
    }
    case 3: // a huge or tiny number
        return replacing(someNumber(random, line, region), pick(random, hugeNumbers));
    case 4: // a negative number
        return replacing(someNumber(random, line, region), pick(random, negativeNumbers));
    case 5: { // deep nesting, closed or not, in place of a number
        const auto span = someNumber(random, line, region);
        const std::array<qsizetype, 5> depths = {10, 200, 1023, 1100, 20000};
        return replacing(span, nested(pick(random, depths), below(random, 4) != 0));
    }
    case 6: // invalid UTF-8, most often inside a string
        return {region.at(random), 0, pick(random, badUtf8)};
    case 7: { // a broken escape inside a string
        const qsizetype quote = line.indexOf('"', region.at(random));
        return {quote < 0 ? region.at(random) : quote + 1, 0, pick(random, badEscapes)};
    }
    case 8: // a value of another type in place of a number
        return replacing(someNumber(random, line, region), pick(random, otherValues));
    case 9: { // a span removed: a key without its value, an unclosed string
        const qsizetype at = region.at(random);
        return {at, std::min(1 + below(random, 40), size - at), {}};
    }
    default: { // a span repeated
        const qsizetype at = region.at(random);
        return {at, 0, line.sliced(at, std::min(1 + below(random, 40), size - at)).toByteArray()};
    }
    }
}

// One reader for all lines, as the client has one for its child's whole output.
QList<CoreMessage> readLine(CoreReader &reader, Random &random, QByteArrayView stream) {
    QList<CoreMessage> messages;
    for (qsizetype at = 0; at < stream.size();) {
        const qsizetype chunk = 1 + below(random, std::min<qsizetype>(stream.size(), 70000));
        reader.consume(stream.sliced(at, std::min(chunk, stream.size() - at)),
                       [&](CoreMessage &&message) { messages.append(std::move(message)); });
        at += chunk;
    }
    return messages;
}

// A line and its newline in one buffer that changes in place: an edit is applied, read and undone, so a
// large line costs no copy of its own per change and its pages stay the same.
class Workbench {
public:
    explicit Workbench(const QByteArray &line)
        : m_line(line) {
        m_stream.reserve(line.size() + 1 + 64 * 1024); // room for the longest insertion
        m_stream.append(line).append('\n');
    }

    QByteArrayView line() const { return QByteArrayView(m_stream).chopped(1); }
    QByteArrayView stream() const { return m_stream; }

    void apply(const Edit &edit) { m_stream.replace(edit.at, edit.removed, edit.inserted); }
    void undo(const Edit &edit) {
        m_stream.replace(edit.at, edit.inserted.size(), QByteArrayView(m_line).sliced(edit.at, edit.removed));
    }

private:
    const QByteArray &m_line;
    QByteArray m_stream;
};

// How many arrays and objects enclose each byte of a line of valid JSON.
QList<qint8> nesting(const QByteArray &line) {
    QList<qint8> depths(line.size());
    qint8 depth = 0;
    bool inString = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (inString) {
            if (c == '\\')
                depths[i++] = depth;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '}' || c == ']') {
            --depth;
        }
        if (i < line.size())
            depths[i] = depth;
        if (!inString && (c == '{' || c == '['))
            ++depth;
    }
    return depths;
}

int pathDepth(const QString &path) {
    return path.isEmpty() ? 0 : 1 + int(path.count(u'.') + path.count(u'['));
}

struct Outcomes {
    int dropped = 0;
    int events = 0;
    int failedCalls = 0;
    int decoded = 0;
    int decodeErrors = 0;
    std::set<int> errorDepths; // of the paths that decode errors named
};

// What a caller sees, checked: a reply either fails with a message or hands on bytes that the strict
// decoder reads completely or refuses naming the bad value.
void check(QByteArrayView line, const CoreMessage &message, Outcomes &outcomes) {
    SCOPED_TRACE(std::string(line.data(), size_t(std::min<qsizetype>(line.size(), 300))));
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
        outcomes.errorDepths.insert(pathDepth(error.path()));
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
    // Large enough that the reader hands the result on in the buffer it framed the line in, small enough
    // that a quarter of all changes go to it.
    bench::SnapshotSize large;
    large.collections = 4;
    large.entries = 100;
    large.runs = 12;
    large.activity = 10;
    const QByteArray bigSnapshot = replyLine(bench::SnapshotGenerator::generate(large));
    ASSERT_GT(bigSnapshot.size(), LineFramer::takeAt);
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
        for (const CoreMessage &message : readLine(reader, random, line + '\n'))
            check(line, message, clean);
    }
    EXPECT_EQ(clean.dropped, 0);
    EXPECT_EQ(clean.decoded, 2);

    // Changes to the big snapshot start as often at its top level as among the entries' fields and in
    // the values nested deeper, and anywhere at all.
    const auto span = [&](const char *from, const char *to) {
        const qsizetype start = bigSnapshot.indexOf(from);
        const qsizetype end = to ? bigSnapshot.indexOf(to, start) : bigSnapshot.size();
        EXPECT_GT(start, 0) << from;
        EXPECT_GT(end, start) << from;
        return Region{start, end};
    };
    const std::array<Region, 4> bigRegions = {
        span(R"("agentAccess":)", nullptr), span(R"("entries":[)", R"("steps":[)"),
        span(R"("runSteps":[)", R"("runGroups":[)"), Region{0, bigSnapshot.size()}};
    const QList<qint8> bigDepths = nesting(bigSnapshot);
    std::map<int, int> bigChangeDepths; // enclosing arrays and objects at a change, counted
    Workbench big(bigSnapshot);
    Outcomes bigOutcomes;

    Outcomes outcomes;
    constexpr int mutations = 10000;
    for (int i = 0; i < mutations; ++i) {
        if (i % 4 == 0) {
            const Edit edit = mutate(random, big.line(), pick(random, bigRegions));
            ++bigChangeDepths[bigDepths.at(edit.at)];
            big.apply(edit);
            for (const CoreMessage &message : readLine(reader, random, big.stream()))
                check(big.line(), message, bigOutcomes);
            big.undo(edit);
        } else {
            const QByteArray &original = i % 2 ? smallSnapshot : others.at(below(random, others.size()));
            const Edit edit = mutate(random, original, Region{0, original.size()});
            QByteArray line = original;
            line.replace(edit.at, edit.removed, edit.inserted);
            for (const CoreMessage &message : readLine(reader, random, line + '\n'))
                check(line, message, outcomes);
        }
        if (HasFailure())
            break;
    }
    EXPECT_EQ(big.line(), bigSnapshot) << "a change was not undone";
    // The reply's top level is inside two objects, an entry's fields inside four.
    EXPECT_GT(bigChangeDepths[2], 100);
    EXPECT_GT(bigChangeDepths[4], 100);
    EXPECT_GT(bigChangeDepths[5] + bigChangeDepths[6], 100);
    EXPECT_GT(bigOutcomes.decoded, 50);
    EXPECT_GT(bigOutcomes.decodeErrors, 50);
    EXPECT_GT(bigOutcomes.dropped, 50);
    EXPECT_TRUE(bigOutcomes.errorDepths.contains(1)) << "no error at the snapshot's top level";
    EXPECT_TRUE(bigOutcomes.errorDepths.contains(3)) << "no error in an entry's field";

    // Every kind of outcome was reached, so the mutations neither all break nor all spare the lines.
    EXPECT_GT(outcomes.dropped, 100);
    EXPECT_GT(outcomes.failedCalls, 100);
    EXPECT_GT(outcomes.decoded, 100);
    EXPECT_GT(outcomes.decodeErrors, 100);
    EXPECT_GT(outcomes.events, 100);
}

// The full-size reply the application is built for: too slow to decode for a quarter of the changes
// above, so it gets its own few, spread evenly over the same regions, each decoded whole.
TEST(HostileReplies, SpoiledFullSizeSnapshotFailsCleanly) {
    const QByteArray snapshot = replyLine(bench::SnapshotGenerator::generate());
    CoreReader reader;
    Random random(0x736e6170);

    Outcomes clean;
    for (const CoreMessage &message : readLine(reader, random, snapshot + '\n'))
        check(snapshot, message, clean);
    ASSERT_EQ(clean.decoded, 1) << "the unchanged reply must decode";

    const auto span = [&](const char *from, const char *to) {
        const qsizetype start = snapshot.indexOf(from);
        const qsizetype end = to ? snapshot.indexOf(to, start) : snapshot.size();
        EXPECT_GT(start, 0) << from;
        EXPECT_GT(end, start) << from;
        return Region{start, end};
    };
    const std::array<Region, 4> regions = {
        span(R"("agentAccess":)", nullptr), span(R"("entries":[)", R"("steps":[)"),
        span(R"("runSteps":[)", R"("runGroups":[)"), Region{0, snapshot.size()}};
    ASSERT_FALSE(HasFailure());
    const QList<qint8> depths = nesting(snapshot);
    std::set<int> changeDepths;
    Workbench bench(snapshot);
    Outcomes outcomes;
    constexpr int mutations = 24;
    for (int i = 0; i < mutations && !HasFailure(); ++i) {
        const Edit edit = mutate(random, bench.line(), regions[size_t(i) % regions.size()]);
        changeDepths.insert(depths.at(edit.at));
        bench.apply(edit);
        for (const CoreMessage &message : readLine(reader, random, bench.stream()))
            check(bench.line(), message, outcomes);
        bench.undo(edit);
    }
    EXPECT_EQ(bench.line(), snapshot) << "a change was not undone";
    // Changes reached the top level, an entry's fields and a run step's.
    EXPECT_TRUE(changeDepths.contains(2));
    EXPECT_TRUE(changeDepths.contains(4));
    EXPECT_TRUE(changeDepths.contains(5) || changeDepths.contains(6));
    EXPECT_GT(outcomes.decodeErrors, 0) << "no change reached the decoder";
    EXPECT_GT(outcomes.decoded + outcomes.dropped + outcomes.failedCalls, 0);
}

} // namespace
} // namespace kelm
