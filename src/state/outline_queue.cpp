#include "state/outline_queue.h"

#include "state/record_equality.h"
#include "state/snapshot_store.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace kelm {

OutlineQueue::OutlineQueue(const SnapshotStore &store)
    : m_store(store) {
    captureReported();
}

void OutlineQueue::append(OutlineChange change) {
    m_changes.append(std::move(change));
    ++m_version;
}

void OutlineQueue::removeHead(const QUuid &id) {
    if (m_changes.isEmpty() || m_changes.first().id != id)
        return;
    m_changes.removeFirst();
    ++m_version;
}

void OutlineQueue::clear() {
    replace({});
}

void OutlineQueue::replace(QList<OutlineChange> changes) {
    m_changes = std::move(changes);
    ++m_version;
}

const QList<Entry> &OutlineQueue::projected() const {
    const quint64 entries = m_store.entriesVersion();
    if (m_projectedValid && m_projectedEntries == entries && m_projectedQueue == m_version)
        return m_projected;
    m_projected = {}; // the old projection goes first: one of them in memory at a time
    m_projected = OutlineChange::project(m_changes, m_store.snapshot().entries);
    m_projectedValid = true;
    m_projectedEntries = entries;
    m_projectedQueue = m_version;
    ++m_projections;
    return m_projected;
}

QStringList OutlineQueue::takeChangedCollections() {
    if (!m_reportedValid) {
        captureReported();
        return {};
    }
    if (m_reportedEntries == m_store.entriesVersion() && m_reportedQueue == m_version)
        return {};
    const QList<Entry> before = std::exchange(m_reported, {});
    captureReported();
    return changedCollections(before, m_reported);
}

void OutlineQueue::captureReported() {
    m_reported = projected();
    m_reportedValid = true;
    m_reportedEntries = m_store.entriesVersion();
    m_reportedQueue = m_version;
}

void OutlineQueue::dropReported() {
    m_reported = {};
    m_reportedValid = false;
}

QStringList changedCollections(const QList<Entry> &before, const QList<Entry> &after) {
    if (before.isSharedWith(after))
        return {};
    QSet<QString> changed;
    // Most changes leave every entry where it was: compare in place while each position keeps its
    // collection, and sort by collection only when one does not.
    bool inPlace = before.size() == after.size();
    for (qsizetype i = 0; inPlace && i < before.size(); ++i) {
        const Entry &a = before.at(i);
        const Entry &b = after.at(i);
        if (a.collectionId != b.collectionId)
            inPlace = false;
        else if (!sameEntry(a, b))
            changed.insert(a.collectionId);
    }
    if (!inPlace) {
        changed.clear();
        QHash<QString, std::pair<QList<const Entry *>, QList<const Entry *>>> byCollection;
        for (const Entry &entry : before)
            byCollection[entry.collectionId].first.append(&entry);
        for (const Entry &entry : after)
            byCollection[entry.collectionId].second.append(&entry);
        for (auto it = byCollection.cbegin(); it != byCollection.cend(); ++it) {
            const auto &[was, is] = it.value();
            const bool same = was.size() == is.size() &&
                              std::equal(was.cbegin(), was.cend(), is.cbegin(),
                                         [](const Entry *a, const Entry *b) { return sameEntry(*a, *b); });
            if (!same)
                changed.insert(it.key());
        }
    }
    QStringList result(changed.cbegin(), changed.cend());
    std::sort(result.begin(), result.end());
    return result;
}

} // namespace kelm
