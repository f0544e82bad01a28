#include "state/outline_queue.h"

#include "state/record_equality.h"
#include "state/snapshot_store.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>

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
    for (; tail < common - head; ++tail) {
        const Entry &a = before.at(before.size() - 1 - tail);
        const Entry &b = after.at(after.size() - 1 - tail);
        if (a.collectionId != b.collectionId)
            break;
        compare(a, b);
    }
    if (head + tail < before.size() || head + tail < after.size()) {
        QHash<QString, std::pair<QList<const Entry *>, QList<const Entry *>>> byCollection;
        for (qsizetype i = head; i < before.size() - tail; ++i)
            byCollection[before.at(i).collectionId].first.append(&before.at(i));
        for (qsizetype i = head; i < after.size() - tail; ++i)
            byCollection[after.at(i).collectionId].second.append(&after.at(i));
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
