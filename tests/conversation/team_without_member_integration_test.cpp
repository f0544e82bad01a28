// The main area once no member is chosen any more, over the stand-in core, as an owner meets it: closing the
// chip of the conversation on screen, or removing the member shown, shows the project's team that remains,
// never a wait for a member called "all" nor the invitation to add a first member.
#include "projects/organization_team_model.h"
#include "projects/organization_team_view.h"
#include "shell/main_window.h"
#include "stand_in_team_window.h"
#include "state/app_model.h"
#include "state/navigation.h"
#include "team/conversation/team_area.h"
#include "team/conversation/team_chat_view.h"
#include "team/dock/team_activity_dock.h"
#include "team/dock/team_dock_chip.h"
#include "team/members/team_member_action_sheet.h"
#include "team/model/team_model.h"
#include "test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "real_core_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

// Ada and Grace are saved into the same project before the window is built, so both tests begin
// with a team of two. The ids stay empty until start() has run. openMember() brings a conversation
// on screen, teamShown() waits for the overview that should replace it, and teamAreaTexts()
// supplies the words for failure messages.
class TeamWithoutMemberTest : public ::testing::Test, protected StandInTeamWindow {
protected:
    // An ASSERT in here leaves only this function, so tests wrap the call in
    // ASSERT_NO_FATAL_FAILURE. Without it they would go on with empty ids or no window.
    void start() {
        ASSERT_NO_FATAL_FAILURE(startWorkspace());
        const QString project = projectID();
        ada =
            saveMember(*real->client, {.projectId = project, .name = "Ada", .repositoryPath = folder.path()});
        grace = saveMember(*real->client,
                           {.projectId = project, .name = "Grace", .repositoryPath = folder.path()});
        ASSERT_FALSE(ada.isEmpty());
        ASSERT_FALSE(grace.isEmpty());
        showWindow();
    }

    // Chooses the member's row in the sidebar and waits for its conversation to be on screen.
    QString openMember(const QString &memberID) {
        app->setNavigation(navigation::team(memberID));
        QString conversation;
        const bool opened = spinUntil(
            [&] {
                // The member id alone is not enough: the conversation id is read from the state,
                // so the state has to be there and no load may be running.
                TeamModel &team = app->team();
                if (team.memberId() != memberID || !team.state() || team.loading())
                    return false;
                conversation = team.state()->conversationId;
                return true;
            },
            20s);
        // A time-out gives an empty string, as would a state without a conversation id. Callers
        // take both as a failure.
        return opened ? conversation : QString();
    }

    // The overview of the project's team, once the main area shows it with every one of `names`; null when
    // it never does.
    OrganizationTeamView *teamShown(const QStringList &names) {
        OrganizationTeamView *shown = nullptr;
        const bool allListed = spinUntil(
            [&] {
                // Asked for again on each poll, so the wait does not hang on one refresh that ran
                // too early.
                app->team().scheduleRefresh();
                // Looked up afresh each time, since a view found by an earlier poll may be hidden
                // or gone by now.
                shown = nullptr;
                for (OrganizationTeamView *view : window->findChildren<OrganizationTeamView *>()) {
                    if (view->isVisible())
                        shown = view;
                }
                if (!shown)
                    return false;
                shown->refreshNow();
                QStringList listed;
                for (int i = 0; i < shown->rows()->rowCount(); ++i) {
                    if (const std::optional<TeamOverviewMember> &member = shown->rows()->row(i).member)
                        listed.append(member->name);
                }
                // Further rows are allowed: {"Ada"} is satisfied by a list of Ada and Grace too. A
                // test that needs somebody gone has to check that itself.
                return std::all_of(names.cbegin(), names.cend(),
                                   [&](const QString &name) { return listed.contains(name); });
            },
            20s);
        // After a time-out `shown` may still point to a view that lacks a name, so the result of
        // the wait decides, not the pointer.
        return allListed ? shown : nullptr;
    }

    // What the Team area shows while it is on screen: "Opening conversation…", a failure, or the empty
    // state's title.
    QStringList teamAreaTexts() const {
        QStringList texts;
        for (TeamArea *area : window->findChildren<TeamArea *>()) {
            if (!area->isVisible())
                continue;
            for (QLabel *label : area->findChildren<QLabel *>()) {
                // Labels of a state that is hidden at the moment keep their text, so only those
                // not hidden below the window count.
                if (label->isVisibleTo(window.get()) && !label->text().isEmpty())
                    texts.append(label->text());
            }
        }
        return texts;
    }

    QString ada;
    QString grace;
};

TEST_F(TeamWithoutMemberTest, ClosingTheChipOfTheConversationOnScreenShowsTheProjectsTeam) {
    ASSERT_NO_FATAL_FAILURE(start());
    const QString conversation = openMember(ada);
    ASSERT_FALSE(conversation.isEmpty());
    auto *dock = window->findChild<TeamActivityDock *>();
    ASSERT_TRUE(dock);
    TeamDockChip *chip = nullptr;
    // The dock knows its chips by member id, a slash and conversation id. The chip may come later
    // than the conversation, and it has to be visible before a click can land on it.
    ASSERT_TRUE(
        spinUntil([&] { return (chip = dock->chip(ada + "/" + conversation)) && chip->isVisible(); }));

    // The click goes to the middle of the close mark, because a click elsewhere on the chip would
    // not test closing.
    QTest::mouseClick(chip, Qt::LeftButton, {}, chip->closeRect().center());

    OrganizationTeamView *team = teamShown({"Ada", "Grace"});
    ASSERT_TRUE(team) << "the main area shows: " << teamAreaTexts().join(" | ").toStdString();
    EXPECT_EQ(team->title()->text(), QString::fromUtf8("Team · Website"));
    EXPECT_TRUE(teamAreaTexts().isEmpty()) << teamAreaTexts().join(" | ").toStdString();
    for (TeamChatView *chat : window->findChildren<TeamChatView *>())
        EXPECT_FALSE(chat->isVisible()) << "the closed conversation is gone from the screen";

    // Ada's row there opens her conversation again.
    for (int i = 0; i < team->rows()->rowCount(); ++i) {
        // The row is found by member id, so the test does not depend on the order of the rows or
        // on rows that stand for no member.
        const std::optional<TeamOverviewMember> &member = team->rows()->row(i).member;
        if (member && member->id == ada) {
            team->activate(i, OrganizationTeamDelegate::Part::Main);
            break;
        }
    }
    EXPECT_TRUE(spinUntil([&] { return app->navigation() == navigation::team(ada); }, 20s))
        << app->navigation().value_or("<none>").toStdString();
}

TEST_F(TeamWithoutMemberTest, RemovingTheMemberOnScreenShowsTheTeamThatRemains) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_FALSE(openMember(grace).isEmpty());
    std::optional<TeamMember> shown;
    // The action takes the whole member and not just its id, so a copy is taken from the model
    // while Grace is still in it.
    for (const TeamMember &member : app->team().members()) {
        if (member.id == grace)
            shown = member;
    }
    ASSERT_TRUE(shown);

    TeamMemberActionSheet sheet(*app, app->team(), TeamMemberAction{*shown, TeamMemberAction::Kind::Remove},
                                window.get());
    sheet.submit();
    // Saving ends on failure as well as on success, so the error is looked at only after this
    // wait.
    ASSERT_TRUE(spinUntil([&] { return !sheet.saving(); }, 20s));
    ASSERT_FALSE(sheet.error()) << sheet.error()->toStdString();

    OrganizationTeamView *team = teamShown({"Ada"});
    ASSERT_TRUE(team) << "the main area shows: " << teamAreaTexts().join(" | ").toStdString();
    EXPECT_FALSE(teamAreaTexts().contains("A team for your project"))
        << teamAreaTexts().join(" | ").toStdString();
    // teamShown({"Ada"}) would also accept a list that still names Grace, so her absence is
    // checked row by row.
    for (int i = 0; i < team->rows()->rowCount(); ++i) {
        if (const std::optional<TeamOverviewMember> &member = team->rows()->row(i).member) {
            EXPECT_NE(member->name, "Grace");
        }
    }
}

} // namespace
