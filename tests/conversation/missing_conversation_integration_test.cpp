// A "kelm:" link to a conversation that no longer exists, over the stand-in core: the Team area says so
// under the member as it is (its own model and thinking effort in the header, as on its live conversation)
// and offers "Open Codex setup…" only while the Codex installation is not ready.
#include "shell/main_window.h"
#include "shell/sidebar_list_view.h"
#include "stand_in_team_window.h"
#include "state/app_model.h"
#include "state/navigation.h"
#include "team/conversation/team_chat_banners.h"
#include "team/conversation/team_chat_header.h"
#include "team/conversation/team_chat_view.h"
#include "team/model/team_model.h"
#include "test_support.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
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

void PrintTo(const MissingConversationCase &c, std::ostream *out) {
    *out << c.name;
}

class MissingConversationTest : public ::testing::TestWithParam<MissingConversationCase>,
                                protected StandInTeamWindow {
protected:
    // Waits until `ended`, the end of what the test started however it went, so that a test checks what
    // came of it at once rather than waiting out a timeout for a state that never comes; the failure
    // names `what` did not end.
    static ::testing::AssertionResult ends(const char *what, const std::function<bool()> &ended) {
        if (spinUntil(ended, 20s))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << what << " did not end within 20 s";
    }

    // The window's conversation view, brought up to date with the model.
    TeamChatView *chatView() const {
        auto *chat = window->findChild<TeamChatView *>();
        if (chat)
            chat->refreshNow();
        return chat;
    }

    // What the Team area holds, for a failure's message.
    std::string teamArea() const {
        const TeamModel &team = app->team();
        return "conversation " + (team.state() ? team.state()->conversationId.toStdString() : "none") +
               ", loading " + (team.loading() ? "yes" : "no") + ", error \"" +
               team.error().value_or(QString()).toStdString() + "\"";
    }
};

TEST_P(MissingConversationTest, ShowsTheMemberAsItIsAndOnlyTheSetUpThatApplies) {
    const MissingConversationCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(startWorkspace());
    QJsonObject member = NewMember{.projectId = projectID(), .repositoryPath = folder.path()}.saveParams();
    member.insert("model", c.model);
    member.insert("reasoningEffort", *c.effort ? QJsonValue(c.effort) : QJsonValue(QJsonValue::Null));
    const QString memberID = callObject(*real->client, "team.save", member).value("memberId").toString();
    ASSERT_FALSE(memberID.isEmpty());
    if (*c.installation)
        await(real->client->call("team.runtime.configure",
                                 QJsonObject{{"executable", localCorePath(c.installation)}}));
    showWindow();

    // The member's live conversation, as the sidebar opens it.
    app->setNavigation(navigation::team(memberID));
    ASSERT_TRUE(ends("loading the member's conversation", [&] {
        return app->team().memberId() == memberID && !app->team().loading() &&
               (app->team().state() || app->team().error());
    }));
    ASSERT_TRUE(app->team().state()) << "the member's live conversation did not open: " << teamArea();
    TeamChatView *chat = chatView();
    ASSERT_TRUE(chat);
    const QString live = chat->header()->modelLabel();
    ASSERT_FALSE(live.contains("Codex default model")) << live.toStdString();

    app->openKelmLink("kelm://team/" + memberID + "/" + QUuid::createUuid().toString(QUuid::WithoutBraces));
    ASSERT_TRUE(app->openingTeamMemberID()) << "the link opens no conversation: " << teamArea();
    ASSERT_TRUE(ends("opening the link", [&] { return !app->openingTeamMemberID(); }));
    ASSERT_TRUE(ends("checking the Codex installation", [&] {
        chat = chatView();
        return chat && !chat->statusRows()->setupChecking();
    }));
    EXPECT_EQ(chat->statusRows()->errorText(),
              "This conversation no longer exists. Open the member again to see its conversations.");
    EXPECT_FALSE(chat->context().state);
    EXPECT_EQ(chat->statusRows()->setupShown(), c.setupLink)
        << (c.setupLink ? "no \"Open Codex setup…\" though Codex needs attention"
                        : "\"Open Codex setup…\" though Codex is set up");
    EXPECT_EQ(chat->header()->modelLabel(), live) << "the header does not show the member as it is";
}

// Every visible text in the window that holds `part`, by where it shows.
QStringList placesSaying(QWidget &window, const QString &part) {
    QStringList places;
    const auto add = [&](QWidget *widget, const QString &text) {
        if (widget->isVisible() && text.contains(part))
            places.append(QString::fromLatin1(widget->metaObject()->className()) + " \"" + text + "\"");
    };
    for (QLabel *label : window.findChildren<QLabel *>())
        add(label, label->text());
    for (QAbstractButton *button : window.findChildren<QAbstractButton *>())
        add(button, button->text());
    for (QMessageBox *box : window.findChildren<QMessageBox *>())
        add(box, box->informativeText());
    return places;
}

TEST_F(MissingConversationTest, SaysSoOnceAndChoosingTheMemberAgainOpensItsConversations) {
    ASSERT_NO_FATAL_FAILURE(startWorkspace());
    const QString memberID =
        saveMember(*real->client, {.projectId = projectID(), .repositoryPath = folder.path()});
    ASSERT_FALSE(memberID.isEmpty());
    const QString current =
        callObject(*real->client, "team.state", QJsonObject{{"memberId", memberID}, {"historyOnly", true}})
            .value("conversationId")
            .toString();
    showWindow();
    app->setNavigation(navigation::team(memberID));
    ASSERT_TRUE(ends("loading the member's conversation", [&] {
        return app->team().memberId() == memberID && !app->team().loading() &&
               (app->team().state() || app->team().error());
    }));
    ASSERT_TRUE(app->team().state()) << "the member's live conversation did not open: " << teamArea();

    app->openKelmLink("kelm://team/" + memberID + "/" + QUuid::createUuid().toString(QUuid::WithoutBraces));
    ASSERT_TRUE(app->openingTeamMemberID()) << "the link opens no conversation: " << teamArea();
    // The area and any alert say why the opening failed before it ends.
    ASSERT_TRUE(ends("opening the link", [&] { return !app->openingTeamMemberID(); }));
    TeamChatView *chat = chatView();
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->statusRows()->errorText(),
              "This conversation no longer exists. Open the member again to see its conversations.");
    const QStringList places = placesSaying(*window, "no longer exists");
    EXPECT_EQ(places.size(), 1) << "the message shows in: " << places.join(", ").toStdString();
    EXPECT_FALSE(app->errorMessage()) << "the alert repeats the conversation area's message";

    // The member is selected in the sidebar already; choosing it again is what the message asks for.
    auto *list = window->findChild<SidebarListView *>();
    ASSERT_TRUE(list);
    const QModelIndex row = list->indexForTag(navigation::team(memberID));
    ASSERT_TRUE(row.isValid());
    ASSERT_EQ(app->navigation(), navigation::team(memberID));
    list->scrollTo(row);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
    ASSERT_TRUE(app->team().loading()) << "clicking the selected member opens nothing: " << teamArea();
    ASSERT_TRUE(ends("opening the member again", [&] { return !app->team().loading(); }));
    ASSERT_TRUE(app->team().state()) << "clicking the selected member opens no conversation: " << teamArea();
    EXPECT_EQ(app->team().state()->conversationId, current);
    chat = chatView();
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->statusRows()->errorText(), "");
    EXPECT_TRUE(placesSaying(*window, "no longer exists").isEmpty());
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
