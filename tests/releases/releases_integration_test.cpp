// Build records and usage against the stand-in core through the real client.
#include "core/core_client.h"
#include "core/core_error.h"
#include "model/release_build.h"
#include "model/usage_dashboard.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

using namespace std::chrono_literals;

namespace kelm {
namespace {

using namespace test;

// Runs one long scenario against a core process that the client starts with node and a temporary
// data folder. It creates a project with two tasks, saves a build that links them, corrects it,
// reads its history, and then compares the usage dashboard before and after a team member gets a
// message. Ids and revisions from earlier replies feed the later calls, so the order of the steps
// matters. Plain JSON replies are opened with `object`, typed ones with `decodeRecord`, and
// `refusal` turns an expected error into text that can be compared.
QJsonObject object(const QByteArray &bytes) {
    return QJsonDocument::fromJson(bytes).object();
}

// A call that succeeds gives a null string, so an unexpected success fails the comparison with the
// expected message. Exceptions other than CoreError pass through and fail the test.
QString refusal(CoreClient &client, const QString &method, const QJsonObject &params) {
    try {
        await(client.call(method, params));
    } catch (const CoreError &error) {
        return error.message();
    }
    return {};
}

TEST(ReleasesIntegration, RecordCorrectAndReadHistoryThenSeeUsageGrow) {
    const QString node = QStandardPaths::findExecutable("node");
    if (node.isEmpty())
        GTEST_SKIP() << "node is not installed";
    // Declared before the client so that it is destroyed after it: the folder still exists while
    // the client shuts down.
    QTemporaryDir data;
    CoreClient client(node, localCorePath("core.cjs"), data.path());

    const QJsonObject project =
        object(await(client.call("project.create", {{"name", "Launch"}, {"timezone", "Europe/Berlin"}})));
    const QString projectID = project.value("id").toString();
    // The snapshot supplies the project's first collection, whose id the new entries need.
    const QJsonObject snapshot = object(await(client.call("system.snapshot", {{"projectId", projectID}})));
    const QString collectionID =
        snapshot.value("collections").toArray().first().toObject().value("id").toString();

    ReleaseBuild build = ReleaseBuild::draft(projectID);
    build.version = "1.0";
    build.buildNumber = "7";
    build.status = "available";
    for (const QString &title : {QStringLiteral("Fix login"), QStringLiteral("Export crash")}) {
        const QJsonObject entry = object(
            await(client.call("entry.create", {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                               {"collectionId", collectionID},
                                               {"title", title},
                                               {"parentId", QJsonValue::Null},
                                               {"beforeId", QJsonValue::Null},
                                               {"placement", "backlog"}})));
        await(client.call(
            "entry.task",
            {{"id", entry.value("id")}, {"expectedRevision", entry.value("revision")}, {"isTask", true}}));
        // The link's title and collection name stay unset here, so the values checked after the
        // save must come from the core's reply.
        ReleaseTaskLink link;
        link.entryId = entry.value("id").toString();
        link.summary = "Changed " + title;
        link.inclusion = "included";
        link.changeType = "changed";
        build.tasks.append(link);
    }

    // A first save has no earlier record, so the draft serves as both the base and the edited
    // build, and the reason stays empty.
    const ReleaseBuild stored = decodeRecord<ReleaseBuild>(await(client.call(
        "release.save", releaseSaveParams(build, build, "https://forge.example/a/b/pull/1", {}))));
    EXPECT_EQ(stored.revision, 1);
    ASSERT_EQ(stored.tasks.size(), 2);
    EXPECT_EQ(stored.tasks[0].title, "Fix login") << "the core fills each link's title";
    EXPECT_FALSE(stored.tasks[1].collectionName.isEmpty());

    ReleaseBuild corrected = stored;
    corrected.buildNumber = "8";
    // Only the base claims revision 5; `corrected` still carries the stored revision 1. The
    // refusal therefore shows that the expected revision is taken from the first argument.
    ReleaseBuild stale = stored;
    stale.revision = 5;
    EXPECT_EQ(refusal(client, "release.save", releaseSaveParams(stale, corrected, {}, "Wrong number")),
              "This build record was changed elsewhere. Refresh and edit it again.");
    // The base is current this time, so only the reason can be refused: two spaces count as none.
    EXPECT_EQ(refusal(client, "release.save", releaseSaveParams(stored, corrected, {}, "  ")),
              "Give a reason for correcting this record.");
    // Saving from the same base works after both refusals, and the revision goes from 1 to 2, so
    // neither refused call changed the record.
    const ReleaseBuild second = decodeRecord<ReleaseBuild>(
        await(client.call("release.save", releaseSaveParams(stored, corrected, {}, "Wrong number"))));
    EXPECT_EQ(second.revision, 2);

    const ReleaseHistoryResponse history =
        decodeRecord<ReleaseHistoryResponse>(await(client.call("release.history", {{"id", stored.id}})));
    // History runs oldest first, and the refused saves left no entry in it.
    ASSERT_EQ(history.history.size(), 2);
    EXPECT_EQ(history.history[1].reason, "Wrong number");
    EXPECT_EQ(history.history[0].recordedBuild()->buildNumber, "7");
    EXPECT_EQ(history.history[1].recordedBuild()->buildNumber, "8");
    const ReleaseResponse forTask = decodeRecord<ReleaseResponse>(
        await(client.call("release.list", {{"projectId", projectID}, {"entryId", stored.tasks[1].entryId}})));
    ASSERT_EQ(forTask.builds.size(), 1);
    EXPECT_EQ(forTask.builds[0].revision, 2);

    // Both readings use the same period and time zone. Seven days give seven daily rows even
    // before there is any usage.
    const QJsonObject dashboardParams{{"days", 7}, {"timezone", "Europe/Berlin"}};
    UsageDashboard before =
        decodeRecord<UsageDashboard>(await(client.call("team.usage.dashboard", dashboardParams)));
    EXPECT_EQ(before.daily.size(), 7);
    EXPECT_EQ(before.summary.root.observations, 0);
    EXPECT_FALSE(before.firstObservedAt);

    const QTemporaryDir memberFolder;
    ASSERT_TRUE(memberFolder.isValid());
    const QJsonObject member =
        object(await(client.call("team.save", {{"projectId", projectID},
                                               {"name", "Builder"},
                                               {"instructions", ""},
                                               {"repositoryPath", memberFolder.path()},
                                               {"networkAccess", false},
                                               {"model", ""},
                                               {"executionAccess", "workspace"},
                                               {"capabilities", QJsonArray{"project.read"}}})));
    await(client.call("team.send",
                      {{"memberId", member.value("memberId")}, {"text", "Please look at the plan"}}));
    UsageDashboard after;
    // The agent's turn may still be running when `team.send` answers, so the dashboard is read
    // again until an observation appears. `after` keeps the last reading for the checks below.
    ASSERT_TRUE(spinUntil(
        [&] {
            after = decodeRecord<UsageDashboard>(await(client.call("team.usage.dashboard", dashboardParams)));
            return after.summary.root.observations > 0;
        },
        15s))
        << "a simulated agent turn reports its tokens";
    EXPECT_GT(after.summary.root.totalTokens, 0);
    // This turn is the only usage, so the last daily row and the first project must each hold the
    // whole total.
    EXPECT_EQ(after.daily.last().root.totalTokens, after.summary.root.totalTokens);
    ASSERT_FALSE(after.projects.isEmpty());
    EXPECT_EQ(after.projects.first().root.totalTokens, after.summary.root.totalTokens);
    EXPECT_TRUE(after.firstObservedAt);
    client.stop();
}

} // namespace
} // namespace kelm
