/*
 * Checks which screen the detail area shows for a given application state. The table starts from a
 * loaded workspace, changes the fields a rule depends on and compares the screen, the identity and
 * some further values of the route that routeDetail() returns. Several cases set the conditions of
 * two rules at once, and so fix the order in which the rules apply. Separate tests compare pairs
 * of routes, take project ids out of navigation strings and build the input from a running
 * AppModel.
 */
#include "state/detail_route.h"

#include "real_core_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace kelm {
namespace {

Project project(const QString &id, const QString &name) {
    Project p;
    p.id = id;
    p.name = name;
    return p;
}

Collection collection(const QString &id) {
    Collection c;
    c.id = id;
    // The collection belongs to P1, the project that loaded() shows, so the two fit together in
    // one input.
    c.projectId = QStringLiteral("P1");
    c.name = QStringLiteral("Features");
    return c;
}

// A loaded workspace with project P1 shown and no collection chosen.
DetailRouteInput loaded(std::optional<QString> navigation) {
    DetailRouteInput input;
    input.loading = false;
    input.connected = true;
    input.navigation = std::move(navigation);
    input.projects = {project(QStringLiteral("P1"), QStringLiteral("Alpha")),
                      project(QStringLiteral("P2"), QStringLiteral("Beta"))};
    // The shown project is a field of its own beside the list. A case without projects has to
    // clear the list and reset this field as well.
    input.project = input.projects.first();
    input.selectedProjectName = QStringLiteral("Alpha");
    // There are team members by default, so clearing the projects alone doesn't yet make the
    // workspace an empty one.
    input.teamMembersEmpty = false;
    return input;
}

struct Case {
    const char *name;
    // The input comes from a function, so each test builds its own when it runs and no case can
    // alter that of another.
    std::function<DetailRouteInput()> input;
    DetailScreen screen;
    // No value means that the route must have no identity, not that the identity goes unchecked.
    std::optional<QString> identity;
    // Left empty when the screen and the identity say enough; the test calls it only if it is set.
    std::function<void(const DetailRoute &)> check = {};
};

class DetailRouteTable : public ::testing::TestWithParam<Case> {};

// The screen a person would see, by its name, for a failure to say which came in place of which.
std::string screenName(DetailScreen screen) {
    // There is no default branch, so a compiler can warn about a screen without a name. A value
    // outside the list gets its number below.
    switch (screen) {
    case DetailScreen::OpeningWorkspace:
        return "Opening your workspace";
    case DetailScreen::WorkspaceUnavailable:
        return "Kelm couldn't open your workspace";
    case DetailScreen::ProjectLoading:
        return "a project loading or that could not load";
    case DetailScreen::Knowledge:
        return "Company Docs";
    case DetailScreen::FirstProject:
        return "Create your first project";
    case DetailScreen::UsageDashboard:
        return "Usage & delivery";
    case DetailScreen::OrganizationTeam:
        return "Team · All projects";
    case DetailScreen::OrganizationWork:
        return "Work · All projects";
    case DetailScreen::Releases:
        return "Releases";
    case DetailScreen::Maintenance:
        return "Loops";
    case DetailScreen::Team:
        return "a Team member";
    case DetailScreen::AllWork:
        return "Work · All collections";
    case DetailScreen::ProjectWork:
        return "Work · This project";
    case DetailScreen::ChooseCollection:
        return "Choose a collection";
    case DetailScreen::CollectionWork:
        return "a collection's Work";
    case DetailScreen::Collection:
        return "a collection";
    }
    return "screen " + std::to_string(int(screen));
}

TEST_P(DetailRouteTable, RoutesByTheFirstRuleThatApplies) {
    const Case &c = GetParam();
    const DetailRoute route = routeDetail(c.input());
    // The names are compared in place of the values so that a failure reads as text. Each screen
    // therefore needs a name of its own, or two different screens would pass as the same.
    EXPECT_EQ(screenName(route.screen), screenName(c.screen)) << c.name << ": a person saw the wrong screen";
    EXPECT_EQ(route.identity, c.identity);
    if (c.check)
        c.check(route);
}

const auto withCollection = [](std::optional<QString> navigation, const QString &id) {
    // The navigation and the id are captured by value, because the returned function runs long
    // after the arguments of this call are gone.
    return [navigation, id] {
        DetailRouteInput input = loaded(navigation);
        input.collection = collection(id);
        return input;
    };
};

// The last argument makes each case's name part of the test's name, so names must be unique and
// use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rules, DetailRouteTable,
    ::testing::Values(
        Case{"loading_whatever_the_navigation",
             [] {
                 // Company Docs would win over a loading project, and both are set here, yet the
                 // loading of the workspace comes before either.
                 DetailRouteInput input = loaded(QStringLiteral("knowledge"));
                 input.loading = true;
                 input.projectLoading = true;
                 return input;
             },
             DetailScreen::OpeningWorkspace, std::nullopt},
        Case{"a_workspace_never_read_is_not_empty",
             [] {
                 DetailRouteInput input = loaded(QStringLiteral("orgUsage:all"));
                 input.projects.clear();
                 input.project.reset();
                 input.connected = false;
                 // This flag is what separates the case from the next one, which is also
                 // disconnected with a failure but leaves the flag at its default and keeps its
                 // collection on screen.
                 input.workspaceOpened = false;
                 // The failure text has to arrive twice, as the text to show and as the route's
                 // identity, so a different failure makes a different identity.
                 input.coreFailure = QStringLiteral("The disk is full.");
                 return input;
             },
             DetailScreen::WorkspaceUnavailable, QStringLiteral("The disk is full."),
             [](const DetailRoute &r) { EXPECT_EQ(r.failure, QStringLiteral("The disk is full.")); }},
        Case{"a_workspace_once_read_stays_after_the_core_ends",
             [] {
                 DetailRouteInput input = loaded(QStringLiteral("collections:C1"));
                 // The collection is present, so without the loading state this navigation would
                 // lead to it. The core's end alone must not take it off the screen.
                 input.collection = collection(QStringLiteral("C1"));
                 input.connected = false;
                 input.coreFailure = QStringLiteral("The local core stopped unexpectedly.");
                 return input;
             },
             DetailScreen::Collection, QStringLiteral("collections:C1")},
        Case{"project_loading_while_connected",
             [] {
                 DetailRouteInput input = loaded(QStringLiteral("collections:C1"));
                 input.projectLoading = true;
                 // The shown project is still Alpha while Beta loads. The name on the loading
                 // screen has to come from the selection and not from the project.
                 input.selectedProjectName = QStringLiteral("Beta");
                 return input;
             },
             DetailScreen::ProjectLoading, std::nullopt,
             [](const DetailRoute &r) {
                 EXPECT_EQ(r.projectName, QStringLiteral("Beta"));
                 EXPECT_FALSE(r.couldNotLoad);
             }},
        Case{"project_loading_disconnected_offers_retry",
             [] {
                 DetailRouteInput input = loaded(QStringLiteral("orgTeam:all"));
                 input.projectLoading = true;
                 // The screen stays the same as for a loading project; the lost connection only
                 // changes what it says, since nothing more can arrive.
                 input.connected = false;
                 return input;
             },
             DetailScreen::ProjectLoading, std::nullopt, [](const DetailRoute &r) { EXPECT_TRUE(r.couldNotLoad); }},
        Case{"team_stays_while_another_project_loads",
             [] {
                 DetailRouteInput input = loaded(QStringLiteral("team:M1"));
                 // A member's page doesn't depend on the project's snapshot, so this flag, which
                 // replaces a collection with the loading screen, has no effect here.
                 input.projectLoading = true;
                 return input;
             },
             DetailScreen::Team, std::nullopt, [](const DetailRoute &r) { EXPECT_EQ(r.memberID, QStringLiteral("M1")); }},
        Case{"knowledge_works_without_any_project",
             [] {
                 DetailRouteInput input = loaded(QStringLiteral("knowledge"));
                 input.projects.clear();
                 input.project.reset();
                 // With no projects, no members and a project loading, the rules for the first
                 // project and for loading would both apply. Company Docs has to come before them.
                 input.teamMembersEmpty = true;
                 input.projectLoading = true;
                 return input;
             },
             DetailScreen::Knowledge, std::nullopt},
        Case{"empty_workspace_shows_the_first_project_state",
             [] {
                 DetailRouteInput input = loaded(QStringLiteral("orgUsage:all"));
                 input.projects.clear();
                 input.project.reset();
                 // The first project state needs all of this together: no projects, no members and
                 // no organization mode. The next two cases each take away one of these
                 // conditions.
                 input.teamMembersEmpty = true;
                 return input;
             },
             DetailScreen::FirstProject, std::nullopt},
        Case{"empty_workspace_in_organization_mode_routes_normally",
             [] {
                 DetailRouteInput input = loaded(QStringLiteral("orgUsage:all"));
                 input.projects.clear();
                 input.project.reset();
                 input.teamMembersEmpty = true;
                 // The input is that of the case before except for this line, which alone turns
                 // the first project state into the usage dashboard.
                 input.organizationMode = true;
                 return input;
             },
             DetailScreen::UsageDashboard, std::nullopt},
        Case{"a_member_without_projects_is_not_an_empty_workspace",
             [] {
                 DetailRouteInput input = loaded(QStringLiteral("maintenance"));
                 // The members are left as loaded() sets them, so the workspace isn't empty
                 // although it has no project, and the navigation is followed.
                 input.projects.clear();
                 input.project.reset();
                 return input;
             },
             DetailScreen::Maintenance, std::nullopt},
        Case{"organization_team_for_all", [] { return loaded(QStringLiteral("orgTeam:all")); },
             DetailScreen::OrganizationTeam, std::nullopt,
             [](const DetailRoute &r) { EXPECT_EQ(r.projectID, std::nullopt); }},
        Case{"organization_team_for_one_project", [] { return loaded(QStringLiteral("orgTeam:P2")); },
             DetailScreen::OrganizationTeam, std::nullopt,
             [](const DetailRoute &r) { EXPECT_EQ(r.projectID, QStringLiteral("P2")); }},
        Case{"organization_work_for_all", [] { return loaded(QStringLiteral("orgWork:all")); },
             DetailScreen::OrganizationWork, QStringLiteral("orgWork:all"),
             [](const DetailRoute &r) {
                 // "all" is no project id, so there is no project to look up, though the identity
                 // still carries the whole navigation.
                 EXPECT_FALSE(r.project);
                 EXPECT_TRUE(r.compact);
             }},
        Case{"organization_work_for_a_listed_project", [] { return loaded(QStringLiteral("orgWork:P2")); },
             DetailScreen::OrganizationWork, QStringLiteral("orgWork:P2"),
             [](const DetailRoute &r) {
                 // P2 is found in the list although P1 is the project on screen. An id that isn't
                 // listed, such as P9 in the next case, keeps its identity but brings no project.
                 // The assertion protects the dereference that follows.
                 ASSERT_TRUE(r.project);
                 EXPECT_EQ(r.project->name, QStringLiteral("Beta"));
             }},
        Case{"organization_work_for_an_unlisted_project", [] { return loaded(QStringLiteral("orgWork:P9")); },
             DetailScreen::OrganizationWork, QStringLiteral("orgWork:P9"),
             [](const DetailRoute &r) { EXPECT_FALSE(r.project); }},
        Case{"releases_of_the_current_project", [] { return loaded(QStringLiteral("releases")); },
             DetailScreen::Releases, QStringLiteral("P1"),
             [](const DetailRoute &r) { EXPECT_EQ(r.projectID, QStringLiteral("P1")); }},
        Case{"releases_without_a_project_fall_through_to_the_collection",
             [] {
                 // Without a project there are no releases to show, so the collection is used. Its
                 // identity joins the section and the collection id, giving "releases:C1" and not
                 // "collections:C1".
                 DetailRouteInput input = withCollection(QStringLiteral("releases"), QStringLiteral("C1"))();
                 input.project.reset();
                 return input;
             },
             DetailScreen::Collection, QStringLiteral("releases:C1")},
        Case{"releases_without_project_or_collection",
             [] {
                 DetailRouteInput input = loaded(QStringLiteral("releases"));
                 // With the project gone and no collection either, the last resort is the request
                 // to choose one.
                 input.project.reset();
                 return input;
             },
             DetailScreen::ChooseCollection, std::nullopt},
        Case{"maintenance", [] { return loaded(QStringLiteral("maintenance")); }, DetailScreen::Maintenance,
             std::nullopt},
        Case{"team_without_member", [] { return loaded(QStringLiteral("team:")); }, DetailScreen::Team, std::nullopt,
             [](const DetailRoute &r) {
                 // Nothing follows the colon, and that must give no member at all and not a member
                 // with an empty id.
                 EXPECT_EQ(r.memberID, std::nullopt);
                 EXPECT_FALSE(r.teamOverviewHeader);
             }},
        Case{"team_bare", [] { return loaded(QStringLiteral("team")); }, DetailScreen::Team, std::nullopt,
             [](const DetailRoute &r) { EXPECT_EQ(r.memberID, std::nullopt); }},
        // "all" is no member to wait for: the whole team, or the empty Team area while it has none.
        Case{"team_all_without_a_team_is_the_empty_team_area", [] { return loaded(QStringLiteral("team:all")); },
             DetailScreen::Team, std::nullopt, [](const DetailRoute &r) { EXPECT_EQ(r.memberID, std::nullopt); }},
        Case{"team_all_shows_the_projects_team",
             [] {
                 DetailRouteInput input = loaded(QStringLiteral("team:all"));
                 // The team flag turns "team:all" from the empty Team area of the case before into
                 // the team view, limited to the project on screen.
                 input.projectTeam = true;
                 return input;
             },
             DetailScreen::OrganizationTeam, std::nullopt,
             [](const DetailRoute &r) { EXPECT_EQ(r.projectID, QStringLiteral("P1")); }},
        Case{"team_without_member_shows_the_remaining_team",
             [] {
                 DetailRouteInput input = loaded(QStringLiteral("team:"));
                 // A navigation without a member is treated like "team:all" once there is a team.
                 input.projectTeam = true;
                 return input;
             },
             DetailScreen::OrganizationTeam, std::nullopt,
             [](const DetailRoute &r) { EXPECT_EQ(r.projectID, QStringLiteral("P1")); }},
        Case{"team_all_without_a_project_is_the_empty_team_area",
             [] {
                 DetailRouteInput input = loaded(QStringLiteral("team:all"));
                 input.projectTeam = true;
                 // The flag alone isn't enough: the team view needs a project to be limited to, so
                 // the route falls back to the Team area without a member.
                 input.project.reset();
                 return input;
             },
             DetailScreen::Team, std::nullopt, [](const DetailRoute &r) { EXPECT_EQ(r.memberID, std::nullopt); }},
        Case{"a_chosen_member_stays_with_a_team",
             [] {
                 DetailRouteInput input = loaded(QStringLiteral("team:M1"));
                 // The flag matters only while no member is named. Here M1 is, so it must not
                 // replace the member's page.
                 input.projectTeam = true;
                 return input;
             },
             DetailScreen::Team, std::nullopt,
             [](const DetailRoute &r) { EXPECT_EQ(r.memberID, QStringLiteral("M1")); }},
        Case{"team_in_organization_mode_has_the_way_back",
             [] {
                 DetailRouteInput input = loaded(QStringLiteral("team:M1"));
                 // Organization mode leaves the screen and the member as they are and adds the
                 // header, which names the project.
                 input.organizationMode = true;
                 return input;
             },
             DetailScreen::Team, std::nullopt,
             [](const DetailRoute &r) {
                 EXPECT_TRUE(r.teamOverviewHeader);
                 EXPECT_EQ(r.headerProjectName, QStringLiteral("Alpha"));
             }},
        Case{"an_organization_member_is_under_the_organization",
             [] {
                 DetailRouteInput input = loaded(QStringLiteral("team:Chief"));
                 input.organizationMode = true;
                 // This flag decides the name in the header. The selected project is still Alpha,
                 // and without the flag that name would appear, as in the case before.
                 input.organizationMember = true;
                 return input;
             },
             DetailScreen::Team, std::nullopt,
             [](const DetailRoute &r) {
                 EXPECT_TRUE(r.teamOverviewHeader);
                 EXPECT_EQ(r.headerProjectName, QStringLiteral("Organization"));
             }},
        Case{"all_work", [] { return loaded(QStringLiteral("work:all")); }, DetailScreen::AllWork,
             QStringLiteral("all-work")},
        Case{"project_work", [] { return loaded(QStringLiteral("work:project")); }, DetailScreen::ProjectWork,
             QStringLiteral("project-work:P1")},
        Case{"project_work_without_project_falls_through",
             [] {
                 DetailRouteInput input = loaded(QStringLiteral("work:project"));
                 // Here the navigation needs a project and there is none. It isn't read as a
                 // collection called "project" either, so one has to be chosen.
                 input.project.reset();
                 return input;
             },
             DetailScreen::ChooseCollection, std::nullopt},
        Case{"work_of_an_unknown_collection", [] { return loaded(QStringLiteral("work:C9")); },
             DetailScreen::ChooseCollection, std::nullopt},
        Case{"work_of_a_collection", withCollection(QStringLiteral("work:C1"), QStringLiteral("C1")),
             DetailScreen::CollectionWork, QStringLiteral("C1")},
        Case{"no_navigation_with_a_collection", withCollection(std::nullopt, QStringLiteral("C1")),
             DetailScreen::Collection, QStringLiteral("collections:C1"),
             [](const DetailRoute &r) { EXPECT_FALSE(r.roadmap); }},
        Case{"no_navigation_without_a_collection", [] { return loaded(std::nullopt); },
             DetailScreen::ChooseCollection, std::nullopt},
        Case{"backlog", withCollection(QStringLiteral("collections:C1"), QStringLiteral("C1")),
             DetailScreen::Collection, QStringLiteral("collections:C1"),
             [](const DetailRoute &r) { EXPECT_FALSE(r.roadmap); }},
        Case{"roadmap", withCollection(QStringLiteral("roadmap:C1"), QStringLiteral("C1")), DetailScreen::Collection,
             QStringLiteral("roadmap:C1"), [](const DetailRoute &r) { EXPECT_TRUE(r.roadmap); }}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

TEST(DetailRouteIdentity, ChangesWithSectionAndCollectionButNotWithTheMember) {
    DetailRouteInput backlog = loaded(QStringLiteral("collections:C1"));
    backlog.collection = collection(QStringLiteral("C1"));
    DetailRouteInput roadmap = backlog;
    roadmap.navigation = QStringLiteral("roadmap:C1");
    // Both show C1, but their identities are "collections:C1" and "roadmap:C1", so going from one
    // to the other counts as a change of screen.
    EXPECT_FALSE(routeDetail(backlog).sameScreen(routeDetail(roadmap)));

    DetailRouteInput other = backlog;
    other.navigation = QStringLiteral("collections:C2");
    // The navigation and the collection are changed together, since the identity takes its section
    // from the first and its id from the second.
    other.collection = collection(QStringLiteral("C2"));
    EXPECT_FALSE(routeDetail(backlog).sameScreen(routeDetail(other)));

    // A team route has no identity, so the routes for M1 and M2 count as one screen although their
    // member ids differ.
    EXPECT_TRUE(routeDetail(loaded(QStringLiteral("team:M1")))
                    .sameScreen(routeDetail(loaded(QStringLiteral("team:M2")))));
    EXPECT_FALSE(routeDetail(loaded(QStringLiteral("orgWork:all")))
                     .sameScreen(routeDetail(loaded(QStringLiteral("orgWork:P2")))));
}

TEST(OrganizationProjectID, TakesTheSecondPieceUnlessItIsAll) {
    // Empty pieces between colons don't count, so "orgWork::P1" gives P1 just as "orgWork:P1"
    // does. Pieces after the second are ignored, and "orgTeam:" has no second piece, so it gives
    // nothing.
    const std::vector<std::pair<std::optional<QString>, std::optional<QString>>> cases{
        {std::nullopt, std::nullopt},
        {QStringLiteral("knowledge"), std::nullopt},
        {QStringLiteral("orgTeam:"), std::nullopt},
        {QStringLiteral("orgTeam:all"), std::nullopt},
        {QStringLiteral("orgWork:P1"), QStringLiteral("P1")},
        {QStringLiteral("orgWork::P1"), QStringLiteral("P1")},
        {QStringLiteral("orgWork:P1:extra"), QStringLiteral("P1")},
    };
    for (const auto &[navigation, expected] : cases) {
        // The absent navigation needs a label of its own, because there is no string to print for
        // it.
        SCOPED_TRACE(navigation.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(organizationProjectID(navigation), expected);
    }
}

} // namespace
} // namespace kelm

namespace {

using namespace kelm;
using namespace kelm::test;

// Over the stand-in core: the Chief of Staff, opened in the organization views while a project is
// selected, is shown under the organization, and a project's member under its project.
TEST(DetailRouteCoreTest, TheChiefOfStaffIsUnderTheOrganization) {
    KELM_NODE_OR_SKIP(node);
    RealCore real(node);
    QTemporaryDir folder;
    AppModel app(real.client, nullptr, real.appSettings());
    await(app.start());
    // A project has to exist and be selected first; otherwise the header could not wrongly name it
    // for the Chief of Staff.
    createWebsiteProject(app, *real.client);
    QJsonObject chief = NewMember{.name = "Chief of Staff", .repositoryPath = folder.path()}.saveParams();
    // Inserting a key that is already there replaces its value, so these lines turn the parameters
    // of an ordinary member into those of one without a project.
    chief.insert("role", "chief_of_staff");
    chief.insert("projectId", QJsonValue::Null);
    const QString chiefID = QJsonDocument::fromJson(await(real.client->call("team.save", chief)))
                                .object()
                                .value("memberId")
                                .toString();
    // An empty id means that the save gave no member, and "team:" with nothing after it would then
    // test a different route.
    ASSERT_FALSE(chiefID.isEmpty());
    const QString memberID =
        saveMember(*real.client, {.projectId = app.snapshot().projectId.value_or(QString()),
                                  .repositoryPath = folder.path()});
    // Both members were saved through the client, so the team model has to read them before it can
    // tell which one belongs to a project.
    await(app.team().refresh());
    app.showOrganization();
    // The mode may change only after the call has returned, and the header depends on it, so the
    // test waits before it navigates.
    ASSERT_TRUE(spinUntil([&] { return app.organizationMode(); }));

    app.setNavigation("team:" + chiefID);
    DetailRoute route = routeDetail(DetailRouteInput::from(app, false));
    EXPECT_TRUE(route.teamOverviewHeader);
    EXPECT_EQ(route.headerProjectName, "Organization");
    app.setNavigation("team:" + memberID);
    // The input is a picture of the model at one moment, so it has to be taken again after the
    // navigation has changed.
    route = routeDetail(DetailRouteInput::from(app, false));
    EXPECT_EQ(route.headerProjectName, "Website");
    app.stop();
}

} // namespace
