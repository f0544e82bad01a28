// Which screen the main window's detail column shows for the current state: a pure function of the
// values it reads, so that the whole table can be checked without widgets.
#pragma once

#include "model/project.h"

#include <QList>
#include <QString>

#include <optional>

namespace kelm {

class AppModel;

enum class DetailScreen {
    OpeningWorkspace,     // "Opening your workspace…"
    WorkspaceUnavailable, // the core could not open the workspace: why, in place of an empty one
    ProjectLoading,       // "Loading <name>…" or "Could not load <name>." with Retry
    Knowledge,
    FirstProject, // the empty workspace's "Create your first project"
    UsageDashboard,
    OrganizationTeam,
    OrganizationWork,
    Releases,
    Maintenance,
    Team,
    AllWork,
    ProjectWork,
    ChooseCollection,
    CollectionWork,
    Collection,
};

struct DetailRouteInput {
    bool loading = true;
    bool connected = false;
    bool workspaceOpened = true;        // a snapshot was shown in this run
    std::optional<QString> coreFailure; // why the core could not serve the workspace
    bool projectLoading = false;
    QString selectedProjectName;
    std::optional<QString> navigation;
    bool organizationMode = false;
    QList<Project> projects;              // the snapshot's projects
    std::optional<Project> project;       // the current project
    std::optional<Collection> collection; // the collection the navigation names
    bool teamMembersEmpty = true;
    bool projectTeam = false;        // the project's Team lists a member besides the Chief of Staff
    bool organizationMember = false; // the Team member the navigation names belongs to no project

    static DetailRouteInput from(const AppModel &model, bool teamMembersEmpty);
};

struct DetailRoute {
    DetailScreen screen = DetailScreen::OpeningWorkspace;
    // The screen is rebuilt with fresh state when this changes; screens without one keep their state as
    // long as the same kind of screen stays.
    std::optional<QString> identity;

    std::optional<Collection> collection; // Collection, CollectionWork
    bool roadmap = false;                 // Collection
    std::optional<Project> project;       // ProjectWork, OrganizationWork
    std::optional<QString> projectID;     // OrganizationTeam (none: all projects), Releases
    std::optional<QString> memberID;      // Team; none for the whole team ("team:", "team:all")
    bool compact = false;                 // OrganizationWork
    bool teamOverviewHeader = false;      // Team, in organization mode
    QString headerProjectName;            // Team header
    QString projectName;                  // ProjectLoading
    bool couldNotLoad = false;            // ProjectLoading while disconnected
    QString failure;                      // WorkspaceUnavailable

    bool sameScreen(const DetailRoute &other) const {
        return screen == other.screen && identity == other.identity;
    }
};

// The project an organization destination names: the second piece unless it is "all".
std::optional<QString> organizationProjectID(const std::optional<QString> &navigation);

DetailRoute routeDetail(const DetailRouteInput &input);

} // namespace kelm
