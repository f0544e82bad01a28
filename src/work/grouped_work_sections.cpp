/*
 * Flattens planned work sections into one list of rows, whose kind tells headers, runs and spacers
 * apart. The plans hold indices into `items`, so both must belong to the same list. Without groups
 * the plans become one block; with groups the projects that have a section are put into buckets,
 * and each bucket that shows its content becomes a block of its own. Row keys start with a prefix
 * for their kind, so a project and a run with equal ids keep different keys.
 */
#include "work/grouped_work_sections.h"

#include "model/project_bucket.h"
#include "ui/widgets/project_group_surface.h"

#include <QHash>
#include <QSet>

namespace kelm {

void WorkSections::appendRows(QList<WorkListRow> &rows, const SharedWorkItems &items,
                              const QList<WorkSectionPlan> &plans, bool showProjects, bool compact,
                              const QString &blockID) {
    for (const WorkSectionPlan &plan : plans) {
        if (showProjects) {
            WorkListRow header;
            header.kind = WorkListRow::Kind::ProjectHeader;
            header.key = QStringLiteral("p:") + plan.id;
            // The plan names no project title, so it is read from the section's first item;
            // firstItem() must be a valid index.
            header.title = items.at(plan.firstItem())->projectName;
            // The project's count is the sum over its collections: 3 runs and 2 runs give 5.
            for (const WorkSectionPlan::CollectionPlan &collection : plan.collections)
                header.count += collection.items.size();
            header.compact = compact;
            rows.append(std::move(header));
        }
        for (const WorkSectionPlan::CollectionPlan &collection : plan.collections) {
            WorkListRow header;
            header.kind = WorkListRow::Kind::CollectionHeader;
            // The plan's id is part of the key, so one collection id under two projects gives two
            // keys, such as "c:p1/x" and "c:p2/x".
            header.key = QStringLiteral("c:") + plan.id + u'/' + collection.id;
            // first() needs an element, so a planned collection must hold at least one run.
            header.title = items.at(collection.items.first())->collectionName;
            header.count = collection.items.size();
            for (const qsizetype index : collection.items)
                header.attention += items.at(index)->needsAttention();
            header.compact = compact;
            rows.append(std::move(header));
            for (const qsizetype index : collection.items) {
                WorkListRow row;
                row.kind = WorkListRow::Kind::Run;
                row.key = QStringLiteral("r:") + items.at(index)->id();
                row.run = items.at(index);
                rows.append(std::move(row));
            }
        }
    }
    // One spacer ends the block even when `plans` is empty; `blockID` keeps the spacer keys of
    // several blocks apart.
    WorkListRow spacer;
    spacer.kind = WorkListRow::Kind::Spacer;
    spacer.key = QStringLiteral("s:") + blockID;
    rows.append(std::move(spacer));
}

QList<WorkListRow> GroupedWorkSections::rows(const SharedWorkItems &items, bool showProjects, bool compact,
                                             const QList<Project> &projects,
                                             const std::optional<QList<ProjectGroup>> &projectGroups,
                                             const QList<Collection> &collections, Defaults &defaults) {
    // The pointers keep the order of `items`, so indices in the plans made from them fit `items`
    // too.
    QList<const WorkItem *> pointers;
    pointers.reserve(items.size());
    for (const std::shared_ptr<const WorkItem> &item : items)
        pointers.append(item.get());
    return rows(items, WorkSectionPlan::make(pointers, projects, collections), showProjects, compact,
                projects, projectGroups, defaults);
}

QList<WorkListRow> GroupedWorkSections::rows(const SharedWorkItems &items,
                                             const QList<WorkSectionPlan> &plans, bool showProjects,
                                             bool compact, const QList<Project> &projects,
                                             const std::optional<QList<ProjectGroup>> &projectGroups,
                                             Defaults &defaults) {
    QList<WorkListRow> rows;
    // Only an estimate, with two headers a plan and 16 to spare: 10 items and 3 plans reserve 32.
    // The list grows if more rows come.
    rows.reserve(items.size() + 2 * plans.size() + 16);
    if (!showProjects || !projectGroups || projectGroups->isEmpty()) {
        WorkSections::appendRows(rows, items, plans, showProjects, compact);
        return rows;
    }
    QSet<QString> withSection;
    for (const WorkSectionPlan &plan : plans)
        withSection.insert(plan.id);
    // Buckets are made from projects with a section alone, so a group's count leaves out projects
    // without work.
    QList<Project> shown;
    for (const Project &project : projects) {
        if (withSection.contains(project.id))
            shown.append(project);
    }
    for (const ProjectBucket &bucket : ProjectBucket::make(shown, *projectGroups)) {
        if (bucket.projects.isEmpty())
            continue;
        const ProjectGroupSurface surface(bucket, QString::fromLatin1(GroupedWorkSections::surface),
                                          defaults);
        if (surface.hasHeader()) {
            WorkListRow header;
            header.kind = WorkListRow::Kind::GroupHeader;
            header.key = QStringLiteral("g:") + bucket.id;
            header.title = bucket.name;
            header.count = bucket.projects.size();
            header.bucketID = bucket.id;
            header.collapsed = surface.collapsed();
            rows.append(std::move(header));
        }
        // A bucket that shows no content adds neither sections nor a spacer; its header, if it has
        // one, is already in the list.
        if (!surface.showsContent())
            continue;
        QSet<QString> members;
        for (const Project &project : bucket.projects)
            members.insert(project.id);
        QList<WorkSectionPlan> bucketPlans;
        // Walking `plans` instead of the bucket's projects keeps the sections in their planned
        // order.
        for (const WorkSectionPlan &plan : plans) {
            if (members.contains(plan.id))
                bucketPlans.append(plan);
        }
        WorkSections::appendRows(rows, items, bucketPlans, true, compact, bucket.id);
    }
    return rows;
}

} // namespace kelm
