// Work items grouped by project and collection, in the order the Work list shows them.
#pragma once

#include "model/project.h"
#include "model/work_item.h"

#include <QList>
#include <QString>

namespace kelm {

struct WorkCollectionSection {
    QString id;            // the collection id the items were grouped by
    QString name;          // the first item's collection name
    QList<WorkItem> items; // in the order given

    qsizetype attentionCount() const;
};

// The grouping and order of WorkProjectSection::make as positions in the items given, for callers that
// keep the items themselves elsewhere.
struct WorkSectionPlan {
    struct CollectionPlan {
        QString id;
        QList<qsizetype> items; // positions in the items given, in their order
    };
    QString id; // the project id
    QList<CollectionPlan> collections;

    // The position of the project's first item in the order given.
    qsizetype firstItem() const;

    static QList<WorkSectionPlan> make(const QList<const WorkItem *> &items, const QList<Project> &projects,
                                       const QList<Collection> &collections);
};

struct WorkProjectSection {
    QString id;   // the project id the items were grouped by; empty for items of unknown collections
    QString name; // the first item's project name
    QList<WorkCollectionSection> collections;

    qsizetype count() const;

    // Projects in the order of `projects`, unknown ones last; collections by position, unknown ones
    // last; ties by id. Items keep their given order inside a collection. A repeated id keeps its first
    // record.
    static QList<WorkProjectSection> make(QList<WorkItem> items, const QList<Project> &projects,
                                          const QList<Collection> &collections);
};

} // namespace kelm
