// The Team model over the core client and the real stand-in core: a member is added, a message sent, the
// reply and its question come through "team.changed", the answer goes back, and a restart keeps it all.
#include "core/core_client.h"
#include "team_json.h"
#include "test_support.h"

#include "team/model/team_model.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include "real_core_fixture.h"

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;

namespace {

// Waits for the reply and parses it. Bytes that are not a JSON object parse to an empty object
// here, so a bad reply shows up later as a missing field, as the check on projectID would catch.
QJsonObject call(CoreClient &client, const QString &method, const QJsonObject &params) {
    const QByteArray bytes = await(client.call(method, params));
    return QJsonDocument::fromJson(bytes).object();
}

// Team changes arrive on the client's thread; the model takes them on its own.
void followTeamChanges(CoreClient &client, TeamModel &team) {
    const QPointer<TeamModel> target(&team);
    // The client keeps this callback beyond the call, and in the test its model is destroyed
    // before it, so the callback holds a QPointer, not a reference. The inner check runs on the
    // model's thread, right before the model is used.
    client.setOnTeamChange([target] {
        QMetaObject::invokeMethod(target.data(), [target] {
            if (target)
                target->scheduleRefresh();
        });
    });
}

// Searches from the back, so of several messages of one kind the latest wins. Returns a copy,
// which stays valid when a refresh replaces the state; a missing state and a missing kind both
// give nullopt.
std::optional<TeamMessage> lastOfKind(const TeamModel &team, const QString &kind) {
    if (!team.state())
        return std::nullopt;
    for (auto it = team.state()->messages.crbegin(); it != team.state()->messages.crend(); ++it)
        if (it->kind == kind)
            return *it;
    return std::nullopt;
}

TEST(TeamIntegrationTest, AConversationWithTheSimulatedMemberSurvivesARestart) {
    const QString node = QStandardPaths::findExecutable("node");
    if (node.isEmpty())
        GTEST_SKIP() << "node is not installed";
    QTemporaryDir data;
    // These ids and the data directory are all that the second half takes over from the first, so
    // they live outside the block that ends the first client and model.
    QString memberID, conversationID, projectID;
    {
        auto client = std::make_shared<CoreClient>(node, localCorePath("core.cjs"), data.path());
        TeamModel team(client);
        followTeamChanges(*client, team);
        projectID = call(*client, "project.create", {{"name", "Website"}, {"timezone", "Europe/Berlin"}})
                        .value("id")
                        .toString();
        ASSERT_FALSE(projectID.isEmpty());
        memberID = saveMember(*client, {.projectId = projectID,
                                        .name = "Product Engineer",
                                        .instructions = "Help.",
                                        .repositoryPath = data.path()});
        ASSERT_FALSE(memberID.isEmpty());

        team.selectProject(projectID);
        // The list must be read before the conversation is opened: the model reconnects a
        // conversation only for a member its list holds.
        await(team.refreshMembers());
        ASSERT_EQ(team.members().size(), 1);
        EXPECT_EQ(team.members().first().name, "Product Engineer");

        // No conversation is named, so the core picks it and the id is read back from the state
        // below. The last argument allows agent access, without which a disconnected conversation
        // would stay so.
        await(team.openConversation(memberID, std::nullopt, true));
        ASSERT_TRUE(team.state()) << team.error().value_or("").toStdString();
        // A scheduled refresh that reads the state after the connection may land after the open ends.
        EXPECT_TRUE(spinUntil([&] { return team.state()->status == "ready"; }))
            << "not reconnected with agent access: " << team.state()->status.toStdString() << ", "
            << team.error().value_or("no error").toStdString();
        conversationID = team.state()->conversationId;

        TeamConversationTarget target;
        target.key = {memberID, conversationID};
        team.editDraft(target.key, "Ask me a question about the release");
        // Sends what the draft under this key holds. A successful send also takes the draft away,
        // which the next line checks.
        ASSERT_TRUE(await(team.sendMessage(team.draft(target.key), target, true)));
        EXPECT_FALSE(team.drafts().contains(target.key));

        ASSERT_TRUE(spinUntil([&] { return team.state() && !team.state()->approvals.isEmpty(); }))
            << "the question arrives through team.changed";
        // A copy, because the refreshes after the answer replace the state while its id and
        // question are still needed further down.
        const TeamApproval question = team.state()->approvals.first();
        ASSERT_TRUE(question.isQuestion());
        ASSERT_EQ(question.questions.size(), 1);
        ASSERT_TRUE(question.questions.first().options);
        const QString answer = question.questions.first().options->first().label;
        // The card's answer goes out as an action of the open conversation.
        const QJsonObject answers{{question.questions.first().id, answer}};
        ASSERT_TRUE(await(team.action(
            "team.respond", {{"approvalId", question.id}, {"approve", true}, {"answers", answers}})))
            << team.error().value_or("").toStdString();

        // A ready status alone could be the one from before the reply, so the wait also asks for
        // an agent message that is completed.
        ASSERT_TRUE(spinUntil(
            [&] {
                const std::optional<TeamMessage> reply = lastOfKind(team, "agentMessage");
                return team.state()->status == "ready" && reply && reply->status == "completed";
            },
            std::chrono::seconds(20)));
        const std::optional<TeamStoredQuestions> stored = lastOfKind(team, "question")->storedQuestion();
        ASSERT_TRUE(stored);
        EXPECT_TRUE(stored->showsAnswered());
        EXPECT_EQ(stored->answers->value(question.questions.first().id), answer);
        // Without something unread first, the zero expected after markAllRead would prove nothing.
        ASSERT_GT(team.state()->unreadCount.value_or(0), 0);
        await(team.markAllRead(*team.state(), memberID));
        EXPECT_EQ(team.state()->unreadCount, 0) << "read through the last message";
        client->stop();
    }

    // A new client and model on the same directory: what they show can come only from what was
    // stored there. Changes are not followed this time, since the awaited calls read all that is
    // checked.
    auto client = std::make_shared<CoreClient>(node, localCorePath("core.cjs"), data.path());
    TeamModel team(client);
    team.selectProject(projectID);
    await(team.refreshMembers());
    ASSERT_EQ(team.members().size(), 1);
    await(team.load(memberID, conversationID));
    ASSERT_TRUE(team.state()) << team.error().value_or("").toStdString();
    QStringList kinds;
    for (const TeamMessage &message : team.state()->messages)
        kinds.append(message.kind);
    // The whole list is compared in order, so a message lost, doubled or moved by the restart
    // fails here.
    EXPECT_EQ(kinds, QStringList({"userMessage", "commandExecution", "question", "agentMessage"}));
    EXPECT_EQ(team.state()->messages.first().text, "Ask me a question about the release");
    EXPECT_TRUE(lastOfKind(team, "question")->storedQuestion()->showsAnswered());
    client->stop();
}

} // namespace
