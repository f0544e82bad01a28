#include "state/outline_editor.h"

#include "outline/entry_draft_rebase.h"
#include "outline/quick_add.h"
#include "platform/background_pool.h"
#include "platform/observed_field.h"
#include "state/outline_editor_marking.h"
#include "state/snapshot_store.h"

#include <QDateTime>
#include <QFutureWatcher>
#include <QPointer>
#include <QSet>

#include <algorithm>

namespace kelm {

OutlineEditor::OutlineEditor(SnapshotStore &store, TeamModel &team, Observed observed, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_team(team)
    , m_observed(std::move(observed))
    , m_queue(store) {
    connect(&store, &SnapshotStore::entriesReplacing, this, &OutlineEditor::rebaseNoteDrafts);
    connect(&store, &SnapshotStore::coreStateChanged, this, [this] {
        if (m_outlineWriteError)
            setOutlineWriteError(m_outlineWriteError);
    });
    connect(&store, &SnapshotStore::snapshotChanged, this, &OutlineEditor::announceOutline);
    connect(&store, &SnapshotStore::selectedProjectIDChanged, this, &OutlineEditor::cancelEntryPlanning);
    connect(&store, &SnapshotStore::snapshotApplied, this, [this] {
        m_outlineRevisionsNeedRefresh = false;
        prepareProjections();
    });
}

// Callers still waiting for the writer go on (and find the editor gone); the waiter list sees to that.
OutlineEditor::~OutlineEditor() = default;

// ----- Selection, drafts and task sessions --------------------------------------------------------------

void OutlineEditor::setSelectedEntryID(std::optional<QString> id) {
    assignObserved(*this, m_selectedEntryID, std::move(id), &OutlineEditor::selectedEntryIDChanged);
}

void OutlineEditor::setDetailEntryID(std::optional<QString> id) {
    assignObserved(*this, m_detailEntryID, std::move(id), &OutlineEditor::detailEntryIDChanged);
}

void OutlineEditor::setPlanningRequest(std::optional<EntryPlanningRequest> request) {
    m_planningRequest = std::move(request);
    emit planningRequestChanged();
}

void OutlineEditor::setSessionQueue(QList<Entry> queue) {
    m_sessionQueue = std::move(queue);
    emit sessionQueueChanged();
}

void OutlineEditor::setSessionQueueProjectID(std::optional<QString> id) {
    assignObserved(*this, m_sessionQueueProjectID, std::move(id),
                   &OutlineEditor::sessionQueueProjectIDChanged);
}

void OutlineEditor::setEntryDrafts(QMap<QString, EntryDraft> drafts) {
    assignObserved(*this, m_entryDrafts, std::move(drafts), &OutlineEditor::entryDraftsChanged);
}

void OutlineEditor::setShowScheduledOutline(bool on) {
    assignObserved(*this, m_showScheduledOutline, on, &OutlineEditor::showScheduledOutlineChanged);
}

void OutlineEditor::rebaseNoteDrafts(const QList<Entry> &from, const QList<Entry> &to) {
    if (m_entryDrafts.isEmpty())
        return;
    setEntryDrafts(rebaseEntryDrafts(m_entryDrafts, from, to));
}

// ----- Queue --------------------------------------------------------------------------------------------

void OutlineEditor::observationStarted() {
    if (!m_queue.reporting())
        m_queue.captureReported();
}

void OutlineEditor::announceOutline() {
    if (m_observed && !m_observed()) {
        // Projecting and comparing tens of thousands of entries for nobody would only hold up the
        // main thread.
        m_queue.dropReported();
        return;
    }
    const QPointer<OutlineEditor> self(this);
    for (const QString &collectionID : m_queue.takeChangedCollections()) {
        emit collectionOutlineChanged(collectionID);
        if (!self)
            return;
    }
}

void OutlineEditor::prepareProjections() {
    // Below this the main thread indexes the entries faster than a worker could be handed them.
    constexpr qsizetype worthPreparing = 2000;
    const QList<Entry> entries = m_store.snapshot().entries;
    if (entries.size() < worthPreparing)
        return;
    // The watcher goes with the editor, so a result that comes after it is dropped with nobody waiting.
    auto *watcher = new QFutureWatcher<std::shared_ptr<OutlineChange::Prepared>>(this);
    ++m_projectionsPreparing;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, entries] {
        watcher->deleteLater();
        --m_projectionsPreparing;
        // Only for the entries still shown: projections over newer ones have what they need already.
        if (m_store.snapshot().entries.isSharedWith(entries))
            OutlineChange::adopt(watcher->result());
    });
    // Ahead of need: the snapshot's first paint comes before it.
    watcher->setFuture(runAheadOfNeed([entries] { return OutlineChange::prepare(entries); }));
}

void OutlineEditor::queueChanged() {
    const QPointer<OutlineEditor> self(this);
    announceOutline();
    if (self)
        emit outlineChangesChanged();
}

void OutlineEditor::setOutlineWriteError(std::optional<QString> message) {
    // With the core gone no retry can work, and its end was said once already: what the owner needs here is
    // what becomes of the changes.
    if (message && m_store.coreEnded() && !m_queue.isEmpty())
        message = keptForNextStartMessage();
    assignObserved(*this, m_outlineWriteError, std::move(message), &OutlineEditor::outlineWriteErrorChanged);
}

void OutlineEditor::restoreKeptChanges(const QList<OutlineChange::Action> &actions) {
    if (actions.isEmpty())
        return;
    for (const OutlineChange::Action &action : actions)
        m_queue.append(OutlineChange::make(action));
    queueChanged();
    startOutlineWriter();
}

void OutlineEditor::setOutlineFocus(OutlineFocusRequest request) {
    m_outlineFocus = std::move(request);
    emit outlineFocusChanged();
}

void OutlineEditor::enqueueOutline(OutlineChange::Action action) {
    if (const auto *rename = std::get_if<OutlineChange::Rename>(&action);
        rename && correctQueuedRename(*rename))
        return;
    m_queue.append(OutlineChange::make(std::move(action)));
    queueChanged();
    startOutlineWriter();
}

bool OutlineEditor::correctQueuedRename(const OutlineChange::Rename &correction) {
    // A rename the core has not taken (one it refused, or one still waiting) gives way to a later edit of
    // the same title, so Retry sends what the owner wrote last rather than replaying what was refused.
    // The change being written is left alone: its reply removes it by its id. So is one the core may have
    // applied without answering: the correction follows it, from the title it set.
    QList<OutlineChange> changes = m_queue.changes();
    const qsizetype unsent = m_outlineWriterRunning || headUnanswered() ? 1 : 0;
    for (qsizetype i = changes.size() - 1; i >= unsent; --i) {
        auto *queued = std::get_if<OutlineChange::Rename>(&changes[i].action);
        if (!queued || queued->id != correction.id)
            continue;
        // The core still holds the title the queued rename started from, unless it refused that rename
        // because the title had changed elsewhere: the correction starts from the title last read.
        QString from = queued->from;
        if (i == 0 && m_outlineWriteError) {
            if (const std::optional<Entry> stored = findEntry(m_store.snapshot().entries, queued->id))
                from = stored->title;
        }
        if (correction.to == from)
            changes.removeAt(i);
        else
            changes[i] = OutlineChange::make(OutlineChange::Rename{queued->id, from, correction.to});
        m_queue.replace(std::move(changes));
        queueChanged();
        startOutlineWriter();
        return true;
    }
    return false;
}

bool OutlineEditor::headUnanswered() const {
    return m_unansweredHead && !m_queue.isEmpty() && m_queue.changes().first().id == *m_unansweredHead;
}

bool OutlineEditor::dropAppliedHead() {
    if (!headUnanswered())
        return false;
    const OutlineChange head = m_queue.changes().first();
    const QList<Entry> &entries = m_store.snapshot().entries;
    bool applied = false;
    if (const auto *rename = std::get_if<OutlineChange::Rename>(&head.action)) {
        const std::optional<Entry> stored = findEntry(entries, rename->id);
        applied = stored && stored->title == rename->to;
    } else if (const auto *insert = std::get_if<OutlineChange::Insert>(&head.action)) {
        applied = findEntry(entries, insert->entry.id).has_value();
    }
    if (!applied)
        return false;
    m_unansweredHead.reset();
    m_queue.removeHead(head.id);
    queueChanged();
    return true;
}

QCoro::Task<void> OutlineEditor::refreshOutline() {
    const QPointer<OutlineEditor> self(this);
    const bool paused = headUnanswered() && m_outlineWriteError && !m_outlineWriterRunning;
    co_await m_store.refresh();
    if (!self || !paused || !m_store.connected() || !m_outlineWriteError || m_outlineWriterRunning)
        co_return;
    // The core answers again: what it applied of the change leaves the queue, and the rest goes on.
    dropAppliedHead();
    if (self)
        retryOutlineChanges();
}

void OutlineEditor::retryOutlineChanges() {
    setOutlineWriteError(std::nullopt);
    startOutlineWriter();
}

bool OutlineEditor::discardOutlineChanges() {
    if (m_outlineWriterRunning)
        return false;
    // A discarded insert never reaches the core, so its quick-add mark would only linger.
    for (const OutlineChange &change : m_queue.changes()) {
        if (const auto *insert = std::get_if<OutlineChange::Insert>(&change.action))
            m_quickAddPlaceholders.remove(insert->entry.id);
    }
    m_inlineTitleDrafts.clear();
    m_unansweredHead.reset();
    setOutlineWriteError(std::nullopt);
    m_queue.clear();
    queueChanged();
    return true;
}

// ----- Structural edits ---------------------------------------------------------------------------------

QList<Entry> OutlineEditor::outlineSiblings(const Entry &entry,
                                            const std::optional<QString> &parentID) const {
    QList<Entry> siblings;
    for (const Entry &candidate : outlineEntries()) {
        if (!candidate.deletedAt && candidate.collectionId == entry.collectionId &&
            candidate.parentId == parentID)
            siblings.append(candidate);
    }
    std::stable_sort(siblings.begin(), siblings.end(),
                     [](const Entry &a, const Entry &b) { return a.position < b.position; });
    return siblings;
}

std::optional<QString> OutlineEditor::nextOutlineSibling(const Entry &after) const {
    return m_queue.nextSibling(after);
}

QString OutlineEditor::insertOutlineEntry(const QString &collectionID, const QString &placement,
                                          const std::optional<Entry> &relativeTo, bool child) {
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);

    std::optional<QString> parentID;
    std::optional<QString> beforeID;
    if (child) {
        if (relativeTo)
            parentID = relativeTo->id;
    } else if (relativeTo) {
        parentID = relativeTo->parentId;
        beforeID = nextOutlineSibling(*relativeTo);
    }
    m_quickAddPlaceholders.insert(id, collectionID);

    const Entry entry = quickAddEntry(id, collectionID, parentID, placement, now);
    enqueueOutline(OutlineChange::Insert{entry, beforeID});

    setSelectedEntryID(id);
    setOutlineFocus(OutlineFocusRequest{QUuid::createUuid(), id, collectionID, placement, true});
    return id;
}

std::optional<OutlineChange::Move> OutlineEditor::nestingMove(const Entry &given, bool outdent) const {
    const QList<Entry> &outline = outlineEntries();
    const Entry entry = findEntry(outline, given.id).value_or(given);
    if (outdent) {
        if (!entry.parentId)
            return std::nullopt;
        const std::optional<Entry> parent = findEntry(outline, *entry.parentId);
        if (!parent)
            return std::nullopt;
        return OutlineChange::Move{entry.id, parent->parentId, nextOutlineSibling(*parent), entry.placement};
    }
    QList<Entry> siblings = outlineSiblings(entry, entry.parentId);
    siblings.removeIf([&](const Entry &sibling) { return sibling.placement != entry.placement; });
    const auto found = std::find_if(siblings.cbegin(), siblings.cend(),
                                    [&](const Entry &sibling) { return sibling.id == entry.id; });
    if (found == siblings.cend() || found == siblings.cbegin())
        return std::nullopt;
    return OutlineChange::Move{entry.id, std::prev(found)->id, std::nullopt, entry.placement};
}

bool OutlineEditor::canNestOutlineEntry(const Entry &entry, bool outdent) const {
    return nestingMove(entry, outdent).has_value();
}

bool OutlineEditor::nestOutlineEntry(const Entry &given, bool outdent) {
    std::optional<OutlineChange::Move> move = nestingMove(given, outdent);
    if (!move)
        return false;
    const Entry entry = findEntry(outlineEntries(), given.id).value_or(given);
    enqueueOutline(std::move(*move));
    setOutlineFocus(
        OutlineFocusRequest{QUuid::createUuid(), entry.id, entry.collectionId, entry.placement, false});
    return true;
}

// ----- Title drafts -------------------------------------------------------------------------------------

void OutlineEditor::setInlineTitleDraft(const QString &entryID, InlineTitleDraft draft) {
    m_inlineTitleDrafts.insert(entryID, std::move(draft));
}

void OutlineEditor::removeInlineTitleDraft(const QString &entryID) {
    m_inlineTitleDrafts.remove(entryID);
}

void OutlineEditor::removeQuickAddPlaceholder(const QString &entryID) {
    m_quickAddPlaceholders.remove(entryID);
}

void OutlineEditor::commitInlineDrafts() {
    if (m_inlineTitleDrafts.isEmpty())
        return;
    const QMap<QString, InlineTitleDraft> drafts = std::exchange(m_inlineTitleDrafts, {});
    // Renames queued for earlier drafts change titles only, never which entries exist, so one projection
    // serves every lookup.
    QSet<QString> present;
    for (const Entry &entry : outlineEntries()) {
        if (drafts.contains(entry.id))
            present.insert(entry.id);
    }
    for (auto it = drafts.cbegin(); it != drafts.cend(); ++it) {
        if (!present.contains(it.key()))
            continue;
        const QString title = it->title.trimmed();
        if (title.isEmpty() || title == it->originalTitle)
            continue;
        m_quickAddPlaceholders.remove(it.key());
        enqueueOutline(OutlineChange::Rename{it.key(), it->originalTitle, title});
    }
}

} // namespace kelm
