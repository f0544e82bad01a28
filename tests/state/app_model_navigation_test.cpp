// Navigation change handling, project switching with the snapshot cache, the organization views and the
// refusals while outline changes wait.
#include "app_model_fixture.h"
#include "app_model_probe.h"

#include "team/model/team_model.h"

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

// Several projects served by one scripted core: each request gets its project's snapshot.
struct Workspace {
    // The order counts: the tests address projects by index, and the first one is the answer to a
    // request that names no known project.
    QList<ProjectJson> projects;

    explicit Workspace(int count) {
        for (int i = 0; i < count; ++i)
            projects.append(ProjectJson(QStringLiteral("Project %1").arg(i)));
    }
    // Each snapshot lists all the projects, whichever one it describes, so the model can tell that
    // a project it isn't showing still exists.
    QJsonArray list() const {
        QJsonArray all;
        for (const ProjectJson &project : projects)
            all.append(project.project());
        return all;
    }
    // The handler keeps a pointer to this workspace, so the workspace has to stay alive and in
    // place for as long as the core may be asked for a snapshot.
    void serve(FakeCore &core) const {
        core.on("system.snapshot", [this](const QJsonObject &params) {
            // A request without a projectId gives an empty string here, matches no project and
            // falls through to the first one, as if the core had chosen it.
            const QString wanted = params.value("projectId").toString();
            for (const ProjectJson &project : projects) {
                if (project.id == wanted)
                    return FakeReply::ok(project.snapshot(list()).bytes());
            }
            return FakeReply::ok(projects.first().snapshot(list()).bytes());
        });
    }
    const QString &id(int index) const { return projects.at(index).id; }
};

class AppModelNavigationTest : public ::testing::Test, public AppModelFixture {
protected:
    // Four projects let a test leave three of them in turn, one more than the two that stay
    // cached.
    Workspace workspace{4};

    // The handler goes in before the refresh that needs it. The model is refreshed once but not
    // started, and comes back showing project 0.
    AppModel &started() {
        workspace.serve(*core);
        AppModel &app = make();
        await(app.refresh());
        return app;
    }
    void switchAndLoad(AppModel &app, const QString &id) {
        app.switchProject(id);
        // Both conditions are needed: a cached project is shown at once, while the refresh that
        // belongs to the switch is still running. A failed assertion leaves only this helper, and
        // the calling test goes on.
        ASSERT_TRUE(spinUntil([&] { return app.snapshot().projectId == id && !app.refreshing(); }));
    }
};

TEST_F(AppModelNavigationTest, WritingTheSameValueRenewsNothing) {
    AppModel &app = started();
    app.setNavigation("knowledge");
    // The token stands for one navigation request, so an equal token after the second write shows
    // that no new request was made.
    const QUuid token = app.navigationRequest();
    app.setNavigation("knowledge");
    EXPECT_EQ(app.navigationRequest(), token);

    // Going to a single project first makes the following write of "orgTeam:all" a real change,
    // after which the repeated write can be told from it.
    app.setNavigation("orgTeam:" + workspace.id(1));
    app.setNavigation("orgTeam:all");
    const QUuid orgToken = app.navigationRequest();
    app.setNavigation("orgTeam:all");
    EXPECT_EQ(app.organizationTeamDestination(), "orgTeam:all");
    EXPECT_EQ(app.navigationRequest(), orgToken);
}

TEST_F(AppModelNavigationTest, LeavingTheOpeningMemberClearsIt) {
    AppModel &app = started();
    const QString member = newID();
    struct Case {
        const char *name;
        std::optional<QString> next;
        bool kept;
    };
    const Case cases[] = {
        {"same member", "team:" + member, true}, {"another member", "team:" + newID(), false},
        {"team alone", "team:", false},          {"another section", "knowledge", false},
        {"absent", std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts from a section that has nothing to do with the team, so the member is
        // set afresh and only the next navigation decides whether it is kept.
        app.setNavigation("maintenance");
        app.setOpeningTeamMemberID(member);
        app.setNavigation(c.next);
        EXPECT_EQ(app.openingTeamMemberID().has_value(), c.kept);
    }
}

TEST_F(AppModelNavigationTest, NavigationAndProjectChangesEndEntryPlanning) {
    AppModel &app = started();
    const Entry entry{};
    app.setPlanningRequest(EntryPlanningRequest{entry, false});
    // Writing back the current value must not count as a change, or the planning request would
    // vanish without the person having gone anywhere.
    app.setSelectedProjectID(app.selectedProjectID());
    EXPECT_TRUE(app.planningRequest()) << "the same project again";
    app.setNavigation(app.navigation());
    EXPECT_TRUE(app.planningRequest()) << "the same navigation again";

    app.setNavigation("knowledge");
    EXPECT_FALSE(app.planningRequest());
    // The navigation change has just ended the planning, so it is set again for the project change
    // to have something to end.
    app.setPlanningRequest(EntryPlanningRequest{entry, true});
    app.setSelectedProjectID(workspace.id(2));
    EXPECT_FALSE(app.planningRequest());
}

TEST_F(AppModelNavigationTest, SwitchingBackShowsTheCachedSnapshotAtOnce) {
    AppModel &app = started();
    const QString alpha = workspace.id(0), beta = workspace.id(1);
    // Leaving alpha is what puts its snapshot into the cache; the project being shown isn't there
    // itself.
    switchAndLoad(app, beta);
    ASSERT_TRUE(app.projectCache().contains(alpha));
    EXPECT_FALSE(app.projectCache().value(alpha).velocity) << "cached copies drop the velocity";

    // With the core's answers held back, whatever appears after the switch can only have come from
    // the cache.
    core->hold("system.snapshot");
    app.switchProject(alpha);
    EXPECT_EQ(app.snapshot().projectId, alpha) << "shown before the core answers";
    EXPECT_EQ(app.snapshot().projects.size(), workspace.projects.size());
    EXPECT_EQ(app.navigation(), "collections:" + workspace.projects.at(0).collections.first());
    EXPECT_FALSE(app.projectLoading());
    EXPECT_FALSE(app.organizationMode());
    // The switch still asked the core for a fresh snapshot. Its held answer is let go so that the
    // request doesn't stay open at the end of the test.
    core->hold("system.snapshot", false);
    while (core->releaseNext()) {
    }
}

TEST_F(AppModelNavigationTest, AtMostTwoProjectsStayCached) {
    AppModel &app = started();
    for (int i = 1; i < 4; ++i)
        switchAndLoad(app, workspace.id(i));
    // The order runs from the oldest to the newest. Going from 0 to 1 caches 0, going to 2 adds 1,
    // and going to 3 adds 2 and pushes out 0, which leaves 1 and 2.
    EXPECT_EQ(app.projectCacheOrder(), (QStringList{workspace.id(1), workspace.id(2)}));
    EXPECT_FALSE(app.projectCache().contains(workspace.id(0)));
}

TEST_F(AppModelNavigationTest, SwitchingToAnUncachedProjectClearsNavigationUnlessItIsAWorkOverview) {
    struct Case {
        std::optional<QString> before;
        std::optional<QString> after;
    };
    for (const Case &c : {Case{"knowledge", std::nullopt}, Case{"work:project", "work:project"},
                          Case{"work:all", "work:all"}}) {
        SCOPED_TRACE(c.before->toStdString());
        // A fixture of its own gives each case an empty cache, so project 2 can't be shown before
        // the core answers.
        AppModelFixture fixture;
        workspace.serve(*fixture.core);
        AppModel &app = fixture.make();
        await(app.refresh());
        app.setNavigation(c.before);
        // Held only after the first refresh, so that the request of the switch is the one that
        // waits and the state in between can be looked at.
        fixture.core->hold("system.snapshot");
        app.switchProject(workspace.id(2));
        EXPECT_EQ(app.navigation(), c.after);
        EXPECT_TRUE(app.projectLoading());
        fixture.core->hold("system.snapshot", false);
        fixture.core->releaseNext();
        ASSERT_TRUE(spinUntil([&] { return !app.projectLoading() && !app.refreshing(); }));
        const QString first = "collections:" + workspace.projects.at(2).collections.first();
        // A work overview is still there after loading, while the navigation that was cleared is
        // filled from the new snapshot.
        EXPECT_EQ(app.navigation(), c.after ? c.after : first)
            << "the first snapshot opens the first collection";
    }
}

TEST_F(AppModelNavigationTest, SwitchWaitsForTheOutlineWriterAndRefusesWhileChangesRemain) {
    struct Case {
        const char *name;
        bool writerEmptiesQueue;
    };
    for (const Case &c : {Case{"writer empties the queue", true}, Case{"write failed", false}}) {
        SCOPED_TRACE(c.name);
        AppModelFixture fixture;
        workspace.serve(*fixture.core);
        AppModel &app = fixture.make();
        await(app.refresh());
        // The switch needs both conditions to wait: a queued change and a running writer. With a
        // queued change and no writer it would be refused.
        AppModelProbe::queueOutlineChange(app, newID());
        AppModelProbe::setWriterRunning(app, true);

        app.switchProject(workspace.id(1));
        EXPECT_EQ(app.selectedProjectID(), workspace.id(0)) << "nothing switches while the writer runs";

        // The queue is emptied before the writer is reported as stopped, since the waiting switch
        // goes by what is left in the queue once the writer has ended.
        if (c.writerEmptiesQueue)
            AppModelProbe::clearOutlineChanges(app);
        AppModelProbe::setWriterRunning(app, false);
        if (c.writerEmptiesQueue) {
            EXPECT_TRUE(spinUntil([&] { return app.selectedProjectID() == workspace.id(1); }));
            EXPECT_EQ(app.errorMessage(), std::nullopt);
        } else {
            EXPECT_TRUE(spinUntil([&] { return app.errorMessage().has_value(); }));
            EXPECT_EQ(app.selectedProjectID(), workspace.id(0));
            EXPECT_EQ(
                app.errorMessage(),
                QStringLiteral("Save or discard the pending outline changes before switching projects."));
        }
        // The fixture goes away at the end of the round, so a refresh begun by the switch has to
        // end first.
        EXPECT_TRUE(spinUntil([&] { return !app.refreshing(); })) << "the switch's refresh never ended";
    }
}

TEST_F(AppModelNavigationTest, OnlyTheLatestOfTwoWaitingSwitchesActs) {
    AppModel &app = started();
    AppModelProbe::queueOutlineChange(app, newID());
    AppModelProbe::setWriterRunning(app, true);
    app.switchProject(workspace.id(1));
    app.switchProject(workspace.id(2));
    AppModelProbe::clearOutlineChanges(app);
    AppModelProbe::setWriterRunning(app, false);
    ASSERT_TRUE(spinUntil([&] { return app.snapshot().projectId == workspace.id(2) && !app.refreshing(); }));
    // Had the first switch gone through, leaving project 1 for project 2 would have put project 1
    // into the cache. Its absence shows that the model went straight from 0 to 2.
    EXPECT_FALSE(app.projectCache().contains(workspace.id(1))) << "the first switch never happened";
}

TEST_F(AppModelNavigationTest, ShowOrganizationReturnsToTheLastTeamViewOrAppliesTheFilter) {
    AppModel &app = started();
    app.setNavigation("orgTeam:" + workspace.id(1));
    // Project 0 is already the selected one, yet the call still has an effect: it leaves the
    // organization views.
    app.switchProject(workspace.id(0));
    EXPECT_FALSE(app.organizationMode());

    app.showOrganization();
    ASSERT_TRUE(spinUntil([&] { return app.organizationMode(); }));
    EXPECT_EQ(app.navigation(), "orgTeam:" + workspace.id(1));

    // Asking for a filter leads to the team of all projects, even though the last team view was
    // that of project 1.
    app.showOrganization(TeamOverviewFilter::Unread);
    EXPECT_EQ(app.organizationFilter(), TeamOverviewFilter::Unread);
    EXPECT_EQ(app.navigation(), "orgTeam:all");
}

TEST_F(AppModelNavigationTest, ShowOrganizationIsRefusedWhileChangesRemain) {
    AppModel &app = started();
    const std::optional<QString> before = app.navigation();
    AppModelProbe::queueOutlineChange(app, newID());
    // No writer is running, so there is nothing to wait for and the refusal is complete when the
    // call returns.
    app.showOrganization();
    EXPECT_FALSE(app.organizationMode());
    EXPECT_EQ(app.navigation(), before);
    EXPECT_EQ(app.errorMessage(),
              QStringLiteral("Save or discard pending outline changes before switching views."));
}

TEST_F(AppModelNavigationTest, SelectedProjectNameFallsBackToTheWordProject) {
    AppModel &app = make();
    EXPECT_EQ(app.selectedProjectName(), "project");
    workspace.serve(*core);
    await(app.refresh());
    EXPECT_EQ(app.selectedProjectName(), "Project 0");
    // The new id is in no snapshot, so there is a selection but no name to go with it.
    app.setSelectedProjectID(newID());
    EXPECT_EQ(app.selectedProjectName(), "project");
}

TEST_F(AppModelNavigationTest, SwitchTellsTheTeamModelAndReloadsMembers) {
    AppModel &app = started();
    const int before = core->count("team.list");
    app.switchProject(workspace.id(1));
    // These two checks don't wait: the team model must know the new project, and the request for
    // its members must be out, by the time switchProject() returns.
    EXPECT_EQ(app.team().projectID(), workspace.id(1));
    EXPECT_GT(core->count("team.list"), before);
    EXPECT_TRUE(spinUntil([&] { return !app.refreshing(); })) << "the switch's refresh never ended";
}

} // namespace
