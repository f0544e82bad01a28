// The sections of the project switcher.
#pragma once

#include "model/project.h"

#include <QList>
#include <QString>

#include <optional>

namespace kelm {

struct ProjectBucket {
    QString id; // a group id, "all" or "ungrouped"
    QString name;
    std::optional<ProjectGroup> group;
    QList<Project> projects;

    // Without groups: one unnamed bucket "all" with every project. With groups: one bucket per group in
    // the groups' order, then "Ungrouped" (kept even when empty), which also takes a project whose group
    // is not among `groups`.
    static QList<ProjectBucket> make(const QList<Project> &projects, const QList<ProjectGroup> &groups);
};

} // namespace kelm
