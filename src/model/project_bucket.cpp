/*
 * Divides projects among sections by group id, copying each project into its bucket. Group buckets
 * are filled first, then a second pass collects the projects that no group claimed.
 */
#include "model/project_bucket.h"

#include <algorithm>

namespace kelm {

QList<ProjectBucket> ProjectBucket::make(const QList<Project> &projects, const QList<ProjectGroup> &groups) {
    if (groups.isEmpty())
        return {ProjectBucket{QStringLiteral("all"), QString(), std::nullopt, projects}};

    QList<ProjectBucket> buckets;
    buckets.reserve(groups.size() + 1);
    for (const ProjectGroup &group : groups) {
        ProjectBucket bucket{group.id, group.name, group, {}};
        for (const Project &project : projects) {
            // A project without a group id compares unequal to every group id, even an empty one.
            if (project.groupId == group.id)
                bucket.projects.append(project);
        }
        buckets.append(std::move(bucket));
    }
    ProjectBucket ungrouped{QStringLiteral("ungrouped"), QStringLiteral("Ungrouped"), std::nullopt, {}};
    // A project whose group is gone would otherwise be on no screen at all: nothing could open, rename
    // or delete it.
    const auto listed = [&groups](const QString &id) {
        return std::any_of(groups.begin(), groups.end(), [&id](const ProjectGroup &g) { return g.id == id; });
    };
    for (const Project &project : projects) {
        // With groups g1 and g2, projects under g1, under g9 and without a group give one in g1,
        // none in g2 and two here.
        if (!project.groupId || !listed(*project.groupId))
            ungrouped.projects.append(project);
    }
    buckets.append(std::move(ungrouped));
    return buckets;
}

} // namespace kelm
