/*
 * Prepares the items of one work summary once, so that repeated listings only filter. The
 * constructor sorts the items, stores each one's lease and folded text, and records in which
 * project and collection section it belongs. Every listing then walks the entries in display order
 * and passes each through keeps, which refreshes its state before judging it. listSections
 * rebuilds the sections from the recorded places, without sorting or grouping again.
 */
#include "model/work_catalog.h"

#include "model/work_search.h"

#include <algorithm>

namespace kelm {

WorkCatalog::WorkCatalog(const WorkSnapshot &work, const QList<Project> &projects) {
    // The state each item is made with is replaced by every listing.
    QList<WorkItem> items = WorkItem::make(work, projects, QDateTime());
    // Small keys are sorted in place of whole items, and the key is built once per item, not in
    // each comparison. The index leads back to the item afterwards.
    struct Keyed {
        QString key;
        qsizetype index;
    };
    QList<Keyed> order;
    order.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        order.append({WorkItem::orderKey(items.at(i).run), i});
    std::stable_sort(order.begin(), order.end(), [&](const Keyed &a, const Keyed &b) {
        return WorkItem::before(a.key, items.at(a.index).run, b.key, items.at(b.index).run);
    });
    m_entries.reserve(items.size());
    for (const Keyed &keyed : order) {
        WorkItem &item = items[keyed.index];
        // The lease and the folded text must be read before the item is moved into its shared
        // pointer below.
        std::optional<QDateTime> lease = WorkIndicatorState::lease(item.run);
        QString folded = item.foldedSearchText();
        m_entries.append(
            Entry{std::make_shared<WorkItem>(std::move(item)), std::move(lease), std::move(folded)});
    }

    // The sections of every entry: those of a listing are a subsequence of them in the same order, since a
    // section's place depends only on its project and collection.
    QList<const WorkItem *> all;
    all.reserve(m_entries.size());
    for (const Entry &entry : std::as_const(m_entries))
        all.append(entry.item.get());
    const QList<WorkSectionPlan> plans = WorkSectionPlan::make(all, projects, work.collections);
    m_grouped.reserve(std::size_t(m_entries.size()));
    // Counts on across projects and is not reset for each one, so a collection place is unique in
    // the whole catalog. listSections depends on this to notice a new collection by comparing one
    // number.
    qsizetype collectionPlace = 0;
    for (qsizetype project = 0; project < plans.size(); ++project) {
        for (const WorkSectionPlan::CollectionPlan &collection : plans.at(project).collections) {
            for (const qsizetype entry : collection.items)
                m_grouped.push_back(Grouped{entry, project, collectionPlace});
            ++collectionPlace;
        }
    }
}

bool WorkCatalog::keeps(Entry &entry, const WorkFilter &filter, const WorkSearch &search,
                        const QDateTime &now) {
    WorkItem &item = *entry.item;
    // The state comes first because both the attention filter and the status text that a search
    // may match depend on it. It is set even for entries that are then left out.
    item.state = WorkIndicatorState::of(item.run, entry.lease, now);
    return filter.keeps(item) && item.matches(search, entry.foldedText);
}

QList<std::shared_ptr<const WorkItem>> WorkCatalog::list(const WorkFilter &filter, const QDateTime &now) {
    const WorkSearch search(filter.query);
    QList<std::shared_ptr<const WorkItem>> result;
    for (Entry &entry : m_entries) {
        if (keeps(entry, filter, search, now))
            result.append(entry.item);
    }
    return result;
}

WorkCatalog::Listing WorkCatalog::listSections(const WorkFilter &filter, const QDateTime &now) {
    const WorkSearch search(filter.query);
    Listing listing;
    // Maps an entry to its place in this listing, or -1 when it was filtered out. With entry 1 of
    // three dropped it holds 0, -1, 1, so entry 2 is put into its section as position 1.
    std::vector<qsizetype> position(std::size_t(m_entries.size()), -1);
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (keeps(m_entries[i], filter, search, now)) {
            position[std::size_t(i)] = listing.items.size();
            listing.items.append(m_entries.at(i).item);
        }
    }
    qsizetype project = -1, collection = -1;
    for (const Grouped &grouped : m_grouped) {
        const qsizetype at = position[std::size_t(grouped.entry)];
        if (at < 0)
            continue;
        const WorkItem &item = *listing.items.at(at);
        // A section is opened only when a kept item needs it, so none is empty. A new project
        // always brings a new collection place too, which guarantees that the last collection
        // exists when the position is appended.
        if (grouped.project != project) {
            listing.sections.append(WorkSectionPlan{item.projectID, {}});
            project = grouped.project;
        }
        if (grouped.collection != collection) {
            listing.sections.last().collections.append(
                WorkSectionPlan::CollectionPlan{item.run.collectionId, {}});
            collection = grouped.collection;
        }
        listing.sections.last().collections.last().items.append(at);
    }
    return listing;
}

QList<WorkItem> WorkCatalog::visible(const WorkFilter &filter, const QDateTime &now) {
    QList<WorkItem> result;
    for (const std::shared_ptr<const WorkItem> &item : list(filter, now))
        result.append(*item);
    return result;
}

} // namespace kelm
