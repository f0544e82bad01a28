/*
 * Walks the outline below one milestone and tallies its tasks by the state of their runs. The
 * constructor first indexes entries by parent and runs by entry, then visits the tree from the
 * milestone down, raising one counter per task or uncovered leaf. summary() turns those counters
 * into text, while the static functions only filter or sort entry lists and use no counters.
 */
#include "model/milestone_progress.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace kelm {

namespace {

bool live(const Entry &entry) {
    return !entry.deletedAt && entry.suggestion == QLatin1String("accepted");
}

} // namespace

MilestoneProgress::MilestoneProgress(const Entry &milestone, const QList<Entry> &entries,
                                     const QList<TaskRun> &runs) {
    // This index and the next hold pointers into the caller's lists, which must stay unchanged
    // until the constructor returns.
    QHash<QString, QList<const Entry *>> children; // by parent id; the top level under ""
    for (const Entry &entry : entries) {
        if (live(entry))
            children[entry.parentId.value_or(QString())].append(&entry);
    }
    QHash<QString, const TaskRun *> firstRun;
    for (const TaskRun &run : runs) {
        // QHash::insert replaces an existing value, so this check is what keeps the run that comes
        // first in the list.
        if (!firstRun.contains(run.entryId))
            firstRun.insert(run.entryId, &run);
    }

    // Depth first in list order, like a recursive visit, but with its own stack so that a deep outline
    // cannot exhaust the call stack, and with the ids seen so far so that a cycle ends.
    QList<const Entry *> stack{&milestone};
    QSet<QString> visited;
    while (!stack.isEmpty()) {
        const Entry *entry = stack.takeLast();
        if (visited.contains(entry->id))
            continue;
        visited.insert(entry->id);
        if (entry->isTask) {
            // The lookup gives a null pointer for a task without a run, which then falls through
            // to the placement test.
            if (const TaskRun *run = firstRun.value(entry->id)) {
                if (run->status == QLatin1String("completed"))
                    ++completed;
                else if (run->status == QLatin1String("cancelled"))
                    ++cancelled;
                else
                    ++started;
            } else if (entry->placement == QLatin1String("roadmap")) {
                ++scheduled;
            } else {
                ++backlog;
            }
            continue;
        }
        const auto below = children.constFind(entry->id);
        // Only live children are indexed, so an entry whose children are all deleted or not
        // accepted counts as a leaf. A milestone with nothing below it counts itself.
        if (below == children.cend() || below->isEmpty()) {
            ++uncoveredLeaves;
            continue;
        }
        // takeLast() pops from the end, so children go on in reverse: A and B are pushed as B, A,
        // and A is visited first.
        for (auto it = below->crbegin(); it != below->crend(); ++it)
            stack.append(*it);
    }
}

// Cancelled tasks stay in the total: 3 completed and 1 cancelled read "3/4 tasks complete".
QString MilestoneProgress::summary() const {
    return QStringLiteral("%1/%2 tasks complete \u00b7 %3 started \u00b7 %4 scheduled \u00b7 %5 in backlog "
                          "\u00b7 %6 cancelled")
        .arg(completed)
        .arg(taskTotal())
        .arg(started)
        .arg(scheduled)
        .arg(backlog)
        .arg(cancelled);
}

QList<Entry> MilestoneProgress::plannable(const QList<Entry> &entries, const QString &collectionID) {
    QList<Entry> result;
    for (const Entry &entry : entries) {
        if (entry.collectionId == collectionID && live(entry))
            result.append(entry);
    }
    return result;
}

QList<Entry> MilestoneProgress::milestones(const QList<Entry> &entries) {
    QList<Entry> result;
    for (const Entry &entry : entries) {
        if (entry.isMilestone())
            result.append(entry);
    }
    // Days are compared as text, which matches date order for "yyyy-MM-dd"; "2024-03-05" sorts
    // before the "9999" given to milestones without a day.
    const auto key = [](const Entry &entry) { return entry.targetDate.value_or(QStringLiteral("9999")); };
    std::stable_sort(result.begin(), result.end(), [&](const Entry &a, const Entry &b) {
        const QString left = key(a);
        const QString right = key(b);
        if (left != right)
            return left < right;
        return a.position < b.position;
    });
    return result;
}

} // namespace kelm
