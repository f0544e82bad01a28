// The queue of pending outline changes and the outline they project over the store's entries. The
// projection is computed once for each pair of inputs (the entries' version and the queue's) and kept
// until one of them moves, so the outline's many readers share one; changes appended to the queue since
// are applied to it in place.
#pragma once

#include "outline/outline_change.h"

#include <QList>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include <optional>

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
    // The same for a rename the core wrote, whose entry the store takes as `written` in place of `stored`
    // next: the projection is then brought up to date in that entry alone.
    void removeWrittenRename(const QUuid &id, const Entry &stored, const Entry &written);
    void clear();
    void replace(QList<OutlineChange> changes);

    // The store's entries as they will be once every queued change is written. Valid until the entries
    // or the queue change.
    const QList<Entry> &projected() const;
    // The projection's next sibling of `after` (see OutlineProjection::nextSibling).
    std::optional<QString> nextSibling(const Entry &after) const;
    // How many times the projection was computed.
    int projections() const { return m_projections; }
    // Moves with every new projection; read after projected().
    quint64 generation() const { return m_generation; }
    // The indices of the projection's entries that changed since the projection of `generation`, when
    // every change since left each entry where it stood (a rename, a written rename) and is still known;
    // none otherwise.
    std::optional<QList<qsizetype>> changedInPlaceSince(quint64 generation) const;
    // The same when changes since may also have appended entries or moved some (an insert, a move): the
    // indices of the entries changed, each still where it stood, besides those appended.
    std::optional<QList<qsizetype>> changedSince(quint64 generation) const;

    // The collections, sorted, whose projected entries changed since the last report or capture, which
    // this becomes. Costs nothing when neither input moved since; with nothing to compare with it only
    // captures.
    QStringList takeChangedCollections();
    // Takes the projection as it is now as the one later changes are told against.
    void captureReported();
    // Forgets that projection while nobody asks which collections changed.
    void dropReported();
    bool reporting() const { return m_reporting; }

private:
    const SnapshotStore &m_store;
    QList<OutlineChange> m_changes;
    quint64 m_version = 0;

    quint64 m_appendedSince = 0; // the queue's version after which it only grew at its end
    // A written rename, from the versions it was announced at until the projection takes it.
    struct WrittenRename {
        quint64 entries = 0;
        quint64 queue = 0;
        Entry stored;
        Entry written;
    };
    mutable std::optional<WrittenRename> m_writtenRename;

    mutable OutlineProjection m_projection;
    mutable bool m_projectedValid = false;
    mutable quint64 m_projectedEntries = 0; // the versions the projection was computed for
    mutable quint64 m_projectedQueue = 0;
    mutable int m_projections = 0;
    mutable quint64 m_generation = 0;
    // The last few projections, the newest last (the one of m_generation), each with what it changed in
    // place of the one before.
    struct Step {
        std::optional<QList<qsizetype>> changed; // none: a projection anew
        bool inPlace = false;
    };
    std::optional<QList<qsizetype>> changedSince(quint64 generation, bool inPlaceOnly) const;
    mutable QList<Step> m_steps;

    // While reporting, the collections each new projection changed since the last report.
    bool m_reporting = false;
    mutable QSet<QString> m_changedSinceReport;
};

// The collections, sorted, whose entries (in list order) differ between the two lists.
QStringList changedCollections(const QList<Entry> &before, const QList<Entry> &after);

} // namespace kelm
