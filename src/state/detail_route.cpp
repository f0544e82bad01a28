/*
 * Turns the application's state into the one screen the detail column shows.
 * DetailRouteInput::from copies the values out of the model and works out two facts about the
 * Team, then routeDetail runs them through a chain of tests in which the first match returns. The
 * order of those tests is therefore part of the rule: loading and failure come before any page,
 * and the collection screens are what remains at the end. A route carries only the fields its
 * screen needs, and its identity decides when a screen of the same kind is rebuilt.
 */
#include "state/detail_route.h"

#include "state/app_model.h"
#include "state/navigation.h"
#include "team/model/team_model.h"

namespace kelm {

DetailRouteInput DetailRouteInput::from(const AppModel &model, bool teamMembersEmpty) {
    DetailRouteInput input;
    input.loading = model.loading();
    input.connected = model.connected();
    input.workspaceOpened = model.workspaceOpened();
    input.coreFailure = model.coreFailure();
    input.projectLoading = model.projectLoading();
    input.selectedProjectName = model.selectedProjectName();
    input.navigation = model.navigation();
    input.organizationMode = model.organizationMode();
    input.projects = model.snapshot().projects;
    input.project = model.project();
    input.collection = model.collection();
    input.teamMembersEmpty = teamMembersEmpty;
    // One member in another role is enough; a Team holding just the Chief of Staff, or nobody,
    // leaves projectTeam false.
    for (const TeamMember &member : model.team().members()) {
        if (member.role != QLatin1String("chief_of_staff"))
            input.projectTeam = true;
    }
    // Only a "team" destination with a detail names a member; for other sections
    // organizationMember keeps its default, false.
    if (navigation::section(input.navigation) == QLatin1String("team")) {
        if (const std::optional<QString> memberID = navigation::detail(input.navigation)) {
            for (const TeamMember &member : model.team().members()) {
                if (member.id == *memberID)
                    input.organizationMember = !member.projectId;
            }
            // The overview list is read second, so when both lists hold the id its answer replaces
            // the one from members(). An id in neither list stays false.
            for (const TeamOverviewMember &member : model.team().overviewMembers()) {
                if (member.id == *memberID)
                    input.organizationMember = !member.projectId;
            }
        }
    }
    return input;
}

// "orgWork:p1" gives "p1", while "orgWork:all", a bare "orgWork" and an absent value give none,
// which stands for all projects.
std::optional<QString> organizationProjectID(const std::optional<QString> &navigation) {
    if (!navigation)
        return std::nullopt;
    const QStringList pieces = navigation::pieces(navigation);
    if (pieces.size() < 2 || pieces[1] == QLatin1String("all"))
        return std::nullopt;
    return pieces[1];
}

DetailRoute routeDetail(const DetailRouteInput &input) {
    DetailRoute route;
    const QString section = navigation::section(input.navigation);
    const auto is = [&](const char *name) { return section == QLatin1String(name); };
    const auto navigationIs = [&](const char *value) { return input.navigation == QLatin1String(value); };

    // Tested first because the other inputs may not be filled in while the workspace is still
    // loading.
    if (input.loading) {
        route.screen = DetailScreen::OpeningWorkspace;
        return route;
    }
    // Nothing was read, so nothing here is known to be empty: no first-run screen, no empty outline.
    if (!input.workspaceOpened && !input.connected) {
        route.screen = DetailScreen::WorkspaceUnavailable;
        route.failure = input.coreFailure.value_or(QStringLiteral(
            "The local core could not open your workspace. Quit and reopen Kelm to try again."));
        // The message is the identity, so a different failure text rebuilds the screen.
        route.identity = route.failure;
        return route;
    }
    // Team and knowledge pages stay usable while a project loads; the other sections wait here.
    // The same screen serves for loading and for failure, told apart by the connection.
    if (input.projectLoading && !is("team") && !is("knowledge")) {
        route.screen = DetailScreen::ProjectLoading;
        route.projectName = input.selectedProjectName;
        route.couldNotLoad = !input.connected;
        return route;
    }
    // Placed before the first-project test so that knowledge opens even in a workspace without
    // projects.
    if (is("knowledge")) {
        route.screen = DetailScreen::Knowledge;
        return route;
    }
    // A workspace counts as new only when all three hold: Team members or organization mode are
    // enough to go on to the pages below, even with no project.
    if (input.projects.isEmpty() && input.teamMembersEmpty && !input.organizationMode) {
        route.screen = DetailScreen::FirstProject;
        return route;
    }
    if (is("orgUsage")) {
        route.screen = DetailScreen::UsageDashboard;
        return route;
    }
    if (is("orgTeam")) {
        route.screen = DetailScreen::OrganizationTeam;
        route.projectID = organizationProjectID(input.navigation);
        return route;
    }
    if (is("orgWork")) {
        route.screen = DetailScreen::OrganizationWork;
        route.compact = true;
        // The whole value is the identity, so going from "orgWork:p1" to "orgWork:p2" rebuilds the
        // screen although its kind stays the same.
        route.identity = input.navigation.value_or(QString());
        // An id that is not in the list leaves route.project empty; the screen is still
        // OrganizationWork.
        if (const auto id = organizationProjectID(input.navigation)) {
            for (const Project &project : input.projects) {
                if (project.id == *id) {
                    route.project = project;
                    break;
                }
            }
        }
        return route;
    }
    // Without a current project, "releases" does not match here and falls through to the
    // collection tests at the end.
    if (is("releases") && input.project) {
        route.screen = DetailScreen::Releases;
        route.projectID = input.project->id;
        route.identity = input.project->id;
        return route;
    }
    if (is("maintenance")) {
        route.screen = DetailScreen::Maintenance;
        return route;
    }
    if (is("team")) {
        // "team:all" is the whole team, never a member to wait for. With no member chosen (a closed tab, a
        // removed member), a project whose Team has members shows them in its overview; an empty one offers
        // to add the first.
        std::optional<QString> memberID = navigation::detail(input.navigation);
        // Comparing an absent optional with a value is simply false, so no separate check for a
        // missing detail is needed.
        if (memberID == QLatin1String("all"))
            memberID.reset();
        if (!memberID && input.project && input.projectTeam) {
            route.screen = DetailScreen::OrganizationTeam;
            route.projectID = input.project->id;
            return route;
        }
        route.screen = DetailScreen::Team;
        route.memberID = std::move(memberID);
        route.teamOverviewHeader = input.organizationMode;
        // The Chief of Staff belongs to the organization, whichever project is selected.
        route.headerProjectName = input.organizationMember ? QStringLiteral("Organization")
                                  : input.project          ? input.project->name
                                                           : QString();
        return route;
    }
    // The two overviews must be caught before the collection tests, since "work:all" and
    // "work:project" share the "work" section with "work:<collection id>". "work:project" with no
    // current project falls through.
    if (navigationIs("work:all")) {
        route.screen = DetailScreen::AllWork;
        route.identity = QStringLiteral("all-work");
        return route;
    }
    if (navigationIs("work:project") && input.project) {
        route.screen = DetailScreen::ProjectWork;
        route.project = input.project;
        route.identity = QStringLiteral("project-work:") + input.project->id;
        return route;
    }
    // Every return below reads input.collection, so this guard has to stay above them.
    if (!input.collection) {
        route.screen = DetailScreen::ChooseCollection;
        return route;
    }
    route.collection = input.collection;
    if (is("work")) {
        route.screen = DetailScreen::CollectionWork;
        route.identity = input.collection->id;
        return route;
    }
    route.screen = DetailScreen::Collection;
    route.roadmap = is("roadmap");
    // The section is part of the identity because the outline and the roadmap share one screen
    // kind: "collections:c1" and "roadmap:c1" must count as different screens.
    route.identity = section + QLatin1Char(':') + input.collection->id;
    return route;
}

} // namespace kelm
