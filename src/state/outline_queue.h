// The queue of pending outline changes and the outline they project over the store's entries. The
// projection is computed once for each pair of inputs (the entries' version and the queue's) and kept
// until one of them moves, so the outline's many readers share one.
#pragma once

#include "outline/outline_change.h"

#include <QList>
#include <QStringList>
#include <QUuid>

namespace kelm {

class SnapshotStore;

class OutlineQueue {
public:
    explicit OutlineQueue(const SnapshotStore &store);

    const QList<OutlineChange> &changes() const { return m_changes; }
    bool isEmpty() const { return m_changes.isEmpty(); }
    // Moves on every change of the queue.
    quint64 version() const { return m_version; }

    void append(OutlineChange change);
    // Removes the head when it is the change `id`.
    void removeHead(const QUuid &id);
    void clear();
    void replace(QList<OutlineChange> changes);

    // The store's entries as they will be once every queued change is written. Valid until the entries
    // or the queue change.
    const QList<Entry> &projected() const;
    // How many times the projection was computed.
    int projections() const { return m_projections; }

    // The collections, sorted, whose projected entries differ from those of the last report or capture,
    // which this becomes. Costs nothing when neither input moved since; with nothing to compare with it
    // only captures.
    QStringList takeChangedCollections();
    // Takes the projection as it is now as the one later changes are told against.
    void captureReported();
    // Forgets that projection while nobody asks which collections changed.
    void dropReported();
    bool reporting() const { return m_reportedValid; }

private:
    const SnapshotStore &m_store;
    QList<OutlineChange> m_changes;
    quint64 m_version = 0;

    mutable QList<Entry> m_projected;
    mutable bool m_projectedValid = false;
    mutable quint64 m_projectedEntries = 0; // the versions the projection was computed for
    mutable quint64 m_projectedQueue = 0;
    mutable int m_projections = 0;

    QList<Entry> m_reported; // the projection the last takeChangedCollections() reported against
    bool m_reportedValid = false;
    quint64 m_reportedEntries = 0;
    quint64 m_reportedQueue = 0;
};

// The collections, sorted, whose entries (in list order) differ between the two lists.
QStringList changedCollections(const QList<Entry> &before, const QList<Entry> &after);

} // namespace kelm
