#include "outline/roadmap_presentation.h"

#include <QHash>

#include <algorithm>
#include <optional>

namespace kelm::RoadmapPresentation {

QList<Entry> openEntries(const QList<Entry> &entries, const QSet<QString> &closedTaskIDs) {
    if (closedTaskIDs.isEmpty())
        return entries;
    QHash<QString, const Entry *> byID;
    byID.reserve(entries.size());
    for (const Entry &entry : entries) {
        if (!byID.contains(entry.id))
            byID.insert(entry.id, &entry);
    }
    // Memo: id -> closed itself or below a closed ancestor. Each id is walked once, so the whole pass is
    // linear in the entries however deep the outline is.
    QHash<QString, bool> hidden;
    const auto isHidden = [&](const QString &start) {
        QList<QString> path;
        QHash<QString, qsizetype> onPath;
        std::optional<QString> id = start;
        bool result = false;
        qsizetype cycleStart = -1;
        while (id) {
            if (const auto memo = hidden.constFind(*id); memo != hidden.cend()) {
                result = *memo;
                break;
            }
            if (const auto seen = onPath.constFind(*id); seen != onPath.cend()) {
                cycleStart = *seen;
                break;
            }
            onPath.insert(*id, path.size());
            path.append(*id);
            const Entry *entry = byID.value(*id);
            id = entry ? entry->parentId : std::nullopt;
        }
        // Every member of a cycle has the whole cycle above it.
        if (cycleStart >= 0) {
            result = std::any_of(path.cbegin() + cycleStart, path.cend(),
                                 [&](const QString &member) { return closedTaskIDs.contains(member); });
            for (qsizetype i = cycleStart; i < path.size(); ++i)
                hidden.insert(path[i], result);
            path.resize(cycleStart);
        }
        for (qsizetype i = path.size() - 1; i >= 0; --i) {
            result = result || closedTaskIDs.contains(path[i]);
            hidden.insert(path[i], result);
        }
        return hidden.value(start);
    };
    QList<Entry> result;
    result.reserve(entries.size());
    for (const Entry &entry : entries) {
        if (!isHidden(entry.id))
            result.append(entry);
    }
    return result;
}

} // namespace kelm::RoadmapPresentation
