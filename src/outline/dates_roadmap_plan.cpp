#include "outline/dates_roadmap_plan.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace kelm::DatesRoadmapPlan {

namespace {

bool closedStatus(const QString &status) {
    return status == QLatin1String("completed") || status == QLatin1String("cancelled");
}

// An entry id as a hash key, borrowed from the entry that holds it. Ids are random (lower-case UUIDs for
// the entries the application creates), so a few characters from either end spread them as well as the
// whole text would, and the roadmap of a large collection does not spend its time hashing.
struct IdKey {
    QStringView id;
    bool operator==(const IdKey &other) const { return id == other.id; }
};

size_t qHash(const IdKey &key, size_t seed = 0) {
    const QStringView id = key.id;
    const qsizetype n = id.size();
    size_t value = size_t(n);
    for (qsizetype i = 0; i < 4 && i < n; ++i)
        value = value * 131 + id[i].unicode();
    for (qsizetype i = std::max<qsizetype>(4, n - 8); i < n; ++i)
        value = value * 131 + id[i].unicode();
    return ::qHash(value, seed);
}

// The collection's live entries with what the rows need of their parents and of the tasks around them.
class Outline {
public:
    Outline(const QList<Entry> &all, const QString &collectionID) {
        m_entries.reserve(all.size());
        for (const Entry &entry : all) {
            if (entry.collectionId == collectionID && !entry.deletedAt)
                m_entries.append(&entry);
        }
        m_index.reserve(m_entries.size());
        // The first entry of each id counts.
        for (qsizetype i = m_entries.size() - 1; i >= 0; --i)
            m_index.insert(IdKey{m_entries[i]->id}, i);
        // Parents are looked up when first asked for: most of a large collection is Backlog that the
        // roadmap never climbs through.
        m_parent.fill(unresolved, m_entries.size());
    }

    qsizetype size() const { return m_entries.size(); }
    const Entry &at(qsizetype i) const { return *m_entries[i]; }
    qsizetype indexOf(const QString &id) const { return m_index.value(IdKey{id}, -1); }
    // -1 when the parent is not among the entries.
    qsizetype parentOf(qsizetype i) const {
        qsizetype &parent = m_parent[i];
        if (parent == unresolved) {
            const std::optional<QString> &id = m_entries[i]->parentId;
            parent = id ? indexOf(*id) : -1;
        }
        return parent;
    }

    // Marks the ancestors of every task: each of them has a task below it. Each entry is walked over once.
    void markTasksBelow() {
        m_taskBelow.fill(false, size());
        m_selfOrAbove.fill(0, size());
        for (qsizetype i = 0; i < size(); ++i) {
            if (!at(i).isTask)
                continue;
            // Up from the task, until an ancestor is marked already (its own ancestors were marked with
            // it, and in a cycle that is where the walk comes round).
            for (qsizetype up = parentOf(i); up >= 0 && !m_taskBelow[up]; up = parentOf(up))
                m_taskBelow[up] = true;
        }
    }
    // True when a task lies above or below the entry; markTasksBelow() first.
    bool hasTaskContext(qsizetype i) {
        const qsizetype parent = parentOf(i);
        return m_taskBelow[i] || (parent >= 0 && selfOrAboveIsTask(parent));
    }

private:
    static constexpr qsizetype unresolved = -2;

    // The entry or an ancestor is a task; remembered along the way, so each entry is climbed once.
    bool selfOrAboveIsTask(qsizetype start) {
        // 0 unknown, 1 no, 2 yes, 3 on the current walk.
        char found = 1;
        m_path.clear();
        for (qsizetype at = start; at >= 0; at = parentOf(at)) {
            const char state = m_selfOrAbove[at];
            if (state == 1 || state == 2) {
                found = state;
                break;
            }
            if (state == 3)
                break; // round a cycle without a task
            if (this->at(at).isTask) {
                found = 2;
                m_selfOrAbove[at] = 2;
                break;
            }
            m_selfOrAbove[at] = 3;
            m_path.append(at);
        }
        for (const qsizetype member : std::as_const(m_path))
            m_selfOrAbove[member] = found;
        return m_selfOrAbove[start] == 2;
    }

    QList<const Entry *> m_entries;
    QHash<IdKey, qsizetype> m_index;   // the first entry of each id
    mutable QList<qsizetype> m_parent; // resolved on first use
    QList<bool> m_taskBelow;
    QList<char> m_selfOrAbove;
    QList<qsizetype> m_path;
};

DatesRoadmapRow entryRow(const Outline &outline, qsizetype index, QString key) {
    const Entry &entry = outline.at(index);
    DatesRoadmapRow row;
    row.kind = DatesRoadmapRow::Kind::Entry;
    row.key = std::move(key);
    row.entryID = entry.id;
    row.title = entry.title;
    if (const qsizetype parent = outline.parentOf(index); parent >= 0)
        row.parentTitle = outline.at(parent).title;
    row.isTask = entry.isTask;
    row.pendingSuggestion = entry.suggestion == QLatin1String("pending");
    return row;
}

DatesRoadmapRow plainRow(DatesRoadmapRow::Kind kind, QString key, QString text) {
    DatesRoadmapRow row;
    row.kind = kind;
    row.key = std::move(key);
    row.text = std::move(text);
    return row;
}

} // namespace

QList<DatesRoadmapRow> rows(const DatesRoadmapInput &input) {
    Outline outline(input.entries, input.collectionID);
    QList<DatesRoadmapRow> result;
    result.reserve(input.forecasts.size() + 16);
    result.append(plainRow(DatesRoadmapRow::Kind::Caption, QStringLiteral("caption"),
                           QStringLiteral("Forecast start dates \u00b7 ") + input.timeZone));

    // Forecasts of the collection's entries, grouped by day: one stable sort of their positions by day
    // keeps each day's forecasts in snapshot order.
    struct Dated {
        const QString *day;
        qsizetype entry;
    };
    QList<Dated> dated;
    dated.reserve(input.forecasts.size());
    for (const Forecast &forecast : input.forecasts) {
        const qsizetype entry = outline.indexOf(forecast.entryId);
        if (entry >= 0)
            dated.append({&forecast.date, entry});
    }
    std::stable_sort(dated.begin(), dated.end(),
                     [](const Dated &a, const Dated &b) { return *a.day < *b.day; });
    const QString *day = nullptr;
    QSet<qsizetype> shownThatDay;
    for (const Dated &item : std::as_const(dated)) {
        const bool newDay = !day || *day != *item.day;
        if (newDay) {
            day = item.day;
            shownThatDay.clear();
            result.append(plainRow(DatesRoadmapRow::Kind::Day, QStringLiteral("day:") + *day, *day));
        }
        // A row stands for an entry once a day.
        if (shownThatDay.contains(item.entry))
            continue;
        shownThatDay.insert(item.entry);
        DatesRoadmapRow row =
            entryRow(outline, item.entry,
                     QStringLiteral("day:") + *day + QLatin1Char('/') + outline.at(item.entry).id);
        row.inDayGroup = true;
        result.append(std::move(row));
    }
    const bool anyDay = !dated.isEmpty();

    bool anyStarted = false;
    QSet<QString> shownRuns;
    for (const TaskRun &run : input.runs) {
        if (run.collectionId != input.collectionID || closedStatus(run.status))
            continue;
        if (!anyStarted) {
            anyStarted = true;
            result.append(plainRow(DatesRoadmapRow::Kind::Heading, QStringLiteral("started"),
                                   QStringLiteral("Already started")));
        }
        const qsizetype entry = outline.indexOf(run.entryId);
        if (entry < 0 || shownRuns.contains(run.id))
            continue;
        shownRuns.insert(run.id);
        DatesRoadmapRow row = entryRow(outline, entry, QStringLiteral("run:") + run.id);
        row.detail = run.connectionLabel();
        result.append(std::move(row));
    }

    outline.markTasksBelow();
    bool anyUnscheduled = false;
    QSet<QString> shownOpen;
    for (qsizetype i = 0; i < outline.size(); ++i) {
        const Entry &entry = outline.at(i);
        if (entry.placement != QLatin1String("roadmap") || entry.isTask || outline.hasTaskContext(i))
            continue;
        if (shownOpen.contains(entry.id))
            continue;
        shownOpen.insert(entry.id);
        if (!anyUnscheduled) {
            anyUnscheduled = true;
            result.append(plainRow(DatesRoadmapRow::Kind::Heading, QStringLiteral("unscheduled"),
                                   QStringLiteral("Not scheduled")));
            result.append(plainRow(DatesRoadmapRow::Kind::Hint, QStringLiteral("unscheduledHint"),
                                   QStringLiteral("Mark a task to schedule its subtree.")));
        }
        result.append(entryRow(outline, i, QStringLiteral("open:") + entry.id));
    }

    if (!anyDay && !anyStarted && !anyUnscheduled) {
        result.append(
            plainRow(DatesRoadmapRow::Kind::Empty, QStringLiteral("empty"),
                     QStringLiteral("Move entries into the Roadmap list, then mark tasks to see their "
                                    "forecast dates.")));
    }
    return result;
}

QList<Entry> collectionEntries(const QList<Entry> &entries, const QString &collectionID) {
    QList<Entry> result;
    for (const Entry &entry : entries) {
        if (entry.collectionId == collectionID && !entry.deletedAt)
            result.append(entry);
    }
    return result;
}

bool hasTaskContext(const Entry &entry, const QList<Entry> &entries) {
    QHash<QString, const Entry *> byID;
    for (const Entry &candidate : entries)
        if (!byID.contains(candidate.id))
            byID.insert(candidate.id, &candidate);
    QSet<QString> seen{entry.id};
    for (std::optional<QString> id = entry.parentId; id && !seen.contains(*id);) {
        seen.insert(*id);
        const Entry *parent = byID.value(*id);
        if (!parent)
            break;
        if (parent->isTask)
            return true;
        id = parent->parentId;
    }
    QList<QString> stack{entry.id};
    QSet<QString> pushed{entry.id};
    while (!stack.isEmpty()) {
        const QString id = stack.takeLast();
        for (const Entry &candidate : entries) {
            if (candidate.parentId != id)
                continue;
            if (candidate.isTask)
                return true;
            if (!pushed.contains(candidate.id)) {
                pushed.insert(candidate.id);
                stack.append(candidate.id);
            }
        }
    }
    return false;
}

std::optional<OutlineChange::Move> dropMove(const QList<Entry> &entries, const QString &collectionID,
                                            const QString &draggedID, const Entry &target) {
    const auto dragged = std::find_if(entries.cbegin(), entries.cend(), [&](const Entry &entry) {
        return entry.id == draggedID && entry.collectionId == collectionID && entry.id != target.id;
    });
    if (dragged == entries.cend())
        return std::nullopt;
    // Up from the target: meeting the dragged entry means the target lies in its branch.
    QSet<QString> seen{target.id};
    for (std::optional<QString> id = target.parentId; id && !seen.contains(*id);) {
        if (*id == dragged->id)
            return std::nullopt;
        seen.insert(*id);
        const auto parent = std::find_if(entries.cbegin(), entries.cend(),
                                         [&](const Entry &entry) { return entry.id == *id; });
        if (parent == entries.cend())
            break;
        id = parent->parentId;
    }
    return OutlineChange::Move{dragged->id, target.parentId, target.id, QStringLiteral("roadmap")};
}

} // namespace kelm::DatesRoadmapPlan
