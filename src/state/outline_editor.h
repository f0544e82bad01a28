// The outline editor's state: the queue of pending outline changes and its single writer, drafts, in-place
// title edits, quick-add placeholders, focus requests, multi-entry actions and paste, entry selection,
// planning and the entry actions the outline and entry screens share.
#pragma once

#include "model/entry_planning_request.h"
#include "model/snapshot.h"
#include "outline/outline_change.h"
#include "platform/awaitable_event.h"
#include "state/outline_queue.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kelm {

class SnapshotStore;
class TaskMarkingIndex;
class TeamModel;

class OutlineEditor final : public QObject {
    Q_OBJECT
public:
    // Whether the owner is on the outline or roadmap page of a collection again.
    using PageCheck = std::function<bool(const QString &collectionID)>;

    // Whether anyone follows collectionOutlineChanged; while nobody does, no change is worked out.
    using Observed = std::function<bool()>;

    // `team` tells which entry dictation takes a note for; without `observed` changes are always told.
    OutlineEditor(SnapshotStore &store, TeamModel &team, Observed observed = nullptr,
                  QObject *parent = nullptr);
    ~OutlineEditor() override;

    // ----- Selection, drafts and task sessions ------------------------------------------------------
    std::optional<QString> selectedEntryID() const { return m_selectedEntryID; }
    void setSelectedEntryID(std::optional<QString> id);
    std::optional<QString> detailEntryID() const { return m_detailEntryID; }
    void setDetailEntryID(std::optional<QString> id);
    const std::optional<EntryPlanningRequest> &planningRequest() const { return m_planningRequest; }
    void setPlanningRequest(std::optional<EntryPlanningRequest> request);
    const QList<Entry> &sessionQueue() const { return m_sessionQueue; }
    void setSessionQueue(QList<Entry> queue);
    std::optional<QString> sessionQueueProjectID() const { return m_sessionQueueProjectID; }
    void setSessionQueueProjectID(std::optional<QString> id);
    const QMap<QString, EntryDraft> &entryDrafts() const { return m_entryDrafts; }
    void setEntryDrafts(QMap<QString, EntryDraft> drafts);
    bool showScheduledOutline() const { return m_showScheduledOutline; }
    void setShowScheduledOutline(bool on);

    // ----- Queue and projection ---------------------------------------------------------------------
    const QList<OutlineChange> &outlineChanges() const { return m_queue.changes(); }
    // The snapshot's entries as they will be once every pending change is written; computed once for
    // each snapshot and queue, valid until either changes.
    const QList<Entry> &outlineEntries() const { return m_queue.projected(); }
    // Moves with every new outline, and what changed in place since one (see OutlineQueue).
    quint64 outlineGeneration() const {
        (void)m_queue.projected();
        return m_queue.generation();
    }
    std::optional<QList<qsizetype>> outlineChangedInPlaceSince(quint64 generation) const {
        return m_queue.changedInPlaceSince(generation);
    }
    std::optional<QList<qsizetype>> outlineChangedSince(quint64 generation) const {
        return m_queue.changedSince(generation);
    }
    // The outline of one pane: the roadmap leaves out closed tasks with their subtrees.
    QList<Entry> outlineEntries(const QString &placement) const;
    const OutlineQueue &queue() const { return m_queue; }
    // Someone began to follow collectionOutlineChanged: later changes are told against the outline as it
    // is now.
    void observationStarted();
    std::optional<QString> outlineWriteError() const { return m_outlineWriteError; }
    const std::optional<OutlineFocusRequest> &outlineFocus() const { return m_outlineFocus; }
    std::optional<QUuid> consumedOutlineFocus() const { return m_consumedOutlineFocus; }
    void setConsumedOutlineFocus(QUuid requestID) { m_consumedOutlineFocus = requestID; }
    const QMap<QString, InlineTitleDraft> &inlineTitleDrafts() const { return m_inlineTitleDrafts; }
    const QMap<QString, QString> &quickAddPlaceholders() const { return m_quickAddPlaceholders; }
    bool outlineRevisionsNeedRefresh() const { return m_outlineRevisionsNeedRefresh; }

    // Appends one change (shown at once through the projection) and starts the writer. A rename of an
    // entry that already has an unsent rename queued replaces that one's title instead.
    void enqueueOutline(OutlineChange::Action action);
    // Starts the single writer unless one runs, a write error pauses the queue or it is empty.
    void startOutlineWriter();
    // The owner's retry after a failed write: clears the message and resumes the queue.
    void retryOutlineChanges();
    // The owner's refresh (View > Refresh): reads the workspace again; a queue paused because the core did
    // not answer then goes on, without the change the core turns out to have applied meanwhile.
    QCoro::Task<void> refreshOutline();
    // The owner's discard: empties the queue, the write error, the title drafts and the quick-add marks
    // of discarded inserts. Refused (false) while a writer runs.
    bool discardOutlineChanges();
    bool outlineWriterRunning() const { return m_outlineWriterRunning; }
    // Queues changes kept from an earlier run, after the changes queued now, and starts the writer.
    void restoreKeptChanges(const QList<OutlineChange::Action> &actions);
    // What the write error reads once the core has ended with changes queued.
    static QString keptForNextStartMessage() {
        return QStringLiteral("They are kept and saved when Kelm starts again. Quit and reopen Kelm to save "
                              "them.");
    }
    // Returns when no outline writer runs (at once when none does), with whether this editor is still
    // there. Await these two in a declaration of their own: GCC 12 mishandles co_await inside a condition.
    QCoro::Task<bool> waitForOutlineWriter();
    // The wait of every operation that must not overlap an outline write: false when the editor went
    // away, or, with `refusal` shown, when changes stay queued after the writer stopped.
    QCoro::Task<bool> outlineWritesSettled(QString refusal);
    // The wait of every write that takes revisions from the snapshot: once an insert is written, the core
    // has renumbered its siblings, and only the next snapshot has their revisions. Returns at once unless
    // one was written since the last snapshot, else after a refresh; false when the editor went away or
    // the refresh did not bring them. Await it in a declaration of its own.
    QCoro::Task<bool> outlineRevisionsCurrent();

    // ----- Structural edits and titles --------------------------------------------------------------
    // Returns the new entry's id.
    QString insertOutlineEntry(const QString &collectionID, const QString &placement,
                               const std::optional<Entry> &relativeTo, bool child);
    // False, with nothing queued, when the move is impossible (the first sibling, a top-level entry).
    bool nestOutlineEntry(const Entry &entry, bool outdent);
    bool canNestOutlineEntry(const Entry &entry, bool outdent) const;
    // Live projected entries of the entry's collection under `parentID`, by position (ties in list order).
    QList<Entry> outlineSiblings(const Entry &entry, const std::optional<QString> &parentID) const;
    std::optional<QString> nextOutlineSibling(const Entry &after) const;
    void setInlineTitleDraft(const QString &entryID, InlineTitleDraft draft);
    void removeInlineTitleDraft(const QString &entryID);
    // Turns open in-place title edits into queued renames.
    void commitInlineDrafts();
    // The owner typed into or renamed the entry: it is no longer an empty quick-add.
    void removeQuickAddPlaceholder(const QString &entryID);
    // Re-bases unsaved entry drafts onto the entries of a snapshot about to be published.
    void rebaseNoteDrafts(const QList<Entry> &from, const QList<Entry> &to);
    // Removes the collection's empty quick-add entries after pending writes, unless `shown` says the owner
    // is back on its page; reports its own failures.
    QCoro::Task<void> cleanupQuickAddPlaceholders(QString collectionID, PageCheck shown);
    // The title edit of an untouched quick-add was cancelled: the entry goes at once, after pending writes,
    // unless something else holds it.
    QCoro::Task<void> abandonQuickAdd(QString entryID);

    // ----- Multi-entry actions and paste ------------------------------------------------------------
    // A placed "move" is queued; anything else goes as "entry.batch" after the writer.
    void batchOutline(const QList<Entry> &entries, const QString &action, const QJsonObject &extra = {});
    // Sends pasted text as "entry.paste" into the collection's Backlog after the writer.
    void pasteOutline(const QString &text, const QString &collectionID,
                      const std::optional<Entry> &relativeTo, bool replace);

    // ----- Entry selection, planning and actions ----------------------------------------------------
    std::optional<Entry> selectedEntry() const;
    std::optional<Entry> detailEntry() const;
    bool entryIsSaving(const QString &entryID) const;
    // Selects a live entry of the outline and opens its details.
    void showEntryDetails(const Entry &entry);
    void showEntryPlanning(const Entry &entry, bool markAsMilestone);
    // Ends entry planning: cancels the preparing task and clears the request.
    void cancelEntryPlanning();
    // Worked out once for each outline and snapshot, however many rows ask.
    bool canMarkAsTask(const Entry &entry) const;
    // How many times the rule's index was built.
    int taskMarkingBuilds() const { return m_taskMarkingBuilds; }
    // Large snapshots whose projections a worker is still preparing.
    int projectionsPreparing() const { return m_projectionsPreparing; }
    // Sends one core method and refreshes; failures go to the error message. Returns at once.
    void act(const QString &method, const QJsonObject &params);
    // Sends an entry method with its expected revision ("entry.trash" is queued instead). Returns at once.
    void entryAction(const QString &method, const Entry &entry, const QJsonObject &extra = {});
    // The same two for a caller that waits until the request and its refresh have ended.
    QCoro::Task<void> actAndWait(QString method, QJsonObject params) { return sendAct(method, params); }
    QCoro::Task<void> entryActionAndWait(QString method, Entry entry, QJsonObject extra);
    // Moves the entry one place up (negative) or down (positive) among its siblings.
    void moveBy(const Entry &entry, int direction);

signals:
    void selectedEntryIDChanged();
    void detailEntryIDChanged();
    void planningRequestChanged();
    void sessionQueueChanged();
    void sessionQueueProjectIDChanged();
    void entryDraftsChanged();
    void showScheduledOutlineChanged();
    void outlineChangesChanged();
    void outlineWriteErrorChanged();
    void outlineFocusChanged();
    // The running outline writer stopped.
    void outlineWriterFinished();
    // The projected entries of the collection changed, after a snapshot or a change of the queue; comes
    // before snapshotChanged and outlineChangesChanged.
    void collectionOutlineChanged(const QString &collectionID);

private:
    // Shown when a queued change cannot be sent because fresh revisions could not be fetched.
    static QString revisionsStaleMessage() {
        return QStringLiteral("Could not refresh entry revisions. Try again.");
    }
    friend class AppModelProbe; // tests stand in for the writer through it

    // Removes those of the marked quick-adds that nothing holds once the writer is idle; a departure
    // (`departing`) unmarks them all, kept or removed.
    QCoro::Task<void> removeQuickAdds(QStringList collected, QString collection, PageCheck shown,
                                      bool departing);
    // Tells the observers of each collection whose projected entries moved.
    void announceOutline();
    // Works out on a worker what projecting over a large snapshot's entries starts from.
    void prepareProjections();
    // Announces a change of the queue already made.
    void queueChanged();
    // The move that indents or outdents the entry; none when it cannot move that way.
    std::optional<OutlineChange::Move> nestingMove(const Entry &entry, bool outdent) const;
    // Folds a rename into the last queued, unsent rename of the same entry; false when there is none.
    bool correctQueuedRename(const OutlineChange::Rename &correction);
    // The head was sent and the core never answered: it may have applied it (see m_unansweredHead).
    bool headUnanswered() const;
    // Drops the head when the snapshot shows it applied already; true when it did.
    bool dropAppliedHead();
    void setOutlineWriteError(std::optional<QString> message);
    void setOutlineFocus(OutlineFocusRequest request);
    void finishWriter(std::optional<QString> failure);
    // The writer ended by a throw: it stops all the same, without a signal from inside the unwinding.
    void interruptWriter();
    QCoro::Task<void> runOutlineWriter();
    // Sends the queue's head; returns the failure message, or none when it was written.
    QCoro::Task<std::optional<QString>> writeOutlineHead();
    QCoro::Task<void> sendOutlineBatch(QList<Entry> entries, QString action, QJsonObject extra);
    // Current revisions for a write that takes them from the snapshot: false, with the reason shown, when
    // they could not be refreshed or (with a `refusal`) when changes were queued meanwhile; false, quietly,
    // when the editor went away.
    QCoro::Task<bool> revisionsReady(QString refusal);
    QCoro::Task<void> sendOutlinePaste(QString text, QString collectionID, std::optional<Entry> relativeTo,
                                       bool replace);
    QCoro::Task<void> prepareEntryPlanning(Entry entry, bool markAsMilestone, quint64 generation);
    // Sends a request whose reply is not used: a failure is shown, success refreshes.
    QCoro::Task<void> sendAct(QString method, QJsonObject params);
    QCoro::Task<void> sendEntryAction(QString method, Entry entry, QJsonObject extra, bool waitForWrites);
    // The entry the dictation recorder is taking a note for, if any.
    std::optional<QString> dictatedNoteEntryID() const;

    SnapshotStore &m_store;
    TeamModel &m_team;
    Observed m_observed;

    std::optional<QString> m_selectedEntryID;
    std::optional<QString> m_detailEntryID; // the entry whose details show
    std::optional<EntryPlanningRequest> m_planningRequest;
    quint64 m_planningTask = 0;     // generation of the preparing task, 0 = none
    quint64 m_lastPlanningTask = 0; // the last generation handed to a planning task
    QList<Entry> m_sessionQueue;    // entries picked for a launch of several tasks
    std::optional<QString> m_sessionQueueProjectID;
    QMap<QString, EntryDraft> m_entryDrafts; // unsaved title and note edits, by entry
    bool m_showScheduledOutline = false;

    OutlineQueue m_queue;
    std::optional<QString> m_outlineWriteError; // pauses the queue until retried or discarded
    std::optional<OutlineFocusRequest> m_outlineFocus;
    std::optional<QUuid> m_consumedOutlineFocus;
    QMap<QString, InlineTitleDraft> m_inlineTitleDrafts;
    QMap<QString, QString> m_quickAddPlaceholders; // entry -> collection of quick-adds still empty
    bool m_outlineWriterRunning = false;
    // The head change as last sent, when that call ended without the core's answer (no reply in time, the
    // core gone): the core may have applied it late. A correction then follows it as a change of its own,
    // and the head is looked up in a fresh snapshot before it is sent again.
    std::optional<QUuid> m_unansweredHead;
    // An insert was written: writes that take revisions from the snapshot wait for a fresh one.
    bool m_outlineRevisionsNeedRefresh = false;
    AwaitableEvent m_writerWaiters; // callers waiting for the running writer to stop

    mutable std::unique_ptr<TaskMarkingIndex> m_taskMarking;
    mutable quint64 m_taskMarkingEntries = 0; // the versions the index was built for
    mutable quint64 m_taskMarkingQueue = 0;
    mutable quint64 m_taskMarkingGeneration = 0;
    mutable int m_taskMarkingBuilds = 0;
    int m_projectionsPreparing = 0;
};

} // namespace kelm
