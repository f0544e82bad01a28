// The Team area over a scripted core: the empty state without a member, the conversation screen of a
// listed member (opened once as it is first shown), the failure with Retry for a member not listed, and no
// second opening while the link handler is opening the member; removing the shown member leaves it empty, a
// moved member is followed to its new project, and switching members keeps no screen left behind.
#include "../team/team_json.h"
#include "main_window_fixture.h"
#include "quiet_core.h"

#include "team/conversation/team_area.h"
#include "team/conversation/team_chat_view.h"
#include "team/conversation/team_transcript_view.h"
#include "team/members/team_member_action_sheet.h"
#include "team/model/team_model.h"
#include "ui/widgets/empty_state.h"

#include <QComboBox>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

class TeamAreaTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness.core->reply("team.list",
                            FakeReply::ok(compact(teamMembersJson({teamMemberJson("m1", "P1")}))));
        harness.core->reply("team.overview", FakeReply::ok(R"({"members":[]})"));
        harness.core->reply("team.state", FakeReply::ok(compact(teamStateJson("m1", "c1"))));
        harness.core->reply("team.connect", FakeReply::ok("{}"));
        harness.core->reply("team.workspace.display", FakeReply::ok("{}"));
        harness.core->reply("team.read", FakeReply::ok("{}"));
        team().selectProject(QStringLiteral("P1"));
    }

    TeamModel &team() { return harness.model->team(); }

    WindowHarness harness;
};

TEST_F(TeamAreaTest, WithoutAMemberTheEmptyStateOffersToAdd) {
    TeamArea area(*harness.model, team(), std::nullopt);
    EXPECT_EQ(area.content(), TeamArea::Content::NoMember);
    ASSERT_TRUE(area.emptyState());
    EXPECT_EQ(area.emptyState()->title(), "A team for your project");
    auto *add = area.findChild<QPushButton *>("addTeamMember");
    ASSERT_TRUE(add);
    EXPECT_EQ(add->text(), "Add team member");
    add->click();
    ASSERT_TRUE(harness.model->sheets().memberSheet());
    EXPECT_FALSE(harness.model->sheets().memberSheet()->member) << "the add form";
    EXPECT_EQ(area.openings(), 0);
}

TEST_F(TeamAreaTest, AListedMemberGetsItsScreenAndItsConversationOpensOnce) {
    await(team().refreshMembers());
    TeamArea area(*harness.model, team(), QStringLiteral("m1"));
    EXPECT_EQ(area.content(), TeamArea::Content::Conversation);
    ASSERT_TRUE(area.chatView());
    EXPECT_EQ(area.chatView()->memberID(), "m1");
    EXPECT_EQ(area.openings(), 1);
    ASSERT_TRUE(spinUntil([&] { return team().state() && team().state()->conversationId == "c1"; }));
    // Further member lists keep the same screen and open nothing more.
    TeamChatView *screen = area.chatView();
    await(team().refreshMembers());
    EXPECT_EQ(area.chatView(), screen);
    EXPECT_EQ(area.openings(), 1);

    area.setMemberID(std::nullopt);
    EXPECT_EQ(area.content(), TeamArea::Content::NoMember);
    EXPECT_FALSE(area.chatView());
}

TEST_F(TeamAreaTest, AnUnlistedMemberShowsTheFailureUntilRetryBringsItIn) {
    harness.core->reply("team.list", FakeReply::failure("The member list could not be read."));
    await(team().refreshMembers());
    ASSERT_TRUE(team().error());
    TeamArea area(*harness.model, team(), QStringLiteral("m1"));
    EXPECT_EQ(area.content(), TeamArea::Content::Missing);
    EXPECT_EQ(area.missingText(), "The member list could not be read.");
    ASSERT_TRUE(area.retryButton()->isVisibleTo(&area));

    harness.core->reply("team.list", FakeReply::ok(compact(teamMembersJson({teamMemberJson("m1", "P1")}))));
    area.retryButton()->click();
    ASSERT_TRUE(spinUntil([&] { return area.content() == TeamArea::Content::Conversation; }));
    ASSERT_TRUE(spinUntil([&] { return team().state() && team().memberId() == "m1"; }));
    EXPECT_TRUE(area.chatView());
}

TEST_F(TeamAreaTest, AMemberNotYetListedShowsOpening) {
    TeamArea area(*harness.model, team(), QStringLiteral("m9"));
    EXPECT_EQ(area.content(), TeamArea::Content::Missing);
    EXPECT_EQ(area.missingText(), QString()) << "no failure, only progress";
    EXPECT_FALSE(area.retryButton()->isVisibleTo(&area));
}

TEST_F(TeamAreaTest, NoSecondOpenWhileTheLinkHandlerOpensTheMember) {
    await(team().refreshMembers());
    harness.model->setOpeningTeamMemberID(QStringLiteral("m1"));
    const int before = harness.core->count("team.state");
    TeamArea area(*harness.model, team(), QStringLiteral("m1"));
    EXPECT_EQ(area.content(), TeamArea::Content::Conversation);
    EXPECT_EQ(area.openings(), 0);
    ASSERT_TRUE(quiesce(*harness.model, *harness.core)) << "the area left work running";
    EXPECT_EQ(harness.core->count("team.state"), before);

    // Another member is opened as usual.
    harness.model->setOpeningTeamMemberID(QStringLiteral("m2"));
    area.setMemberID(std::nullopt);
    area.setMemberID(QStringLiteral("m1"));
    EXPECT_EQ(area.openings(), 1);
}

} // namespace

namespace {

TEST_F(TeamAreaTest, RemovingTheShownMemberLeavesTheAreaWithoutOne) {
    await(team().refreshMembers());
    harness.model->setNavigation(QStringLiteral("team:m1"));
    harness.core->reply("team.remove", FakeReply::failure("The member is busy."));
    TeamMemberActionSheet sheet(*harness.model, team(),
                                TeamMemberAction{team().members().first(), TeamMemberAction::Kind::Remove});
    sheet.submit();
    ASSERT_TRUE(spinUntil([&] { return !sheet.saving(); }));
    EXPECT_EQ(sheet.error(), "The member is busy.") << "the sheet stays with the core's refusal";
    EXPECT_EQ(harness.model->navigation(), "team:m1");

    harness.core->reply("team.remove", FakeReply::ok("{}"));
    harness.core->reply("team.list", FakeReply::ok(compact(teamMembersJson({}))));
    sheet.submit();
    ASSERT_TRUE(spinUntil([&] { return !sheet.saving(); }));
    EXPECT_FALSE(sheet.error());
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(harness.model->navigation(), "team:");
}

// A refused move changes nothing; a move that succeeds opens the destination project outside organization
// mode, on the moved member.
TEST_F(TeamAreaTest, MovingAMemberFollowsItToTheDestinationOnlyOnceTheCoreAgrees) {
    // The snapshot is of the project asked for, as the core sends it.
    harness.core->on("system.snapshot", [](const QJsonObject &params) {
        SnapshotJson snapshot = WindowHarness::alpha();
        snapshot.projectId = params.value("projectId").toString(QStringLiteral("P1"));
        return FakeReply::ok(snapshot.bytes());
    });
    await(harness.model->refresh());
    await(team().refreshMembers());
    harness.model->setOrganizationMode(true);
    harness.model->setNavigation(QStringLiteral("team:"));
    harness.core->reply("team.transfer", FakeReply::failure("Finish the member's Work first."));
    TeamMemberActionSheet sheet(*harness.model, team(),
                                TeamMemberAction{team().members().first(), TeamMemberAction::Kind::Move});
    auto *destination = sheet.findChild<QComboBox *>();
    ASSERT_TRUE(destination);
    ASSERT_EQ(destination->count(), 2) << "the member's own project is not offered";
    EXPECT_EQ(destination->itemText(1), "Beta");
    destination->setCurrentIndex(1);
    sheet.submit();
    ASSERT_TRUE(spinUntil([&] { return !sheet.saving(); }));
    EXPECT_EQ(sheet.error(), "Finish the member's Work first.");
    EXPECT_EQ(harness.core->paramsOf("team.transfer").constFirst(),
              QJsonObject({{"memberId", "m1"}, {"expectedRevision", 1}, {"projectId", "P2"}}));
    EXPECT_EQ(harness.model->selectedProjectID(), "P1");
    EXPECT_TRUE(harness.model->organizationMode());
    EXPECT_EQ(harness.model->navigation(), "team:");
    EXPECT_NE(sheet.result(), QDialog::Accepted);

    harness.core->reply("team.transfer", FakeReply::ok("{}"));
    sheet.submit();
    ASSERT_TRUE(spinUntil([&] { return !sheet.saving(); }));
    EXPECT_FALSE(sheet.error());
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(harness.model->selectedProjectID(), "P2");
    EXPECT_FALSE(harness.model->organizationMode());
    EXPECT_EQ(harness.model->navigation(), "team:m1");
}

// Back to a member, the screen made for it shows what the member showed when left before its first frame,
// however long the core takes to read it again: never a frame of a screen with no conversation in it.
TEST_F(TeamAreaTest, AMemberChosenAgainShowsItsConversationBeforeItsFirstFrame) {
    harness.core->reply(
        "team.list",
        FakeReply::ok(compact(teamMembersJson({teamMemberJson("m1", "P1"), teamMemberJson("m2", "P1")}))));
    await(team().refreshMembers());
    harness.core->reply("team.state",
                        FakeReply::ok(compact(teamStateJson("m1", "c1", teamMessagesJson(1, 3)))));
    TeamArea area(*harness.model, team(), QStringLiteral("m1"));
    ASSERT_TRUE(spinUntil([&] { return team().state() && team().state()->conversationId == "c1"; }));
    harness.core->reply("team.state", FakeReply::ok(compact(teamStateJson("m2", "c2"))));
    area.setMemberID(QStringLiteral("m2"));
    ASSERT_TRUE(spinUntil([&] { return team().state() && team().state()->conversationId == "c2"; }));

    harness.core->hold("team.state");
    harness.core->reply("team.state",
                        FakeReply::ok(compact(teamStateJson("m1", "c1", teamMessagesJson(1, 3)))));
    area.setMemberID(QStringLiteral("m1"));
    // No turn of the event loop since: this is what the first frame draws.
    const auto *transcript = area.chatView()->findChild<TeamTranscriptView *>();
    ASSERT_TRUE(transcript);
    EXPECT_EQ(transcript->conversationID(), "c1");
    EXPECT_GT(transcript->rowCount(), 0);

    harness.core->hold("team.state", false);
    ASSERT_TRUE(spinUntil([&] { return harness.core->heldCount() == 1; }));
    ASSERT_TRUE(harness.core->releaseNext());
    ASSERT_TRUE(quiesce(*harness.model, *harness.core)) << "the area left work running";
}

// Switching members leaves one conversation screen: the one left behind is not kept hidden, since nothing
// shows it again.
TEST_F(TeamAreaTest, SwitchingMembersKeepsNoScreenLeftBehind) {
    harness.core->reply(
        "team.list",
        FakeReply::ok(compact(teamMembersJson({teamMemberJson("m1", "P1"), teamMemberJson("m2", "P1")}))));
    await(team().refreshMembers());
    TeamArea area(*harness.model, team(), QStringLiteral("m1"));
    for (const char *member : {"m2", "m1", "m2"}) {
        area.setMemberID(QString::fromLatin1(member));
        ASSERT_TRUE(area.chatView());
        EXPECT_EQ(area.chatView()->memberID(), member);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(area.findChildren<TeamChatView *>().size(), 1) << "a screen left behind is still there";
}

} // namespace
