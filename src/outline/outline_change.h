// Pending outline edits, the pure projection of a queue of them over a snapshot's entries, and the
// small records the outline editor keeps beside the queue.
#pragma once

#include "model/project.h"
#include "outline/keyed_entries.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>
#include <variant>

namespace kelm {

// One queued outline edit. Changes are written to the core in queue order; until then the
// projection shows them on top of the last snapshot.
struct OutlineChange {
    // A new, complete entry, to stand before the sibling `beforeID`, or last.
    struct Insert {
        Entry entry;
        std::optional<QString> beforeID;
    };
    // `from` is the title the owner started from; the core checks it as the expected title.
    struct Rename {
        QString id;
        QString from;
        QString to;
    };
    // The entry goes under `parentID` (absent: top level), before `beforeID` (absent: last).
    struct Move {
        QString id;
        std::optional<QString> parentID;
        std::optional<QString> beforeID;
        QString placement;
    };
    // The same move for several entries; they end up in the order of `ids`.
    struct MoveSelection {
        QStringList ids;
        std::optional<QString> parentID;
        std::optional<QString> beforeID;
        QString placement;
    };
    // The entry and its whole branch go to the trash.
    struct Trash {
        QString id;
    };
    using Action = std::variant<Insert, Rename, Move, MoveSelection, Trash>;

    QUuid id;
    Action action;

    // A change with a fresh random id.
    static OutlineChange make(Action action);

    // True when the change names the entry (the inserted, renamed, moved, selected or trashed one).
    bool concerns(const QString &entryID) const;

    // The entries with `changes` applied oldest first. With no changes the entries come back as given.
    static QList<Entry> project(const QList<OutlineChange> &changes, const QList<Entry> &entries);

    // What projecting over `entries` first works out, made ahead on any thread and handed to the thread
    // that projects, so that the first edit after a large snapshot does not wait for it: the index, and a
    // copy of the entries for that edit to change.
    struct Prepared;
    static std::shared_ptr<Prepared> prepare(const QList<Entry> &entries);
    // Takes it in on this thread; when projections here already start from those entries, only the copy.
    static void adopt(std::shared_ptr<Prepared> prepared);
    // How many times projecting on this thread had to work it out itself.
    static int preparedHere();
    // How many times a projection on this thread copied the whole list to change it in place.
    static int copiedHere();
    // Puts `entry` in place of the entry at `index`, whose id and parent it keeps, without copying the
    // list only because projections on this thread keep it too.
    static void replaceInPlace(QList<Entry> &entries, qsizetype index, Entry entry);

    // Puts the entry `id` before its live sibling `beforeID` (last when that is not a live sibling)
    // and renumbers its sibling group 0, 1, 2 and on. Placement does not split a group.
    static void place(const QString &id, const std::optional<QString> &beforeID, QList<Entry> &entries);

    // The entry and everything below it by parentId, trashed entries included; always holds `id`.
    static QSet<QString> branchIDs(const QString &id, const QList<Entry> &entries);

    // The selected ids without a selected ancestor, in outline order (pre-order over live entries,
    // siblings by position then id). Ids the walk from the top level never meets are dropped.
    static QStringList selectionRoots(const QSet<QString> &selected, const QList<Entry> &entries);
};

// A projection kept so that changes queued after it apply to it in place, instead of projecting the
// whole queue over a fresh copy of the entries again.
class OutlineProjection {
public:
    const QList<Entry> &entries() const { return m_entries; }

    // The entries with `changes` applied oldest first, as OutlineChange::project gives them.
    void reset(const QList<OutlineChange> &changes, const QList<Entry> &entries);
    // Applies `changes` from `from` on to the entries as they stand, adding the collections whose entries
    // it changed to `changedCollections` when given. False, with nothing changed, when only a reset can
    // apply them (an insert of an id the outline holds, or entries a reset has not indexed).
    bool extend(const QList<OutlineChange> &changes, qsizetype from, QSet<QString> *changedCollections);
    // After the head of the queue, a rename, was written and the entries it was projected over took
    // `written` in place of `stored`: brings that one entry up to date under the `remaining` changes. False,
    // with nothing changed, when the core changed more of the entry than its title and what no change
    // reads, or the id is not the entry's alone.
    bool takeWritten(const QList<OutlineChange> &remaining, const Entry &stored, const Entry &written,
                     QSet<QString> *changedCollections);
    void clear();

    // The id of the live entry that follows `after` among its siblings (the live entries of its collection
    // with its parent, by position, then list order), when there is one.
    std::optional<QString> nextSibling(const Entry &after) const;

    // The entries the last extend() or takeWritten() changed (some more than once), and whether it left
    // every entry where it stands, changing only what entries say.
    const QList<qsizetype> &touched() const { return m_touched; }
    bool touchedInPlace() const { return m_touchedInPlace; }

private:
    QList<Entry> m_entries;
    QList<qsizetype> m_touched;
    bool m_touchedInPlace = false;
    std::optional<KeyedEntries::Kept> m_kept; // the index of m_entries as they stand
    bool m_asGiven = false;                   // m_entries are the entries reset() was given
};

// An uncommitted title edit in the outline.
struct InlineTitleDraft {
    QString title;
    QString originalTitle; // the entry's title when editing began

    bool operator==(const InlineTitleDraft &) const = default;
};

// Asks the outline pane of `collectionID` and `placement` to edit the entry's title; each request acts
// once, told apart by `requestID`.
struct OutlineFocusRequest {
    QUuid requestID;
    QString entryID;
    QString collectionID;
    QString placement;
    bool selectAll = false;

    bool operator==(const OutlineFocusRequest &) const = default;
};

// An unsaved edit of an entry's title and notes, with the revision it began from.
struct EntryDraft {
    QString title;
    QString notes;
    qint64 revision = 0;

    bool operator==(const EntryDraft &) const = default;
};

} // namespace kelm
