// A question of the simulated Team member on the real stand-in core reaches the desktop's notification
// service (a fake one on a private bus) while the application is in the background, and a click on it
// asks to open that conversation.
#include "core/core_client.h"
#include "fake_notification_service_fixture.h"
#include "model/json_decoder.h"
#include "model/team_overview_member.h"
#include "platform/dbus_notification_center.h"
#include "platform/defaults.h"
#include "services/team_notifications.h"
#include "team/model/team_model.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "real_core_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace kelm;
using namespace kelm::test;

// Waits for the reply and parses it. Anything but a JSON object becomes an empty object, so a
// missing value reads as an empty string in the callers.
QJsonObject call(CoreClient &client, const QString &method, const QJsonObject &params) {
    const QByteArray bytes = await(client.call(method, params));
    return QJsonDocument::fromJson(bytes).object();
}

TEST(NotificationsOnTheStandInCore, AMembersQuestionIsNotifiedAndItsClickOpensTheConversation) {
    // The core is a script run by node, so without node there is nothing to test and the test is
    // skipped instead of failing.
    const QString node = QStandardPaths::findExecutable("node");
    if (node.isEmpty())
        GTEST_SKIP() << "node is not installed";
    FakeNotificationService fake;
    if (!fake.startBus())
        GTEST_SKIP() << fake.error().toStdString();
    ASSERT_TRUE(fake.registerService());

    // Holds both the defaults and the core's data. It is declared before their users, so the
    // folder is removed only after they are gone.
    QTemporaryDir data;
    Defaults defaults(data.filePath("defaults.json"));
    TeamNotificationsEnvironment environment;
    const QDBusConnection bus = fake.clientConnection();
    // The connection is captured by value, so the center is made on the fake's private bus and not
    // on the desktop's session bus.
    environment.makeCenter = [bus] { return std::make_shared<DBusNotificationCenter>(bus); };
    environment.defaults = &defaults;
    environment.fromBundle = [] { return true; };
    // Always false, so the whole test runs as if the application were in the background.
    environment.applicationActive = [] { return false; };
    TeamNotifications notifications(environment);
    await(notifications.setEnabled(true));
    ASSERT_TRUE(notifications.enabled()) << notifications.error().value_or("").toStdString();

    auto client = std::make_shared<CoreClient>(node, localCorePath("core.cjs"), data.path());
    TeamModel team(client);
    // The project comes first because saving the member needs its id.
    const QString projectID =
        call(*client, "project.create", {{"name", "Website"}, {"timezone", "Europe/Berlin"}})
            .value("id")
            .toString();
    const QString memberID = saveMember(*client, {.projectId = projectID,
                                                  .name = "Product Engineer",
                                                  .instructions = "Help.",
                                                  .repositoryPath = data.path()});
    ASSERT_FALSE(memberID.isEmpty());
    team.selectProject(projectID);
    await(team.refreshMembers());
    await(team.openConversation(memberID, std::nullopt, true));
    ASSERT_TRUE(team.state());
    // Read back from the model because both the message sent below and the link expected at the
    // end need it.
    const QString conversationID = team.state()->conversationId;

    Project website;
    website.id = projectID;
    website.name = "Website";
    QStringList opened;
    // One round of polling: fetch the overview, decode it and hand the members to the
    // notifications. The callback only collects links, so a click can be checked without opening
    // anything.
    const auto overview = [&] {
        const QByteArray bytes = await(client->call("team.overview", {}));
        notifications.update(decodeRecord<TeamOverview>(bytes).members, {website},
                             [&](const QString &link) { opened.append(link); });
    };
    overview(); // the first overview of the process only records
    // The question must come after that first overview, or it would be recorded with the rest and
    // never notified.
    call(
        *client, "team.send",
        {{"memberId", memberID}, {"conversationId", conversationID}, {"text", "I have a question for you."}});
    // The member answers in its own time, and a notification can only come from an update, so each
    // turn of the spin fetches a new overview.
    ASSERT_TRUE(spinUntil(
        [&] {
            overview();
            return !fake.calls.isEmpty();
        },
        std::chrono::seconds(30)));
    const NotifyCall &posted = fake.calls.first();
    EXPECT_EQ(posted.summary, QString::fromUtf8("Product Engineer \u00B7 Website"));
    EXPECT_TRUE(posted.body.startsWith(QString::fromUtf8("Your input is needed \u00B7 ")))
        << posted.body.toStdString();
    overview();
    EXPECT_EQ(fake.calls.size(), 1) << "the same question is notified once";

    const uint shown = fake.next;
    // In the desktop notification protocol "default" is the action of a click on the notification
    // itself, and the id tells which notification was clicked.
    emit fake.ActionInvoked(shown, "default");
    // The signal crosses the bus, so the link arrives only while the event loop runs.
    ASSERT_TRUE(spinUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QStringList{"kelm://team/" + memberID + "/" + conversationID});
}

} // namespace
