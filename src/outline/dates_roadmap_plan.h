// The rows of a collection's dates roadmap, worked out from a snapshot: one heading per forecast day with
// the entries forecast to start then, the tasks already under way, and the Roadmap entries that no task
// covers yet. Also the move that a drop onto one of those rows asks for.
#pragma once

#include "model/project.h"
#include "model/task_run.h"
#include "model/work_summary.h"
#include "outline/outline_change.h"

#include <QList>
#include <QString>

#include <optional>

namespace kelm {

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
    QString key;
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

namespace DatesRoadmapPlan {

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
