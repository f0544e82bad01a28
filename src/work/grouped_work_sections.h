// The Work list's sections as rows: WorkSections lists projects, collections and their runs;
// GroupedWorkSections divides them under collapsible project-group headers when the workspace has groups.
#pragma once

#include "model/project.h"
#include "model/work_sections.h"
#include "work/work_list_model.h"

#include <QList>

#include <memory>
#include <optional>

namespace kelm {

class Defaults;

using SharedWorkItems = QList<std::shared_ptr<const WorkItem>>;

class WorkSections {
public:
    // For each planned project section a project header (with `showProjects`), a header per collection
    // with its runs under it; then the room below. `compact` makes the headers denser.
    static void appendRows(QList<WorkListRow> &rows, const SharedWorkItems &items,
                           const QList<WorkSectionPlan> &plans, bool showProjects, bool compact,
                           const QString &blockID = QStringLiteral("all"));
};

class GroupedWorkSections {
public:
    static constexpr const char *surface = "work";

    // The sections of `items` (in display order) as WorkProjectSection::make groups them with the projects
    // and collections. With `showProjects` and groups: the workspace's projects that have a section,
    // bucketed by group; each bucket that holds one becomes a collapsible header with the sections of its
    // projects (shown with project headers) unless collapsed, and sections of projects the workspace does
    // not list are left out. Otherwise the sections as WorkSections lists them.
    static QList<WorkListRow> rows(const SharedWorkItems &items, bool showProjects, bool compact,
                                   const QList<Project> &projects,
                                   const std::optional<QList<ProjectGroup>> &projectGroups,
                                   const QList<Collection> &collections, Defaults &defaults);
    // The same with the sections already arranged (WorkCatalog::listSections).
    static QList<WorkListRow> rows(const SharedWorkItems &items, const QList<WorkSectionPlan> &plans,
                                   bool showProjects, bool compact, const QList<Project> &projects,
                                   const std::optional<QList<ProjectGroup>> &projectGroups,
                                   Defaults &defaults);
};

} // namespace kelm
