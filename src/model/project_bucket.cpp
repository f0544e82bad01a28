#include "model/project_bucket.h"

namespace kelm {

QList<ProjectBucket> ProjectBucket::make(const QList<Project> &projects, const QList<ProjectGroup> &groups) {
    if (groups.isEmpty())
        return {ProjectBucket{QStringLiteral("all"), QString(), std::nullopt, projects}};

    QList<ProjectBucket> buckets;
    buckets.reserve(groups.size() + 1);
    for (const ProjectGroup &group : groups) {
        ProjectBucket bucket{group.id, group.name, group, {}};
        for (const Project &project : projects) {
            if (project.groupId == group.id)
                bucket.projects.append(project);
        }
        buckets.append(std::move(bucket));
    }
    ProjectBucket ungrouped{QStringLiteral("ungrouped"), QStringLiteral("Ungrouped"), std::nullopt, {}};
    for (const Project &project : projects) {
        if (!project.groupId)
            ungrouped.projects.append(project);
    }
    buckets.append(std::move(ungrouped));
    return buckets;
}

} // namespace kelm
