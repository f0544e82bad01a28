// "Unread replies…" over the real stand-in core: a member with two conversations that both hold an unread
// reply under the same number. The sheet of one lists that conversation's reply alone, and "Mark reply
// read" clears that reply and leaves the other conversation's unread.
#include "core/core_client.h"
#include "team/conversation/team_unread_view.h"
#include "team/model/team_model.h"
#include "test_support.h"
#include "ui/markdown/team_markdown_view.h"

#include "real_core_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

QJsonObject call(CoreClient &client, const QString &method, const QJsonObject &params) {
    const QByteArray bytes = await(client.call(method, params));
    return QJsonDocument::fromJson(bytes).object();
}

QJsonObject key(const QString &memberID, const QString &conversationID) {
    return QJsonObject{{"memberId", memberID}, {"conversationId", conversationID}};
}

// The texts of a conversation's unread replies, as the core lists them.
QStringList unreadTexts(CoreClient &client, const QString &memberID, const QString &conversationID) {
    QJsonObject params = key(memberID, conversationID);
    params.insert("after", 0);
    QStringList texts;
    for (const QJsonValue &message : call(client, "team.unread", params).value("messages").toArray())
        texts.append(message.toObject().value("text").toString());
    return texts;
}

TEST(TeamUnreadIntegrationTest, TheSheetListsAndMarksTheRepliesOfItsOwnConversation) {
    KELM_NODE_OR_SKIP(node);
    RealCore real(node);
    CoreClient &client = *real.client;
    const QString projectID =
        call(client, "project.create", {{"name", "Website"}, {"timezone", "Europe/Berlin"}})
            .value("id")
            .toString();
    ASSERT_FALSE(projectID.isEmpty());
    const QString memberID = saveMember(client, {.projectId = projectID,
                                                 .name = "Product Engineer",
                                                 .instructions = "Help.",
                                                 .repositoryPath = real.data.path()});
    ASSERT_FALSE(memberID.isEmpty());
    QJsonObject first{{"memberId", memberID}, {"historyOnly", true}};
    const QString one = call(client, "team.state", first).value("conversationId").toString();
    ASSERT_FALSE(one.isEmpty());
    const auto send = [&](const QString &conversationID, const QString &text) {
        QJsonObject params = key(memberID, conversationID);
        params.insert("text", text);
        return call(client, "team.send", params);
    };
    send(one, "Plan the release notes");
    const auto ready = [&](const QString &conversationID) {
        QJsonObject params = key(memberID, conversationID);
        params.insert("historyOnly", true);
        return call(client, "team.state", params).value("status").toString() == "ready";
    };
    ASSERT_TRUE(spinUntil([&] { return ready(one); }, 30s));
    const QString two = call(client, "team.new", key(memberID, one)).value("id").toString();
    ASSERT_FALSE(two.isEmpty());
    send(two, "Check the build");
    ASSERT_TRUE(spinUntil([&] { return ready(two); }, 30s));
    const QStringList ownReplies = unreadTexts(client, memberID, one);
    const QStringList otherReplies = unreadTexts(client, memberID, two);
    ASSERT_EQ(ownReplies.size(), 1);
    ASSERT_EQ(otherReplies.size(), 1);

    TeamModel team(real.client);
    TeamUnreadView sheet(team, memberID, one, TeamLinkActions{});
    sheet.show();
    ASSERT_TRUE(spinUntil([&] { return !sheet.busy() && (sheet.error() || !sheet.messages().isEmpty()); }));
    ASSERT_FALSE(sheet.error()) << sheet.error()->toStdString();
    ASSERT_EQ(sheet.messages().size(), 1) << "the other conversation's reply is not listed";
    EXPECT_EQ(sheet.messages().first().text, ownReplies.first());
    EXPECT_EQ(sheet.row(0)->findChild<TeamMarkdownView *>()->source(), ownReplies.first());
    EXPECT_TRUE(sheet.loadMoreButton()->isHidden());

    sheet.markButton(0)->click();
    ASSERT_TRUE(spinUntil([&] { return sheet.messages().isEmpty() || sheet.error(); }));
    EXPECT_FALSE(sheet.error());
    EXPECT_TRUE(sheet.showsEmptyText());
    EXPECT_EQ(unreadTexts(client, memberID, one), QStringList());
    EXPECT_EQ(unreadTexts(client, memberID, two), otherReplies) << "the other conversation keeps its reply";
    sheet.close();
    real.client->stop();
}

} // namespace
