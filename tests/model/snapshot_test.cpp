/*
 * Checks that a snapshot reply decodes completely or not at all. The tests take a valid JSON
 * object from the fixture, change one part with the helpers with() and without(), and look either
 * at the decoded fields or at the failure text. That text carries the path to the bad member, down
 * through objects and list indexes, and several tests compare it in full. Three top-level members
 * may be absent or null; the others tested here are required.
 */
#include "model/snapshot.h"
#include "model_fixture.h"

#include <gtest/gtest.h>

namespace kelm {
namespace {

using test::decodeFailure;
using test::decodeJson;
using test::snapshotJson;
using test::with;
using test::without;

TEST(Snapshot, DecodesEveryPart) {
    // Velocity is optional and not part of the fixture's snapshot, so it is added here to have its
    // decoding covered too.
    const Snapshot snapshot = decodeJson<Snapshot>(with(snapshotJson(), "velocity", test::velocityJson()));
    EXPECT_FALSE(snapshot.projectGroups);
    EXPECT_EQ(snapshot.projectId, QString("p1"));
    EXPECT_EQ(snapshot.projects.at(0).name, "Website");
    EXPECT_EQ(snapshot.collections.at(0).position, 1.0);
    EXPECT_EQ(snapshot.entries.at(0).title, "Write the docs");
    EXPECT_EQ(snapshot.steps.at(0).fields.at(0).type, "link");
    EXPECT_EQ(snapshot.groups.at(0).collectionId, "c1");
    EXPECT_EQ(snapshot.runs.at(0).status, "active");
    EXPECT_EQ(snapshot.runSteps.at(0).outputs.value("f1"), OutputValue::checkbox(true));
    EXPECT_EQ(snapshot.runGroups.at(0).runId, "r1");
    EXPECT_TRUE(snapshot.work.runs.isEmpty());
    ASSERT_TRUE(snapshot.velocity);
    EXPECT_EQ(snapshot.velocity->timezone, "Europe/Berlin");
    EXPECT_EQ(snapshot.activity.at(0).id, 1);
    EXPECT_EQ(snapshot.forecasts.at(0).date, "2025-06-02");
    EXPECT_EQ(snapshot.schedules.at(0).summary(), "Every workday at 09:00");
    EXPECT_EQ(snapshot.occurrences.at(0).status, "ready");
    EXPECT_EQ(snapshot.credentials.at(0).projectIds, QList<QString>{"p1"});
    EXPECT_TRUE(snapshot.capabilityDefinitions.at(0).defaultEnabled);
    EXPECT_TRUE(snapshot.agentAccess);
    EXPECT_EQ(snapshot.mcp.http.port, 37375);
    EXPECT_FALSE(snapshot.mcpHttp.running);
    EXPECT_EQ(snapshot.seq, 7);
    EXPECT_EQ(snapshot.serverTime, "2025-06-02T09:00:00Z");
}

TEST(Snapshot, EmptyListsEverywhere) {
    QJsonObject json = snapshotJson();
    for (auto it = json.begin(); it != json.end(); ++it) {
        // Empties the top-level lists in place. Objects such as work stay as they are, since an
        // empty list in their place would be a type error. projectId is removed after the loop
        // because removing a key invalidates the iterator.
        if (it.value().isArray())
            it.value() = QJsonArray{};
    }
    json.remove("projectId");
    const Snapshot snapshot = decodeJson<Snapshot>(json);
    EXPECT_TRUE(snapshot.projects.isEmpty() && snapshot.entries.isEmpty() && snapshot.credentials.isEmpty());
    EXPECT_FALSE(snapshot.projectId);
    EXPECT_FALSE(snapshot.velocity);
}

TEST(Snapshot, OptionalMembers) {
    EXPECT_FALSE(decodeJson<Snapshot>(snapshotJson()).projectGroups);
    EXPECT_FALSE(decodeJson<Snapshot>(with(snapshotJson(), "projectGroups", QJsonValue::Null)).projectGroups);
    // An empty list is not the same as no list: absent and null both leave the optional empty,
    // while [] gives one that holds an empty list.
    const auto empty =
        decodeJson<Snapshot>(with(snapshotJson(), "projectGroups", QJsonArray{})).projectGroups;
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_FALSE(decodeJson<Snapshot>(with(snapshotJson(), "projectId", QJsonValue::Null)).projectId);
    EXPECT_FALSE(decodeJson<Snapshot>(with(snapshotJson(), "velocity", QJsonValue::Null)).velocity);

    // Optional covers absence and null, not a wrong type. A velocity that is present has to be
    // complete, so {} fails at its first missing member.
    EXPECT_TRUE(decodeFailure<Snapshot>(with(snapshotJson(), "projectId", 12)).contains("projectId"));
    EXPECT_TRUE(decodeFailure<Snapshot>(with(snapshotJson(), "velocity", QJsonObject{}))
                    .contains("velocity.timezone"));
}

TEST(Snapshot, EveryOtherMemberIsRequired) {
    const QStringList required = {"projects",
                                  "collections",
                                  "trashedCollections",
                                  "entries",
                                  "steps",
                                  "groups",
                                  "runs",
                                  "runSteps",
                                  "runGroups",
                                  "work",
                                  "activity",
                                  "forecasts",
                                  "schedules",
                                  "occurrences",
                                  "credentials",
                                  "capabilityDefinitions",
                                  "connectionActivity",
                                  "agentAccess",
                                  "mcp",
                                  "mcpHttp",
                                  "seq",
                                  "serverTime"};
    // Guards the list itself: a key dropped from it by accident would otherwise just go untested.
    // A newly required member needs its key here and a new count.
    ASSERT_EQ(required.size(), 22);
    for (const QString &key : required) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(decodeFailure<Snapshot>(without(snapshotJson(), key)),
                  QStringLiteral("The core sent data that could not be read (%1: required value is missing).")
                      .arg(key));
        // Null is refused like a missing key but has its own wording, so the two can be told apart
        // in a report.
        EXPECT_TRUE(decodeFailure<Snapshot>(with(snapshotJson(), key, QJsonValue::Null))
                        .contains(key + ": required value is null"));
    }
}

TEST(Snapshot, WrongTypesFailWhole) {
    // Values are not converted to fit: 7.5 is not cut to 7, "7" is not parsed as a number, and
    // neither 1 nor "true" passes for a boolean. The last two rows put the fault deeper, where the
    // path must include the index or the nested names.
    struct Case {
        const char *key;
        QJsonValue value;
        const char *path;
    } cases[] = {
        {"seq", 7.5, "seq"},
        {"seq", "7", "seq"},
        {"agentAccess", 1, "agentAccess"},
        {"agentAccess", "true", "agentAccess"},
        {"serverTime", 0, "serverTime"},
        {"entries", QJsonObject{}, "entries"},
        {"work", QJsonArray{}, "work"},
        {"credentials", QJsonArray{with(test::credentialJson(), "accessMode", "some")},
         "credentials[0].accessMode"},
        {"mcp",
         QJsonObject{{"stdioEnabled", true},
                     {"httpEnabled", false},
                     {"http", QJsonObject{{"host", "h"}, {"port", 80.5}}}},
         "mcp.http.port"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        const QString failure = decodeFailure<Snapshot>(with(snapshotJson(), c.key, c.value));
        // The colon ends the path in the message. For "entries" it makes sure that the list itself
        // is reported and not something inside it, such as entries[0].
        EXPECT_TRUE(failure.contains(QString::fromLatin1(c.path) + ":")) << failure.toStdString();
    }
    // The same key and helper with a whole number decode, so the failures above come from the
    // values.
    EXPECT_EQ(decodeJson<Snapshot>(with(snapshotJson(), "seq", 7)).seq, 7);
}

// One bad member deep inside a large reply fails the whole reply and says where it is.
TEST(Snapshot, OneBadMemberAmongAThousandEntriesFailsWhole) {
    QJsonArray entries;
    for (int i = 0; i < 1000; ++i)
        entries.append(test::entryJson(QStringLiteral("e%1").arg(i)));
    QJsonObject json = with(snapshotJson(), "entries", entries);
    EXPECT_EQ(decodeJson<Snapshot>(json).entries.size(), 1000);

    entries[731] = without(test::entryJson("e731"), "title");
    EXPECT_EQ(decodeFailure<Snapshot>(with(json, "entries", entries)),
              "The core sent data that could not be read (entries[731].title: required value is missing).");

    // Puts the good entry back, so that the step below is the one fault left in the reply.
    entries[731] = test::entryJson("e731");
    // f1 is a valid text and f2 a number. The step goes in behind a good one, which gives the
    // index 1 in the expected path.
    QJsonObject step = with(test::runStepJson(), "approval",
                            with(test::approvalJson(), "outputs", QJsonObject{{"f1", "x"}, {"f2", 1}}));
    json = with(with(json, "entries", entries), "runSteps", QJsonArray{test::runStepJson(), step});
    EXPECT_EQ(decodeFailure<Snapshot>(json), "The core sent data that could not be read "
                                             "(runSteps[1].approval.outputs.f2: expected a string, found a "
                                             "number).");
}

TEST(Snapshot, WorkPartQueueErrorsNameTheItem) {
    // The first queued item is valid and the second has a number as its state, so the error must
    // point to index 1.
    const QJsonObject work = with(test::workJson(), "queued",
                                  QJsonArray{test::queuedJson(), with(test::queuedJson(), "state", 3)});
    EXPECT_TRUE(
        decodeFailure<Snapshot>(with(snapshotJson(), "work", work)).contains("work.queued[1].state:"));
}

} // namespace
} // namespace kelm
