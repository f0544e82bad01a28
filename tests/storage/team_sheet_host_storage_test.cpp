// The Team sheet host presents Git set-up while the Team model asks for it and the workspace changes of a
// conversation; closing either clears the request, and asking again for the member whose set-up is open
// keeps that sheet.
#include "app_model_fixture.h"

#include "shell/team_sheet_host.h"
#include "storage/git_setup_sheet.h"
#include "storage/workspace_git_sheet.h"
#include "team/model/team_model.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace kelm {
namespace {

using namespace kelm::test;

TEST(TeamSheetHostStorage, PresentsGitSetupAndWorkspaceChangesWhileAskedFor) {
    AppModelFixture fixture;
    fixture.core->reply("team.worktrees.inspect",
                        FakeReply::ok(R"({"status":"missing","path":"/src","detail":"No."})"));
    fixture.core->reply("team.workspace.git", FakeReply::ok("{}"));
    AppModel &model = fixture.make();
    QWidget window;
    TeamSheetHost host(model, &window);

    TeamMember member;
    member.id = "m1";
    model.team().setGitSetupMember(member);
    QPointer<QDialog> setup = host.gitSetupSheet();
    ASSERT_TRUE(qobject_cast<GitSetupSheet *>(setup));
    model.team().setGitSetupMember(member);
    EXPECT_EQ(host.gitSetupSheet(), setup) << "the open sheet goes on";
    ASSERT_TRUE(spinUntil([&] { return !static_cast<GitSetupSheet *>(setup.data())->busy(); }));
    setup->reject();
    EXPECT_FALSE(model.team().gitSetupMember());

    model.team().setWorkspaceChanges(TeamConversationKey{"m1", "c1"});
    QPointer<QDialog> changes = host.workspaceChangesSheet();
    ASSERT_TRUE(qobject_cast<WorkspaceGitSheet *>(changes));
    changes->reject();
    EXPECT_FALSE(model.team().workspaceChanges());
}

} // namespace
} // namespace kelm
