// The rows of a collection's dates roadmap, worked out from a snapshot: one heading per forecast day with
// the entries forecast to start then, the tasks already under way, and the Roadmap entries that no task
// covers yet. Also the move that a drop onto one of those rows asks for.
#pragma once

#include "model/project.h"
#include "model/task_run.h"
#include "model/work_summary.h"
#include "outline/outline_change.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace kelm {

// A row's identity, made without building any text: a row's fixed name, or where the row stands (a day, a
// run, the unscheduled list) with the ids it stands for, shared with the strings they come from. Keys
// compare by their parts, so the same day and entry give equal keys across snapshots.
class DatesRoadmapRowKey {
public:
    enum class Scope : quint8 {
        Name,     // the whole key is `first`
        Day,      // a day's heading: the day
        DayEntry, // an entry under a day: the day, the entry's id
        Run,      // an entry under "Already started": the run's id
        Open,     // an entry under "Not scheduled": the entry's id
    };

    DatesRoadmapRowKey() = default;
    DatesRoadmapRowKey(QString name)
        : m_first(std::move(name)) {}
    DatesRoadmapRowKey(Scope scope, QString first, QString second = {})
        : m_scope(scope)
        , m_first(std::move(first))
        , m_second(std::move(second)) {}

    // The key as text, e.g. "day:2025-06-09/<entry id>"; distinct keys give distinct texts.
    QString toString() const;
    operator QString() const { return toString(); }

    bool operator==(const DatesRoadmapRowKey &) const = default;

private:
    Scope m_scope = Scope::Name;
    QString m_first;
    QString m_second;
};

struct DatesRoadmapRow {
    enum class Kind {
        Caption, // "Forecast start dates · <time zone>"
        Day,     // a forecast day's heading; `text` is the day, "yyyy-MM-dd", labelled when shown
        Heading, // "Already started", "Not scheduled"
        Hint,    // the line under "Not scheduled"
        Entry,   // an entry's row
        Empty,   // the whole roadmap has nothing to show
    };

    Kind kind = Kind::Entry;
    // Stays the same for the same row across snapshots, so that a new snapshot changes only what moved.
    DatesRoadmapRowKey key;
    QString text;

    // Entry rows only.
    QString entryID;
    QString title;
    QString parentTitle; // empty when the parent is not one of the collection's live entries
    QString detail;      // the run's state under an entry that is already started
    bool isTask = false;
    bool pendingSuggestion = false;
    bool inDayGroup = false; // an entry row under a forecast day: drawn closer to its neighbours

    bool operator==(const DatesRoadmapRow &) const = default;
};

struct DatesRoadmapInput {
    const QList<Entry> &entries; // the snapshot's, every collection, trashed ones included
    const QList<Forecast> &forecasts;
    const QList<TaskRun> &runs;
    QString collectionID;
    QString timeZone; // the project's; empty without a project
};

// What the roadmap reads from all of a collection's entries: their ids, parents and the Roadmap entries no
// task covers. Working it out walks every entry, so a screen builds it away from the main thread when a
// snapshot arrives; once built it is read-only and may be read from any thread.
class DatesRoadmapIndex {
public:
    // `entries` are the snapshot's, every collection, trashed ones included. The index keeps them.
    DatesRoadmapIndex(QList<Entry> entries, QString collectionID);
    DatesRoadmapIndex(const DatesRoadmapIndex &) = delete;
    DatesRoadmapIndex &operator=(const DatesRoadmapIndex &) = delete;

    const QList<Entry> &allEntries() const { return m_all; }
    const QString &collectionID() const { return m_collectionID; }
    // The collection's live entries in list order.
    qsizetype size() const { return m_entries.size(); }
    const Entry &at(qsizetype i) const { return *m_entries[i]; }
    // The first live entry of the collection with the id, or -1.
    qsizetype indexOf(QStringView id) const { return m_index.value(IdKey{id}, -1); }
    // -1 when the parent is not one of the collection's live entries.
    qsizetype parentOf(qsizetype i) const { return m_parent[i]; }
    // Empty when the parent is not one of the collection's live entries.
    const QString &parentTitle(qsizetype i) const { return m_parentTitle[i] ? *m_parentTitle[i] : m_none; }
    bool pendingSuggestion(qsizetype i) const { return m_pendingSuggestion[i]; }
    // The Roadmap entries that are not tasks and have no task above or below them, each id once.
    const QList<qsizetype> &unscheduled() const { return m_unscheduled; }

    // An id as a hash key, borrowed from the entry that holds it.
    struct IdKey {
        QStringView id;
        bool operator==(const IdKey &other) const { return id == other.id; }
    };

private:
    QList<Entry> m_all; // never detached: the views below point into it
    QString m_collectionID;
    QList<const Entry *> m_entries;
    QHash<IdKey, qsizetype> m_index;
    QList<qsizetype> m_parent;
    // What the rows read of each entry beyond the entry itself, side by side for the main thread.
    QList<const QString *> m_parentTitle;
    QList<bool> m_pendingSuggestion;
    QString m_none;
    QList<qsizetype> m_unscheduled;
};

size_t qHash(const DatesRoadmapIndex::IdKey &key, size_t seed = 0);

namespace DatesRoadmapPlan {

// The rows for `input`, from an index built of the same entries and collection. Reads only the forecasts,
// the runs and the entries the rows show: cheap enough for the main thread.
QList<DatesRoadmapRow> rows(const DatesRoadmapInput &input, const DatesRoadmapIndex &index);
// The same, with the index built on the spot.
QList<DatesRoadmapRow> rows(const DatesRoadmapInput &input);

// The collection's live entries in list order: what the roadmap reads.
QList<Entry> collectionEntries(const QList<Entry> &entries, const QString &collectionID);

// True when a task lies above or below the entry among `entries` (the collection's live entries). Both
// walks end at an id they have met before, so a parent cycle cannot keep them going.
bool hasTaskContext(const Entry &entry, const QList<Entry> &entries);

// The outline move a drop of `draggedID` onto the row of `target` asks for: the dragged entry into the
// Roadmap, under the target's parent, just before the target. None when the dragged id names no entry of
// the collection, is the target itself, or holds the target somewhere in its own branch (the move would
// put the entry under itself).
std::optional<OutlineChange::Move> dropMove(const QList<Entry> &entries, const QString &collectionID,
                                            const QString &draggedID, const Entry &target);

} // namespace DatesRoadmapPlan

} // namespace kelm
