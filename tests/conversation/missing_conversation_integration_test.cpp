// A "kelm:" link to a conversation that no longer exists, over the stand-in core: the Team area says so
// under the member as it is (its own model and thinking effort in the header, as on its live conversation)
// and offers "Open Codex setup…" only while the Codex installation is not ready.
#include "shell/main_window.h"
#include "state/app_model.h"
#include "state/navigation.h"
#include "team/conversation/team_chat_banners.h"
#include "team/conversation/team_chat_header.h"
#include "team/conversation/team_chat_view.h"
#include "team/model/team_model.h"
#include "test_support.h"

#include <QTemporaryDir>
#include <QUuid>

#include "real_core_fixture.h"

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

struct MissingConversationCase {
    const char *name;
    const char *installation; // the Codex installation chosen in Codex setup; empty for the detected one
    const char *model;        // the member's own choice; empty for the Codex default
    const char *effort;       // empty for the model's default
    bool setupLink;
};

class MissingConversationTest : public ::testing::TestWithParam<MissingConversationCase> {
protected:
    void TearDown() override {
        window.reset();
        if (app)
            app->stop();
    }

    std::unique_ptr<RealCore> real;
    std::unique_ptr<AppModel> app;
    std::unique_ptr<MainWindow> window;
};

TEST_P(MissingConversationTest, ShowsTheMemberAsItIsAndOnlyTheSetUpThatApplies) {
    const MissingConversationCase &c = GetParam();
    const QString node = nodeProgram();
    ASSERT_FALSE(node.isEmpty()) << "node is in scripts/packages.txt";
    real = std::make_unique<RealCore>(node);
    app = std::make_unique<AppModel>(real->client, nullptr, real->appSettings());
    await(app->start());
    createWebsiteProject(*app, *real->client);
    QTemporaryDir folder;
    QJsonObject member =
        NewMember{.projectId = app->snapshot().projectId.value_or(QString()), .repositoryPath = folder.path()}
            .saveParams();
    member.insert("model", c.model);
    member.insert("reasoningEffort", *c.effort ? QJsonValue(c.effort) : QJsonValue(QJsonValue::Null));
    const QString memberID = callObject(*real->client, "team.save", member).value("memberId").toString();
    ASSERT_FALSE(memberID.isEmpty());
    if (*c.installation)
        await(real->client->call("team.runtime.configure",
                                 QJsonObject{{"executable", localCorePath(c.installation)}}));
    await(app->refresh());
    await(app->team().refreshMembers());
    window = std::make_unique<MainWindow>(*app, false, MenuActions{});
    window->resize(1320, 900);
    window->show();

    // The member's live conversation, as the sidebar opens it.
    app->setNavigation(navigation::team(memberID));
    TeamChatView *chat = nullptr;
    ASSERT_TRUE(spinUntil(
        [&] {
            chat = window->findChild<TeamChatView *>();
            return chat && app->team().memberId() == memberID && app->team().state() &&
                   !app->team().loading();
        },
        20s));
    chat->refreshNow();
    const QString live = chat->header()->modelLabel();
    ASSERT_FALSE(live.contains("Codex default model")) << live.toStdString();

    app->openKelmLink("kelm://team/" + memberID + "/" + QUuid::createUuid().toString(QUuid::WithoutBraces));
    ASSERT_TRUE(spinUntil(
        [&] {
            chat = window->findChild<TeamChatView *>();
            if (!chat)
                return false;
            chat->refreshNow();
            return chat->statusRows()->errorText().contains("no longer exists") &&
                   !chat->statusRows()->setupChecking();
        },
        20s));
    EXPECT_EQ(chat->statusRows()->errorText().toStdString(),
              "This conversation no longer exists. Open the member again to see its conversations.");
    EXPECT_FALSE(chat->context().state);
    EXPECT_EQ(chat->statusRows()->setupShown(), c.setupLink)
        << (c.setupLink ? "no \"Open Codex setup…\" though Codex needs attention"
                        : "\"Open Codex setup…\" though Codex is set up");
    EXPECT_TRUE(spinUntil([&] {
        chat->refreshNow();
        return chat->header()->modelLabel() == live;
    })) << "the header reads \""
        << chat->header()->modelLabel().toStdString() << "\", not \"" << live.toStdString() << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    MissingConversation, MissingConversationTest,
    ::testing::Values(MissingConversationCase{"codex_set_up_default_model", "", "", "", false},
                      MissingConversationCase{"codex_set_up_own_model", "", "gpt-5", "high", false},
                      MissingConversationCase{"codex_outdated", "lib/codex-standin/codex-0.20", "", "",
                                              true}),
    [](const ::testing::TestParamInfo<MissingConversationCase> &info) {
        return std::string(info.param.name);
    });

} // namespace
