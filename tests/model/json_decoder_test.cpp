/*
 * Feeds hand-built JSON to decodeRecord and checks the records that come out, or the message and
 * path of the DecodeError. Most cases take a fixture object and change one member, so a failure
 * can only come from that member. Cases that turn on spelling or member order work on raw bytes,
 * since a QJsonObject keeps neither. The later tests build lists around and above
 * detail::parallelDecodeWorthy and check that splitting the work between threads changes neither
 * order nor the error reported. One of them occupies the shared background pool and has to free it
 * before it may return.
 */
#include "model/json_decoder.h"
#include "model/project.h"
#include "model/task_run.h"
#include "model/work_summary.h"
#include "model_fixture.h"
#include "platform/background_pool.h"

#include <QSemaphore>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <cstring>

namespace kelm {
namespace {

using test::decodeFailure;
using test::decodeJson;
using test::with;
using test::without;

// Integer members take whole numbers that fit 64 bits, written any way JSON allows.
TEST(JsonDecoder, IntegerMembers) {
    // The limits are those of a signed 64-bit integer: 9223372036854775807 is 2^63 - 1 and passes,
    // one more fails, and 1e19 is beyond it too. A fraction of zero is no fraction, so 7.0 passes
    // where 7.5 fails.
    struct Case {
        const char *json;
        std::optional<qint64> expected; // none: fails
    } cases[] = {
        {"7", 7},
        {"-7", -7},
        {"7.0", 7},
        {"1e3", 1000},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"7.5", std::nullopt},
        {"-0.25", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"1e19", std::nullopt},
        {"\"7\"", std::nullopt},
        {"true", std::nullopt},
        {"[7]", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        // The literal is spliced in as text because a QJsonValue would not keep spellings such as
        // 7.0 or 1e3.
        const QByteArray json = QByteArray(R"({"id":"g","name":"n","position":1,"revision":)") + c.json + "}";
        if (c.expected) {
            EXPECT_EQ(decodeRecord<ProjectGroup>(json).revision, *c.expected);
        } else {
            EXPECT_TRUE(decodeFailure<ProjectGroup>(json).contains("revision"))
                << decodeFailure<ProjectGroup>(json).toStdString();
        }
    }
}

TEST(JsonDecoder, NumberAndBooleanMembers) {
    // A whole number in a floating-point member is a number like any other.
    EXPECT_EQ(decodeJson<Collection>(with(test::collectionJson(), "position", 2)).position, 2.0);
    EXPECT_EQ(decodeJson<Entry>(with(test::entryJson(), "position", 1.5)).position, 1.5);
    // Replaces the fixture's own 1.5 in the serialized bytes so that the exponent form reaches the
    // decoder as written. This needs the fixture's position to stay 1.5: with another value
    // nothing would be replaced and the comparison would fail.
    EXPECT_EQ(decodeRecord<Entry>(test::jsonBytes(test::entryJson()).replace("1.5", "-2.5e-3")).position,
              -0.0025);
    EXPECT_FALSE(decodeFailure<Entry>(with(test::entryJson(), "position", "1.5")).isEmpty());

    // Neither numbers nor the text "true" are converted, so 0 and 1 fail just as an array does.
    for (const QJsonValue &bad :
         {QJsonValue(1), QJsonValue(0), QJsonValue("true"), QJsonValue(QJsonArray{})}) {
        const QString failure = decodeFailure<Entry>(with(test::entryJson(), "isTask", bad));
        EXPECT_TRUE(failure.contains("isTask")) << failure.toStdString();
    }
    EXPECT_FALSE(decodeJson<Entry>(with(test::entryJson(), "isTask", false)).isTask);
}

TEST(JsonDecoder, OptionalMembersAreAbsentWhenMissingOrNull) {
    // Establishes that the fixture does carry all three optional members, without which the
    // absences checked below would prove nothing.
    const Project full = decodeJson<Project>(test::projectJson());
    EXPECT_EQ(full.revision, 3);
    EXPECT_EQ(full.trackReleases, true);
    EXPECT_EQ(full.groupId, QString("g1"));

    QJsonObject bare = test::projectJson();
    for (const char *key : {"trackReleases", "groupId", "revision"})
        bare.remove(key);
    const Project missing = decodeJson<Project>(bare);
    EXPECT_FALSE(missing.trackReleases || missing.groupId || missing.revision);

    const Project nulled = decodeJson<Project>(
        with(with(test::projectJson(), "revision", QJsonValue::Null), "groupId", QJsonValue::Null));
    EXPECT_FALSE(nulled.revision);
    EXPECT_FALSE(nulled.groupId);

    // Present and not null, an optional member must still have its type.
    EXPECT_FALSE(decodeFailure<Project>(with(test::projectJson(), "revision", "3")).isEmpty());
    EXPECT_FALSE(decodeFailure<Project>(with(test::projectJson(), "trackReleases", 1)).isEmpty());
}

TEST(JsonDecoder, RequiredMembersHaveNoDefaults) {
    // Each key is tried both removed and set to null, and the two must be told apart: the message
    // says "missing" for the one and "null" for the other.
    for (const char *key : {"id", "name", "timezone", "createdAt"}) {
        SCOPED_TRACE(key);
        const QString missing = decodeFailure<Project>(without(test::projectJson(), key));
        EXPECT_TRUE(missing.contains(QString::fromLatin1(key)) && missing.contains("missing"))
            << missing.toStdString();
        const QString nulled = decodeFailure<Project>(with(test::projectJson(), key, QJsonValue::Null));
        EXPECT_TRUE(nulled.contains(QString::fromLatin1(key)) && nulled.contains("null"))
            << nulled.toStdString();
    }
    // An empty array is not a stand-in for a missing one.
    EXPECT_FALSE(decodeFailure<WorkflowField>(without(test::fieldJson(), "options")).isEmpty());
    EXPECT_FALSE(decodeFailure<WorkflowStep>(without(test::workflowStepJson(), "fields")).isEmpty());
}

TEST(JsonDecoder, UnknownMembersAreIgnoredAtEveryLevel) {
    QJsonObject step = test::workflowStepJson();
    step.insert("future", QJsonObject{{"nested", QJsonArray{1, "x", QJsonValue::Null}}});
    // Inserting under an existing key replaces its value, so the step now has exactly one field,
    // which carries an unknown member of its own one level down.
    step.insert("fields", QJsonArray{with(test::fieldJson(), "colour", 12.5)});
    // Also in front of the known members, so they are not found in reading order.
    QByteArray json = test::jsonBytes(step);
    // Offset 1 is just behind the opening brace, and the trailing comma joins the new members to
    // the first known one. The name title2 begins with a known name, so a lookup that compared
    // only the prefix would return the wrong title.
    json.insert(1, R"("zz":null,"title2":"Not the title",)");
    const WorkflowStep decoded = decodeRecord<WorkflowStep>(json);
    EXPECT_EQ(decoded.fields.size(), 1);
    EXPECT_EQ(decoded.fields[0].label, "Link");
    EXPECT_EQ(decoded.title, "Plan");
}

// Parsed in place only with room after the bytes in their own allocation; an array cut at the front has
// its spare room before them, where it is no use, and is copied first.
TEST(JsonDecoder, DecodesAnArrayWhereverItsRoomLies) {
    const QByteArray json = R"({"id":"g","name":"n","position":1,"revision":2})";
    // The 47 bytes of JSON are placed behind 4096 unused ones. Removing those from the front lets
    // the array move its start forward, which leaves the spare room before the data.
    QByteArray roomAtTheFront(4096 + json.size(), Qt::Uninitialized);
    std::memcpy(roomAtTheFront.data() + 4096, json.constData(), size_t(json.size()));
    roomAtTheFront.remove(0, 4096);
    QByteArray roomAtTheEnd = json;
    roomAtTheEnd.reserve(json.size() + 64);
    // The last entry borrows the memory of json without owning it, so json must outlive the loop.
    // Each layout is decoded both directly and through PaddedBytes, and the result must be the
    // same.
    for (const QByteArray &bytes :
         {json, roomAtTheFront, roomAtTheEnd, QByteArray::fromRawData(json.constData(), json.size())}) {
        EXPECT_EQ(decodeRecord<ProjectGroup>(bytes).revision, 2);
        EXPECT_EQ(decodeRecord<ProjectGroup>(PaddedBytes(bytes)).revision, 2);
    }
}

TEST(JsonDecoder, MembersInAnyOrder) {
    // The nested id comes after the real one, so a decoder that matched names at any depth would
    // end up with "not me" instead of "g2".
    const QByteArray json = R"({"revision":4,"position":2,"name":"Later","id":"g2","extra":{"id":"not me"}})";
    const ProjectGroup group = decodeRecord<ProjectGroup>(json);
    EXPECT_EQ(group.id, "g2");
    EXPECT_EQ(group.name, "Later");
    EXPECT_EQ(group.position, 2);
    EXPECT_EQ(group.revision, 4);
}

TEST(JsonDecoder, ErrorsNameThePath) {
    QJsonObject step = test::runStepJson();
    // Field a is valid and so is the first option of field b, which leaves the number 3 as the
    // only fault. Indexes count from zero, hence fields[1].options[1].
    step.insert("fields",
                QJsonArray{test::fieldJson("a"), with(test::fieldJson("b"), "options", QJsonArray{"x", 3})});
    EXPECT_EQ(decodeFailure<RunStep>(step), "The core sent data that could not be read "
                                            "(fields[1].options[1]: expected a string, found a number).");

    // Starts again from the fixture, because the bad fields inserted above would otherwise still
    // be in the step. A key with a space is quoted in brackets, whereas a plain one such as f1 is
    // written with a dot, as outputs.f1.
    step = with(test::runStepJson(), "outputs", QJsonObject{{"f1", true}, {"odd key", QJsonValue::Null}});
    EXPECT_TRUE(decodeFailure<RunStep>(step).contains(R"(outputs["odd key"]: expected a string, found null)"))
        << decodeFailure<RunStep>(step).toStdString();

    try {
        decodeRecord<RunStep>(test::jsonBytes(without(test::runStepJson(), "title")));
        FAIL() << "decoded without a title";
    } catch (const CoreError &error) { // reaches the owner like any core failure
        // The catch is by reference, so the object keeps its full type and the cast can show that
        // a DecodeError was thrown. Path and reason are checked apart here, as the message joins
        // them.
        const auto *decodeError = dynamic_cast<const DecodeError *>(&error);
        ASSERT_NE(decodeError, nullptr);
        EXPECT_EQ(decodeError->path(), "title");
        EXPECT_EQ(decodeError->reason(), "required value is missing");
    }
}

TEST(JsonDecoder, RejectsWhatIsNotARecord) {
    // A bad value at the root has no member path, so the message calls it "reply". The last case
    // holds a complete, valid group: text after the record must still make the whole input fail.
    struct Case {
        const char *json;
        const char *failure;
    } cases[] = {
        {"", "not valid JSON"},
        {"{\"id\":", "not valid JSON"},
        {"[]", "reply: expected an object, found an array"},
        {"null", "reply: expected an object, found null"},
        {"\"text\"", "reply: expected an object, found a string"},
        {"{\"id\":\"g\",\"name\":\"n\",\"position\":1,\"revision\":1} trailing", "not valid JSON"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const QString failure = decodeFailure<ProjectGroup>(QByteArray(c.json));
        EXPECT_TRUE(failure.contains(QString::fromLatin1(c.failure))) << failure.toStdString();
    }
}

TEST(JsonDecoder, ListsKeepOrderAndFailWhole) {
    const QByteArray good = R"([{"id":"b","name":"B","position":2,"revision":1},
                                {"id":"a","name":"A","position":1,"revision":1}])";
    // The element with the higher position comes first, so a list sorted by position or id would
    // be noticed.
    const auto groups = decodeRecord<QList<ProjectGroup>>(good);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].id, "b");
    EXPECT_EQ(groups[1].id, "a");

    // The first element is valid, yet the call must fail as a whole rather than return a list of
    // one.
    const QByteArray bad =
        R"([{"id":"b","name":"B","position":2,"revision":1},{"id":"a","name":"A","position":1.5,"revision":1}])";
    EXPECT_TRUE(
        decodeFailure<QList<ProjectGroup>>(bad).contains("[1].position: expected an integer, found 1.5"))
        << decodeFailure<QList<ProjectGroup>>(bad).toStdString();
}

TEST(JsonDecoder, OutputValues) {
    // Decodes a whole run step with the value as its only output, f1. The deduced return type is
    // never a reference, so the result does not dangle when the temporary step is gone.
    const auto outputs = [](const QJsonValue &value) {
        return decodeJson<RunStep>(with(test::runStepJson(), "outputs", QJsonObject{{"f1", value}}))
            .outputs.value("f1");
    };
    EXPECT_EQ(outputs(true), OutputValue::checkbox(true));
    EXPECT_EQ(outputs(false), OutputValue::checkbox(false));
    EXPECT_EQ(outputs("true"), OutputValue::text("true"));
    // Comparison has to tell a checkbox from a text, or the expectations above would pass even if
    // true were decoded as "true".
    EXPECT_NE(OutputValue::checkbox(true), OutputValue::text("true"));
    EXPECT_NE(OutputValue::text("a"), OutputValue::text("A"));
    // Booleans are accepted as well, but the message for other types speaks only of a string.
    for (const QJsonValue &bad :
         {QJsonValue(1), QJsonValue(QJsonValue::Null), QJsonValue(QJsonArray{}), QJsonValue(QJsonObject{})}) {
        const QString failure =
            decodeFailure<RunStep>(with(test::runStepJson(), "outputs", QJsonObject{{"f1", bad}}));
        EXPECT_TRUE(failure.contains("outputs.f1: expected a string")) << failure.toStdString();
    }
}

} // namespace
} // namespace kelm

namespace kelm {
namespace {

// Repeated texts are shared between records; whatever the pattern of repeats, every record must get
// its own value. Qt's parser is the reference.
TEST(JsonDecoder, RepeatedTextsKeepTheirValues) {
    // The letter repeats every 26 lengths: lengths 1, 27 and 53 all consist of b. Sharing that
    // looked at the start of a text but not its length would mix them up.
    QStringList texts;
    for (int length = 1; length <= 60; ++length)
        texts << QString(length, QChar(u'a' + length % 26));
    texts << ""
          << "émoji 🚀"
          << "tab\there"
          << "quote\"d"
          << "ünïcödé-ïd-0000-0000-000000000000"
          << "2025-03-03T09:41:00.123Z"
          << "2025-03-03T09:41:00.124Z";
    // The number is written as four hex digits, from 0000 to 012b, so these texts agree in length,
    // in their first 13 characters and in their ending.
    for (int i = 0; i < 300; ++i) // distinct texts that differ only in the middle
        texts << QStringLiteral("0000000-4b1c-%1-9d7a-000000000000").arg(i, 4, 16, QLatin1Char('0'));

    QJsonArray events;
    // Each member repeats in its own pattern. There are 367 texts, and as 7 and 367 share no
    // factor, kind runs through all of them before any returns. The actor cycles through five
    // short texts, while entityId walks backwards through the 300 similar ones, using each three
    // times in a row.
    for (int i = 0; i < 6000; ++i) {
        QJsonObject event = test::activityJson(i);
        event.insert("kind", texts[(i * 7) % texts.size()]);
        event.insert("text", texts[(i * i) % texts.size()]);
        event.insert("actor", texts[i % 5]);
        event.insert("entityId", texts[texts.size() - 1 - (i / 3) % 300]);
        events.append(event);
    }
    const QByteArray json = QJsonDocument(events).toJson(QJsonDocument::Compact);
    const auto decoded = decodeRecord<QList<Activity>>(json);
    ASSERT_EQ(decoded.size(), events.size());
    for (int i = 0; i < events.size(); ++i) {
        const QJsonObject expected = events[i].toObject();
        ASSERT_EQ(decoded[i].kind, expected["kind"].toString()) << i;
        ASSERT_EQ(decoded[i].text, expected["text"].toString()) << i;
        ASSERT_EQ(decoded[i].actor, expected["actor"].toString()) << i;
        ASSERT_EQ(decoded[i].entityId, expected["entityId"].toString()) << i;
    }
}

// Long lists are decoded in ranges on several threads; the result must not show it.
QByteArray groupsJson(qsizetype count, const QList<qsizetype> &badAt = {}) {
    QByteArray json = "[";
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0)
            json += ',';
        // A position of 1.5 is valid JSON but no integer, so a bad element fails in decoding
        // rather than in parsing, and the error can name its index.
        const QByteArray position = badAt.contains(i) ? "1.5" : QByteArray::number(i);
        // A few repeated names, so helpers' string pools are exercised too.
        json += R"({"id":"g)" + QByteArray::number(i) + R"(","name":"Group )" + QByteArray::number(i % 7) +
                R"(","position":)" + position + R"(,"revision":1})";
    }
    return json + "]";
}

TEST(JsonDecoder, LongListsKeepOrderWhateverTheirLength) {
    // The lengths lie just below, at and just above the threshold, where a wrong split would lose
    // or repeat an element, and then well beyond it.
    for (const qsizetype count : {detail::parallelDecodeWorthy - 1, detail::parallelDecodeWorthy,
                                  detail::parallelDecodeWorthy + 1, qsizetype(20000)}) {
        const auto groups = decodeRecord<QList<ProjectGroup>>(groupsJson(count));
        ASSERT_EQ(groups.size(), count);
        for (qsizetype i = 0; i < count; ++i) {
            ASSERT_EQ(groups[i].id, QStringLiteral("g%1").arg(i)) << count << " at " << i;
            ASSERT_EQ(groups[i].name, QStringLiteral("Group %1").arg(i % 7)) << count << " at " << i;
            ASSERT_EQ(groups[i].position, i) << count << " at " << i;
        }
    }
}

// However the ranges fall between threads, the error names the first bad element.
TEST(JsonDecoder, LongListsNameTheirFirstBadElement) {
    // In {15000, 300} the later element may well be met first by another thread, but 300 must be
    // reported. The pair 7000 and 7001 puts two bad elements side by side, and 0 and 19999 are the
    // ends of the list.
    const struct {
        QList<qsizetype> badAt;
        qsizetype first;
    } cases[] = {
        {{0}, 0}, {{4095}, 4095}, {{19999}, 19999}, {{15000, 300}, 300}, {{7000, 7001, 19999}, 7000},
    };
    for (const auto &c : cases) {
        const QString failure = decodeFailure<QList<ProjectGroup>>(groupsJson(20000, c.badAt));
        const QString expected = QStringLiteral("[%1].position: expected an integer, found 1.5").arg(c.first);
        EXPECT_TRUE(failure.contains(expected)) << failure.toStdString();
    }
}

// With every pool thread busy, the calling thread decodes the whole list itself rather than wait.
TEST(JsonDecoder, LongListsDecodeWhileThePoolIsBusy) {
    QThreadPool *pool = &backgroundPool();
    QSemaphore release;
    QSemaphore started;
    // One blocking task per allowed thread leaves none free to help. The tasks refer to the two
    // semaphores on this stack, so they must all have finished before the function returns.
    const int busy = pool->maxThreadCount();
    for (int i = 0; i < busy; ++i) {
        pool->start([&] {
            started.release();
            release.acquire();
        });
    }
    // Waits until each task is actually running; a task still in the queue would mean a thread
    // that could yet take part in the decoding.
    started.acquire(busy);
    QList<ProjectGroup> groups;
    QString failure;
    // The failure is stored rather than thrown on, so that the tasks are released first. For the
    // same reason the assertions come after waitForDone, since a failed ASSERT returns at once.
    try {
        groups = decodeRecord<QList<ProjectGroup>>(groupsJson(10000));
    } catch (const DecodeError &error) {
        failure = error.message();
    }
    release.release(busy);
    pool->waitForDone();
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    ASSERT_EQ(groups.size(), 10000);
    EXPECT_EQ(groups.last().id, "g9999");
}

// A long list inside an element of a long list is decoded by the thread that decodes the element.
TEST(JsonDecoder, LongListsInsideLongLists) {
    // Only the middle element is filled, and it is as long as the outer list. With a count of 4
    // the JSON would be [[],[],[0,1,2,3],[]].
    const qsizetype count = detail::parallelDecodeWorthy;
    QByteArray json = "[";
    for (qsizetype i = 0; i < count; ++i) {
        json += i > 0 ? ",[" : "[";
        if (i == count / 2) {
            for (qsizetype n = 0; n < count; ++n)
                json += (n > 0 ? "," : "") + QByteArray::number(n);
        }
        json += "]";
    }
    json += "]";
    const auto lists = decodeRecord<QList<QList<qint64>>>(json);
    ASSERT_EQ(lists.size(), count);
    const QList<qint64> &inner = lists[count / 2];
    ASSERT_EQ(inner.size(), count);
    for (qsizetype n = 0; n < count; ++n)
        ASSERT_EQ(inner[n], n);
    // The empty neighbours show that no numbers from the long inner list ended up in another
    // element.
    EXPECT_TRUE(lists.first().isEmpty());
    EXPECT_TRUE(lists.last().isEmpty());
}

// Replies decode on worker threads at once; each takes a parser of its own.
TEST(JsonDecoder, DecodesOnSeveralThreadsAtOnce) {
    QJsonArray groups;
    for (int i = 0; i < 500; ++i)
        groups.append(
            QJsonObject{{"id", QString::number(i)}, {"name", "Group"}, {"position", i}, {"revision", 1}});
    const QByteArray json = QJsonDocument(groups).toJson(QJsonDocument::Compact);
    QList<QFuture<qint64>> runs;
    for (int thread = 0; thread < 6; ++thread) {
        // Captured by value, so each run holds its own reference to the shared bytes.
        runs.append(QtConcurrent::run([json] {
            qint64 sum = 0;
            for (int round = 0; round < 20; ++round) {
                for (const ProjectGroup &group : decodeRecord<QList<ProjectGroup>>(json))
                    sum += group.position + group.id.toLongLong();
            }
            return sum;
        }));
    }
    // Group i adds its position and its id, 2 * i in all. One round over 0 to 499 gives 2 * 124750
    // = 249500, and twenty rounds give 4990000. Calling result() waits for the run to end.
    for (QFuture<qint64> &run : runs)
        EXPECT_EQ(run.result(), 20 * 2 * (499 * 500 / 2));
}

} // namespace
} // namespace kelm
