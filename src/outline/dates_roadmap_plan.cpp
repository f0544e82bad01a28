#include "outline/dates_roadmap_plan.h"

#include "model/text_parts.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace kelm {

// Ids are random (lower-case UUIDs for the entries the application creates), so a few characters from
// either end spread them as well as the whole text would, and the roadmap of a large collection does not
// spend its time hashing.
size_t qHash(const DatesRoadmapIndex::IdKey &key, size_t seed) {
    const QStringView id = key.id;
    const qsizetype n = id.size();
    size_t value = size_t(n);
    for (qsizetype i = 0; i < 4 && i < n; ++i)
        value = value * 131 + id[i].unicode();
    for (qsizetype i = std::max<qsizetype>(4, n - 8); i < n; ++i)
        value = value * 131 + id[i].unicode();
    return ::qHash(value, seed);
}

namespace {

// Whether a task lies above or below each entry of an index under construction.
class TaskContext {
public:
    TaskContext(const QList<const Entry *> &entries, const QList<qsizetype> &parent)
        : m_entries(entries)
        , m_parent(parent) {
        m_taskBelow.fill(false, entries.size());
        m_selfOrAbove.fill(0, entries.size());
        // Marks the ancestors of every task: each of them has a task below it. Up from each task until an
        // ancestor is marked already (its own ancestors were marked with it, and in a cycle that is where
        // the walk comes round), so each entry is walked over once.
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (!entries[i]->isTask)
                continue;
            for (qsizetype up = parent[i]; up >= 0 && !m_taskBelow[up]; up = parent[up])
                m_taskBelow[up] = true;
        }
    }

    bool has(qsizetype i) {
        const qsizetype parent = m_parent[i];
        return m_taskBelow[i] || (parent >= 0 && selfOrAboveIsTask(parent));
    }

private:
    // The entry or an ancestor is a task; remembered along the way, so each entry is climbed once.
    bool selfOrAboveIsTask(qsizetype start) {
        // 0 unknown, 1 no, 2 yes, 3 on the current walk.
        char found = 1;
        m_path.clear();
        for (qsizetype at = start; at >= 0; at = m_parent[at]) {
            const char state = m_selfOrAbove[at];
            if (state == 1 || state == 2) {
                found = state;
                break;
            }
            if (state == 3)
                break; // round a cycle without a task
            if (m_entries[at]->isTask) {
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

    const QList<const Entry *> &m_entries;
    const QList<qsizetype> &m_parent;
    QList<bool> m_taskBelow;
    QList<char> m_selfOrAbove;
    QList<qsizetype> m_path;
};

} // namespace

DatesRoadmapIndex::DatesRoadmapIndex(QList<Entry> entries, QString collectionID)
    : m_all(std::move(entries))
    , m_collectionID(std::move(collectionID)) {
    m_entries.reserve(m_all.size());
    for (const Entry &entry : std::as_const(m_all)) {
        if (entry.collectionId == m_collectionID && !entry.deletedAt)
            m_entries.append(&entry);
    }
    m_index.reserve(m_entries.size());
    // The first entry of each id counts.
    for (qsizetype i = m_entries.size() - 1; i >= 0; --i)
        m_index.insert(IdKey{m_entries[i]->id}, i);
    m_parent.resize(m_entries.size());
    m_parentTitle.resize(m_entries.size());
    m_pendingSuggestion.resize(m_entries.size());
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const std::optional<QString> &id = m_entries[i]->parentId;
        m_parent[i] = id ? indexOf(*id) : -1;
        m_parentTitle[i] = m_parent[i] >= 0 ? &m_entries[m_parent[i]]->title : nullptr;
        m_pendingSuggestion[i] = m_entries[i]->suggestion == QLatin1String("pending");
    }

    TaskContext context(m_entries, m_parent);
    QSet<QStringView> shown;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const Entry &entry = *m_entries[i];
        if (entry.placement != QLatin1String("roadmap") || entry.isTask || context.has(i))
            continue;
        if (shown.contains(entry.id))
            continue;
        shown.insert(entry.id);
        m_unscheduled.append(i);
    }
}

QString DatesRoadmapRowKey::toString() const {
    switch (m_scope) {
    case Scope::Name:
        return m_first;
    case Scope::Day:
        return QStringLiteral("day:") + m_first;
    case Scope::DayEntry:
        return QStringLiteral("day:") + m_first + u'/' + m_second;
    case Scope::Run:
        return QStringLiteral("run:") + m_first;
    case Scope::Open:
        return QStringLiteral("open:") + m_first;
    }
    return m_first;
}

namespace DatesRoadmapPlan {

namespace {

using Outline = DatesRoadmapIndex;
using Key = DatesRoadmapRowKey::Scope;

bool closedStatus(const QString &status) {
    return status == QLatin1String("completed") || status == QLatin1String("cancelled");
}

// Built in place: the rows of every forecast are made on each rebuild.
void appendEntryRow(QList<DatesRoadmapRow> &rows, const Outline &outline, qsizetype index,
                    DatesRoadmapRowKey key, bool inDayGroup = false, QString detail = {}) {
    const Entry &entry = outline.at(index);
    rows.append(DatesRoadmapRow{DatesRoadmapRow::Kind::Entry, std::move(key), QString(), entry.id,
                                entry.title, outline.parentTitle(index), std::move(detail), entry.isTask,
                                outline.pendingSuggestion(index), inDayGroup});
}

// "yyyy-MM-dd" as the number yyyyMMdd, or -1 for any other text.
int dayNumber(const QString &day) {
    if (day.size() != 10 || day[4] != u'-' || day[7] != u'-')
        return -1;
    int number = 0;
    for (const qsizetype i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        const char16_t c = day[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        number = number * 10 + (c - u'0');
    }
    return number;
}

DatesRoadmapRow plainRow(DatesRoadmapRow::Kind kind, DatesRoadmapRowKey key, QString text) {
    DatesRoadmapRow row;
    row.kind = kind;
    row.key = std::move(key);
    row.text = std::move(text);
    return row;
}

} // namespace

QList<DatesRoadmapRow> rows(const DatesRoadmapInput &input) {
    return rows(input, DatesRoadmapIndex(input.entries, input.collectionID));
}

QList<DatesRoadmapRow> rows(const DatesRoadmapInput &input, const DatesRoadmapIndex &outline) {
    QList<DatesRoadmapRow> result;
    result.reserve(input.forecasts.size() * 2 + input.runs.size() + outline.unscheduled().size() + 8);
    result.append(plainRow(DatesRoadmapRow::Kind::Caption, QStringLiteral("caption"),
                           joinedParts({QStringLiteral("Forecast start dates"), input.timeZone})));

    // Forecasts of the collection's entries, grouped by day: one stable sort of their positions by day
    // keeps each day's forecasts in snapshot order. Days in the core's "yyyy-MM-dd" sort as numbers,
    // in the same order as their text; any other text sorts all of them as text.
    struct Dated {
        const QString *day;
        qsizetype entry;
        int number;
    };
    QList<Dated> dated;
    dated.reserve(input.forecasts.size());
    bool numbered = true;
    for (const Forecast &forecast : input.forecasts) {
        const qsizetype entry = outline.indexOf(forecast.entryId);
        if (entry < 0)
            continue;
        const int number = dayNumber(forecast.date);
        numbered = numbered && number >= 0;
        dated.append({&forecast.date, entry, number});
    }
    if (numbered)
        std::stable_sort(dated.begin(), dated.end(),
                         [](const Dated &a, const Dated &b) { return a.number < b.number; });
    else
        std::stable_sort(dated.begin(), dated.end(),
                         [](const Dated &a, const Dated &b) { return *a.day < *b.day; });
    // A row stands for an entry once a day. Days hold a few entries each: a look back over the day's
    // forecasts finds a repeat, and a day with many keeps a set.
    constexpr qsizetype lookBack = 16;
    QSet<qsizetype> shownThatDay;
    for (qsizetype first = 0, end = 0; first < dated.size(); first = end) {
        const Dated &day = dated[first];
        for (end = first + 1; end < dated.size(); ++end) {
            if (numbered ? dated[end].number != day.number : *dated[end].day != *day.day)
                break;
        }
        result.append(plainRow(DatesRoadmapRow::Kind::Day, {Key::Day, *day.day}, *day.day));
        const bool many = end - first > lookBack;
        shownThatDay.clear();
        for (qsizetype i = first; i < end; ++i) {
            const qsizetype entry = dated[i].entry;
            if (many) {
                if (shownThatDay.contains(entry))
                    continue;
                shownThatDay.insert(entry);
            } else if (std::any_of(dated.cbegin() + first, dated.cbegin() + i,
                                   [&](const Dated &earlier) { return earlier.entry == entry; })) {
                continue;
            }
            appendEntryRow(result, outline, entry, {Key::DayEntry, *day.day, outline.at(entry).id}, true);
        }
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
        appendEntryRow(result, outline, entry, {Key::Run, run.id}, false, run.connectionLabel());
    }

    const bool anyUnscheduled = !outline.unscheduled().isEmpty();
    if (anyUnscheduled) {
        result.append(plainRow(DatesRoadmapRow::Kind::Heading, QStringLiteral("unscheduled"),
                               QStringLiteral("Not scheduled")));
        result.append(plainRow(DatesRoadmapRow::Kind::Hint, QStringLiteral("unscheduledHint"),
                               QStringLiteral("Mark a task to schedule its subtree.")));
    }
    for (const qsizetype i : outline.unscheduled())
        appendEntryRow(result, outline, i, {Key::Open, outline.at(i).id});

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

} // namespace DatesRoadmapPlan

} // namespace kelm
