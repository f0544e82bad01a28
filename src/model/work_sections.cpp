/*
 * Groups a flat list of work items into projects and, inside them, collections. One pass files
 * each item's position under its project and collection, then two sorts put the groups in order.
 * The full sections are built from that plan by copying the items its positions point at, so both
 * forms share one grouping and one order. Group names come from an item of the group, not from the
 * project and collection records.
 */
#include "model/work_sections.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace kelm {

qsizetype WorkCollectionSection::attentionCount() const {
    return std::count_if(items.cbegin(), items.cend(),
                         [](const WorkItem &item) { return item.needsAttention(); });
}

qsizetype WorkProjectSection::count() const {
    qsizetype total = 0;
    for (const WorkCollectionSection &section : collections)
        total += section.items.size();
    return total;
}

// Needs at least one collection, each with at least one item; `make` ensures this by adding a
// group only together with its first item. Positions ascend inside a collection, so the first is
// its smallest: {2, 5} and {0, 3} give 0.
qsizetype WorkSectionPlan::firstItem() const {
    qsizetype first = collections.first().items.first();
    for (const CollectionPlan &collection : collections)
        first = qMin(first, collection.items.first());
    return first;
}

QList<WorkSectionPlan> WorkSectionPlan::make(const QList<const WorkItem *> &items,
                                             const QList<Project> &projects,
                                             const QList<Collection> &collections) {
    QHash<QString, qsizetype> projectIndex;
    projectIndex.reserve(projects.size());
    for (qsizetype i = 0; i < projects.size(); ++i) {
        if (!projectIndex.contains(projects.at(i).id))
            projectIndex.insert(projects.at(i).id, i);
    }
    QHash<QString, double> positions;
    positions.reserve(collections.size());
    for (const Collection &collection : collections) {
        if (!positions.contains(collection.id))
            positions.insert(collection.id, collection.position);
    }

    QList<WorkSectionPlan> plans;
    QHash<QString, qsizetype> planOf;
    // Runs parallel to `plans`: entry n maps collection ids to their places in
    // plans[n].collections. The places hold only until the sorts below, so they serve this pass
    // alone.
    QList<QHash<QString, qsizetype>> collectionOf;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const WorkItem &item = *items.at(i);
        auto project = planOf.constFind(item.projectID);
        if (project == planOf.cend()) {
            project = planOf.insert(item.projectID, plans.size());
            plans.append(WorkSectionPlan{item.projectID, {}});
            collectionOf.append(QHash<QString, qsizetype>());
        }
        // The references are taken after the appends above, because growing a list can move its
        // elements and leave an older reference dangling.
        WorkSectionPlan &plan = plans[*project];
        QHash<QString, qsizetype> &collectionIndex = collectionOf[*project];
        auto collection = collectionIndex.constFind(item.run.collectionId);
        if (collection == collectionIndex.cend()) {
            collection = collectionIndex.insert(item.run.collectionId, plan.collections.size());
            plan.collections.append(CollectionPlan{item.run.collectionId, {}});
        }
        plan.collections[*collection].items.append(i);
    }

    constexpr double unknownPosition = std::numeric_limits<double>::infinity();
    for (WorkSectionPlan &plan : plans) {
        std::sort(plan.collections.begin(), plan.collections.end(),
                  [&](const CollectionPlan &a, const CollectionPlan &b) {
                      // A collection without a record counts as infinitely far, behind every
                      // finite position. Two such collections compare equal here and fall through
                      // to the id, which keeps the order the same from call to call.
                      const double left = positions.value(a.id, unknownPosition);
                      const double right = positions.value(b.id, unknownPosition);
                      if (left != right)
                          return left < right;
                      return QString::compare(a.id, b.id) < 0;
                  });
    }
    constexpr qsizetype unknownIndex = std::numeric_limits<qsizetype>::max();
    std::sort(plans.begin(), plans.end(), [&](const WorkSectionPlan &a, const WorkSectionPlan &b) {
        const qsizetype left = projectIndex.value(a.id, unknownIndex);
        const qsizetype right = projectIndex.value(b.id, unknownIndex);
        if (left != right)
            return left < right;
        return QString::compare(a.id, b.id) < 0;
    });
    return plans;
}

QList<WorkProjectSection> WorkProjectSection::make(QList<WorkItem> items, const QList<Project> &projects,
                                                   const QList<Collection> &collections) {
    QList<const WorkItem *> pointers;
    pointers.reserve(items.size());
    for (const WorkItem &item : items)
        pointers.append(&item);
    const QList<WorkSectionPlan> plans = WorkSectionPlan::make(pointers, projects, collections);
    QList<WorkProjectSection> sections;
    sections.reserve(plans.size());
    for (const WorkSectionPlan &plan : plans) {
        // The name comes from the project's earliest item in the given order, which need not lie
        // in the collection that was sorted first.
        WorkProjectSection section{plan.id, items.at(plan.firstItem()).projectName, {}};
        for (const WorkSectionPlan::CollectionPlan &collection : plan.collections) {
            WorkCollectionSection made{collection.id, items.at(collection.items.first()).collectionName, {}};
            made.items.reserve(collection.items.size());
            for (const qsizetype index : collection.items)
                made.items.append(items.at(index));
            section.collections.append(std::move(made));
        }
        sections.append(std::move(section));
    }
    return sections;
}

} // namespace kelm
