/*
 * Keeps pending changes in a list and works out lazily what the store's entries will look like
 * once they are applied. Edits only touch the list and move a version; the next read compares that
 * version and the store's with the pair last projected, and then reuses the projection, patches it
 * or rebuilds it. Each refresh adds a generation and a step telling which indices it touched, and
 * while reporting is on it also collects the ids of changed collections. The readers here refresh
 * first, so what they return matches the current queue and store.
 */
#include "state/outline_queue.h"

#include "state/record_equality.h"
#include "state/snapshot_store.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>

namespace kelm {

// Capturing at once makes the outline at construction the baseline, so the first report holds only
// later changes.
OutlineQueue::OutlineQueue(const SnapshotStore &store)
    : m_store(store) {
    captureReported();
}

void OutlineQueue::append(OutlineChange change) {
    m_changes.append(std::move(change));
    // m_appendedSince stays put here, which is what lets projected() extend the old projection
    // instead of rebuilding it.
    ++m_version;
}

void OutlineQueue::removeHead(const QUuid &id) {
    // An empty queue or another head leaves the version alone, so the current projection stays
    // valid.
    if (m_changes.isEmpty() || m_changes.first().id != id)
        return;
    m_changes.removeFirst();
    m_appendedSince = ++m_version;
}

void OutlineQueue::removeWrittenRename(const QUuid &id, const Entry &stored, const Entry &written) {
    // The version moves only if removeHead() found the id, so comparing it tells whether the
    // rename was really removed. Call this before the store takes the written entry: projected()
    // expects the entries' version noted here to be exactly one behind.
    const quint64 before = m_version;
    removeHead(id);
    if (m_version != before)
        m_writtenRename = WrittenRename{m_store.entriesVersion(), before, stored, written};
}

void OutlineQueue::clear() {
    replace({});
}

void OutlineQueue::replace(QList<OutlineChange> changes) {
    m_changes = std::move(changes);
    // Even an equal or empty list moves both numbers, so the next read can't extend the old
    // projection.
    m_appendedSince = ++m_version;
}

const QList<Entry> &OutlineQueue::projected() const {
    const quint64 entries = m_store.entriesVersion();
    if (m_projectedValid && m_projectedEntries == entries && m_projectedQueue == m_version)
        return m_projection.entries();
    QSet<QString> *changed = m_reporting ? &m_changedSinceReport : nullptr;
    // Appended changes: each append moved the version by one.
    const quint64 appended = m_version - m_projectedQueue;
    // The note is taken out whether or not it fits, so it gets one try at the first refresh after
    // the removal.
    const std::optional<WrittenRename> written = std::exchange(m_writtenRename, std::nullopt);
    // Fits only if exactly one removal and one store update came since the projection. Projected
    // at entries 5 and queue 9, it needs 6 and 10; a further append makes the queue 11 and leads
    // to a rebuild.
    const bool tookWritten = written && m_projectedValid && m_projectedEntries == written->entries &&
                             entries == written->entries + 1 && m_projectedQueue == written->queue &&
                             m_version == written->queue + 1 &&
                             m_projection.takeWritten(m_changes, written->stored, written->written, changed);
    // Extending needs unchanged entries and nothing but appends since. With 3 changes projected at
    // version 7 and two appended, version 9 gives appended = 2 and size 5, so it starts at index
    // 3.
    const bool extended =
        tookWritten || (m_projectedValid && m_projectedEntries == entries &&
                        m_projectedQueue >= m_appendedSince && appended <= quint64(m_changes.size()) &&
                        m_projection.extend(m_changes, m_changes.size() - qsizetype(appended), changed));
    if (!extended) {
        // Kept while compared with the new one only.
        QList<Entry> before = changed && m_projectedValid ? m_projection.entries() : QList<Entry>();
        m_projection.reset(m_changes, m_store.snapshot().entries);
        if (changed && m_projectedValid) {
            for (const QString &collection : changedCollections(before, m_projection.entries()))
                changed->insert(collection);
        }
    }
    m_projectedValid = true;
    m_projectedEntries = entries;
    m_projectedQueue = m_version;
    ++m_projections;
    // A person's typing renames a row at a time: a few steps are all a late reader needs.
    constexpr qsizetype stepsKept = 8;
    if (m_steps.size() == stepsKept)
        m_steps.removeFirst();
    // Generation and steps grow together, so the last step always describes m_generation;
    // changedSince() counts back from there.
    ++m_generation;
    if (extended)
        m_steps.append(Step{m_projection.touched(), m_projection.touchedInPlace()});
    else
        m_steps.append(Step{std::nullopt, false});
    return m_projection.entries();
}

std::optional<QString> OutlineQueue::nextSibling(const Entry &after) const {
    (void)projected();
    return m_projection.nextSibling(after);
}

std::optional<QList<qsizetype>> OutlineQueue::changedInPlaceSince(quint64 generation) const {
    return changedSince(generation, true);
}

std::optional<QList<qsizetype>> OutlineQueue::changedSince(quint64 generation) const {
    return changedSince(generation, false);
}

std::optional<QList<qsizetype>> OutlineQueue::changedSince(quint64 generation, bool inPlaceOnly) const {
    (void)projected();
    // A generation from the future or older than the kept steps can't be answered. The current
    // generation passes and gives an empty list, which means no change, unlike none.
    if (generation > m_generation || m_generation - generation > quint64(m_steps.size()))
        return std::nullopt;
    QList<qsizetype> changed;
    // At generation 12, asking since 10 reads the last two steps.
    for (qsizetype i = m_steps.size() - qsizetype(m_generation - generation); i < m_steps.size(); ++i) {
        if (!m_steps[i].changed || (inPlaceOnly && !m_steps[i].inPlace))
            return std::nullopt;
        // An index touched in several steps appears once for each, so the result may hold
        // duplicates and is not sorted.
        changed += *m_steps[i].changed;
    }
    return changed;
}

QStringList OutlineQueue::takeChangedCollections() {
    if (!m_reporting) {
        captureReported();
        return {};
    }
    (void)projected();
    QStringList result(m_changedSinceReport.cbegin(), m_changedSinceReport.cend());
    m_changedSinceReport.clear();
    std::sort(result.begin(), result.end());
    return result;
}

// The refresh must come before the clearing: while reporting, it may add collections changed
// before this capture, and these must not reach the next report.
void OutlineQueue::captureReported() {
    (void)projected();
    m_changedSinceReport.clear();
    m_reporting = true;
}

// With reporting off, projected() passes no set to fill and skips the comparison after a rebuild.
void OutlineQueue::dropReported() {
    m_changedSinceReport.clear();
    m_reporting = false;
}

QStringList changedCollections(const QList<Entry> &before, const QList<Entry> &after) {
    if (before.isSharedWith(after))
        return {};
    QSet<QString> changed;
    // Most changes leave every entry where it was, or add or remove a few in one place (an insert comes
    // last): compare in place from both ends while each position keeps its collection, and group by
    // collection only what lies between. Both ends hold as many entries of each collection on either side,
    // so a collection changed when it differs at an end or between them.
    // Entries of a collection already found changed are not compared again; the last one found is
    // checked first, as entries of one collection mostly follow each other.
    std::optional<QString> lastChanged;
    const auto compare = [&](const Entry &a, const Entry &b) {
        if (lastChanged && a.collectionId == *lastChanged)
            return;
        if (!sameEntry(a, b)) {
            changed.insert(a.collectionId);
            lastChanged = a.collectionId;
        }
    };
    const qsizetype common = std::min(before.size(), after.size());
    qsizetype head = 0;
    for (; head < common; ++head) {
        const Entry &a = before.at(head);
        const Entry &b = after.at(head);
        if (a.collectionId != b.collectionId)
            break;
        compare(a, b);
    }
    qsizetype tail = 0;
    // Stopping at common - head keeps the two ends from overlapping in the shorter list. For
    // collections A A B against A A A B, head is 2 and tail is 1, leaving just the third A of the
    // new list between them.
    for (; tail < common - head; ++tail) {
        const Entry &a = before.at(before.size() - 1 - tail);
        const Entry &b = after.at(after.size() - 1 - tail);
        if (a.collectionId != b.collectionId)
            break;
        compare(a, b);
    }
    if (head + tail < before.size() || head + tail < after.size()) {
        // Holds pointers into both lists, which stay unmodified throughout. Grouping ignores how
        // collections interleave: A B turned into B A reports nothing if the entries are equal,
        // while a new order within one collection counts as a change.
        QHash<QString, std::pair<QList<const Entry *>, QList<const Entry *>>> byCollection;
        for (qsizetype i = head; i < before.size() - tail; ++i)
            byCollection[before.at(i).collectionId].first.append(&before.at(i));
        for (qsizetype i = head; i < after.size() - tail; ++i)
            byCollection[after.at(i).collectionId].second.append(&after.at(i));
        for (auto it = byCollection.cbegin(); it != byCollection.cend(); ++it) {
            const auto &[was, is] = it.value();
            // The sizes must be compared first, as std::equal reads as many items from the second
            // list as the first one has.
            const bool same = was.size() == is.size() &&
                              std::equal(was.cbegin(), was.cend(), is.cbegin(),
                                         [](const Entry *a, const Entry *b) { return sameEntry(*a, *b); });
            if (!same)
                changed.insert(it.key());
        }
    }
    QStringList result(changed.cbegin(), changed.cend());
    // Set order is unspecified; sorting gives callers a stable result.
    std::sort(result.begin(), result.end());
    return result;
}

} // namespace kelm
