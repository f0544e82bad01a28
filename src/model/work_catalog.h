// The work items of one work summary with what searching and ordering them needs, made once and kept while
// the summary stays. Nothing kept depends on the clock: each listing computes the states for its moment.
#pragma once

#include "model/work_item.h"
#include "model/work_sections.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace kelm {

class WorkSearch;

class WorkCatalog {
public:
    WorkCatalog() = default;
    WorkCatalog(const WorkSnapshot &work, const QList<Project> &projects);

    // WorkItem::visible over WorkItem::make(work, projects, now) with the filter's settings. The items are
    // the catalog's own, shared: each listing sets every item's state for its moment, so items listed
    // before follow the latest listing.
    QList<std::shared_ptr<const WorkItem>> list(const WorkFilter &filter, const QDateTime &now);
    // The same as copies.
    QList<WorkItem> visible(const WorkFilter &filter, const QDateTime &now);

    // A listing with its sections as WorkSectionPlan::make(items, projects, work.collections) arranges
    // them, found without looking a project or collection up: the catalog keeps its items in section order.
    struct Listing {
        QList<std::shared_ptr<const WorkItem>> items; // display order
        QList<WorkSectionPlan> sections;              // positions in `items`
    };
    Listing listSections(const WorkFilter &filter, const QDateTime &now);

    qsizetype size() const { return m_entries.size(); }

private:
    struct Entry {
        std::shared_ptr<WorkItem> item;
        std::optional<QDateTime> lease;
        QString foldedText;
    };
    struct Grouped {
        qsizetype entry;
        qsizetype project;    // the project section's place
        qsizetype collection; // the collection section's place
    };
    QList<Entry> m_entries;         // in display order
    std::vector<Grouped> m_grouped; // every entry, in the order of the sections of all entries

    bool keeps(Entry &entry, const WorkFilter &filter, const WorkSearch &search, const QDateTime &now);
};

} // namespace kelm
