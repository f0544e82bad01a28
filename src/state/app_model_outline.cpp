// The outline editor's side of the model: the change queue and its single writer, structural edits,
// title drafts, the quick-add clean-up, multi-entry actions and list paste.
#include "state/app_model.h"

#include "state/navigation.h"
#include "core/core_calling.h"
#include "outline/entry_draft_rebase.h"
#include "core/failure_text.h"
#include "outline/outline_request.h"
#include "outline/quick_add.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <qcoro/qcorosignal.h>

#include <algorithm>

namespace kelm {

namespace {

// Queues outline edits, shows them at once on top of the snapshot, and has a single writer send
// them to the core in order. A change stays at the head of the queue until its reply is handled;
// the first failure stops the writer and leaves the rest queued until a retry or a discard. Title
// drafts become queued renames before larger actions run. Quick-add entries carry a mark until
// they are worked on or cleaned up. Batch actions, pastes and the clean-up bypass the queue, but
// wait for the writer first.
const QString entryUnavailable = QStringLiteral("The entry is no longer available. Refresh to review it.");
const QString revisionsNotRefreshed =
    QStringLiteral("Could not refresh entry revisions. Retry the pending changes.");
const QString batchRefused =
    QStringLiteral("Save or discard pending outline edits before changing the selection.");

std::optional<Entry> findEntry(const QList<Entry> &entries, const QString &id) {
    for (const Entry &entry : entries) {
        if (entry.id == id)
            return entry;
    }
    return std::nullopt;
}

// The revision of the entry as the latest snapshot has it, else as the caller's copy had it.
qint64 latestRevision(const QList<Entry> &snapshotEntries, const Entry &entry) {
    const std::optional<Entry> stored = findEntry(snapshotEntries, entry.id);
    return stored ? stored->revision : entry.revision;
}

std::optional<QString> stringValue(const QJsonObject &object, const QString &key) {
    // An absent key and a value of another type, JSON null included, both give nullopt; an empty
    // string counts as present.
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

} // namespace

// ----- Queue --------------------------------------------------------------------------------------------

QList<Entry> AppModel::outlineEntries() const {
    // The queue is laid over the snapshot on each call and the snapshot itself is not touched, so
    // dropping the queue is enough to undo unsent edits.
    return OutlineChange::project(m_outlineChanges, m_snapshot.entries);
}

void AppModel::setOutlineChanges(QList<OutlineChange> changes) {
    m_outlineChanges = std::move(changes);
    emit outlineChangesChanged();
}

void AppModel::setOutlineWriteError(std::optional<QString> message) {
    assign(m_outlineWriteError, std::move(message), &AppModel::outlineWriteErrorChanged);
}

void AppModel::setOutlineFocus(OutlineFocusRequest request) {
    m_outlineFocus = std::move(request);
    emit outlineFocusChanged();
}

void AppModel::enqueueOutline(OutlineChange::Action action) {
    m_outlineChanges.append(OutlineChange::make(std::move(action)));
    emit outlineChangesChanged();
    // Does nothing while a write error stands: a change added then waits behind the failed one
    // until retryOutlineChanges.
    startOutlineWriter();
}

void AppModel::retryOutlineChanges() {
    // The error has to go first, because startOutlineWriter returns while one is set. Writing
    // resumes with the change that failed, which is still at the head.
    setOutlineWriteError(std::nullopt);
    startOutlineWriter();
}

bool AppModel::discardOutlineChanges() {
    // The head may already be on its way to the core, so the queue cannot be dropped while the
    // writer runs.
    if (m_outlineWriterRunning)
        return false;
    // A discarded insert never reaches the core, so its quick-add mark would only linger.
    for (const OutlineChange &change : std::as_const(m_outlineChanges)) {
        if (const auto *insert = std::get_if<OutlineChange::Insert>(&change.action))
            m_quickAddPlaceholders.remove(insert->entry.id);
    }
    m_inlineTitleDrafts.clear();
    setOutlineWriteError(std::nullopt);
    setOutlineChanges({});
    return true;
}

// ----- Writer -------------------------------------------------------------------------------------------

QCoro::Task<bool> AppModel::waitForOutlineWriter() {
    // True means only that the model still exists. The writer also finishes when a change fails,
    // so callers have to look at m_outlineChanges themselves.
    if (!m_outlineWriterRunning)
        co_return true;
    const QPointer<AppModel> self(this);
    co_await qCoro(this, &AppModel::outlineWriterFinished);
    co_return !self.isNull();
}

QCoro::Task<bool> AppModel::outlineWritesSettled(QString refusal) {
    const bool alive = co_await waitForOutlineWriter();
    if (!alive)
        co_return false;
    // A failed change stays queued together with those behind it, so a stopped writer can leave a
    // non-empty queue, and the caller must not go on.
    if (!m_outlineChanges.isEmpty()) {
        setErrorMessage(refusal);
        co_return false;
    }
    co_return true;
}

void AppModel::startOutlineWriter() {
    if (m_outlineWriterRunning || m_outlineWriteError || m_outlineChanges.isEmpty())
        return;
    // Set before the coroutine starts, so that an edit queued during a write finds it set and does
    // not start a second writer.
    m_outlineWriterRunning = true;
    runOutlineWriter(); // runs on by itself; waiters follow outlineWriterFinished
}

QCoro::Task<void> AppModel::runOutlineWriter() {
    const QPointer<AppModel> self(this);
    std::optional<QString> failure;
    // The queue is read again on each pass, so changes appended during a write are sent by this
    // same run.
    while (!m_outlineChanges.isEmpty()) {
        failure = co_await writeOutlineHead();
        // A destroyed model also comes back as nullopt, so this check has to precede any use of a
        // member.
        if (!self)
            co_return;
        if (failure)
            break;
    }
    // The flag is lowered and the error stored before the signal, so that resumed waiters see the
    // final state and may start the writer again.
    m_outlineWriterRunning = false;
    if (failure)
        setOutlineWriteError(failure);
    emit outlineWriterFinished();
}

// Sends the first queued change. A returned message means that the change is still queued; nullopt
// means that it was written and removed, or that the model was destroyed during a wait.
QCoro::Task<std::optional<QString>> AppModel::writeOutlineHead() {
    const QPointer<AppModel> self(this);
    // The client and the head are copied because both must outlive the suspensions: the model can
    // be destroyed, and edits appended meanwhile can move the list's storage.
    const std::shared_ptr<DesktopCoreCalling> client = m_client;
    const OutlineChange head = m_outlineChanges.first();

    // An insert raises the flag further down. A following change that needs revisions then
    // refreshes first, and is not sent if the flag is still set afterwards.
    if (outlineChangeNeedsRevisions(head) && m_outlineRevisionsNeedRefresh) {
        co_await refresh();
        if (!self)
            co_return std::nullopt;
        if (m_outlineRevisionsNeedRefresh)
            co_return revisionsNotRefreshed;
    }
    // Built after the possible refresh, because it reads the entries of the current snapshot.
    const std::optional<OutlineRequest> request = outlineRequest(head, m_snapshot.entries);
    if (!request)
        co_return entryUnavailable;

    QByteArray reply;
    try {
        reply = co_await client->call(request->method, request->params);
    } catch (const std::exception &error) {
        co_return self ? std::optional<QString>(failureText(error)) : std::nullopt;
    }
    if (!self)
        co_return std::nullopt;

    // Only the writer removes changes while it runs, so the head is still the change just written.
    const auto removeHead = [this, &head] {
        if (!m_outlineChanges.isEmpty() && m_outlineChanges.first().id == head.id)
            m_outlineChanges.removeFirst();
    };

    // Without an entry in the reply, only a refresh can bring the result into the snapshot. The
    // change stays queued until then, since removing it first would show the old outline in the
    // meantime.
    if (!request->returnsEntry) {
        co_await refresh(); // a failed refresh does not fail the write
        if (!self)
            co_return std::nullopt;
        removeHead();
        emit outlineChangesChanged();
        co_return std::nullopt;
    }

    Entry returned;
    try {
        returned = decodeRecord<Entry>(reply); // one entry: small enough for the main thread
    } catch (const std::exception &error) {
        co_return failureText(error);
    }
    // From here to the signals nothing suspends: no view sees the entry merged while still queued.
    ++m_outlineMutationGeneration;
    if (std::holds_alternative<OutlineChange::Insert>(head.action))
        m_outlineRevisionsNeedRefresh = true;
    // The snapshot may have been replaced by another project's during the call. The returned entry
    // is then not merged, but the change was written and still leaves the queue.
    const bool collectionKnown =
        std::any_of(m_snapshot.collections.cbegin(), m_snapshot.collections.cend(),
                    [&](const Collection &collection) { return collection.id == returned.collectionId; });
    if (collectionKnown) {
        QList<Entry> merged = mergeWrittenEntry(head, m_snapshot.entries, returned);
        // Compares the old entries with the merged ones, so it has to run before the snapshot's
        // list is overwritten.
        rebaseNoteDrafts(m_snapshot.entries, merged);
        m_snapshot.entries = std::move(merged);
    }
    // Merge and removal both precede the signals; otherwise outlineEntries would lay the change
    // over an entry that already contains it.
    removeHead();
    if (collectionKnown)
        emit snapshotChanged();
    emit outlineChangesChanged();
    scheduleRefresh();
    co_return std::nullopt;
}

// ----- Structural edits ---------------------------------------------------------------------------------

QList<Entry> AppModel::outlineSiblings(const Entry &entry, const std::optional<QString> &parentID) const {
    QList<Entry> siblings;
    // Reads the projected outline, so moves and inserts still in the queue count. A parentID of
    // nullopt selects the top level.
    for (const Entry &candidate : outlineEntries()) {
        if (!candidate.deletedAt && candidate.collectionId == entry.collectionId &&
            candidate.parentId == parentID)
            siblings.append(candidate);
    }
    // Entries with equal positions keep their list order: positions 2, 1, 2 become 1 followed by
    // the two 2s as they stood.
    std::stable_sort(siblings.begin(), siblings.end(),
                     [](const Entry &a, const Entry &b) { return a.position < b.position; });
    return siblings;
}

std::optional<QString> AppModel::nextOutlineSibling(const Entry &after) const {
    // With siblings a, b, c, asking for b gives c. Asking for c, or for an entry no longer among
    // its siblings, gives nullopt, which callers pass on as having nothing to insert before.
    const QList<Entry> siblings = outlineSiblings(after, after.parentId);
    for (qsizetype i = 0; i < siblings.size(); ++i) {
        if (siblings[i].id == after.id)
            return i + 1 < siblings.size() ? std::optional<QString>(siblings[i + 1].id) : std::nullopt;
    }
    return std::nullopt;
}

QString AppModel::insertOutlineEntry(const QString &collectionID, const QString &placement,
                                     const std::optional<Entry> &relativeTo, bool child) {
    // The id is made here rather than by the core, so the entry can be selected and focused before
    // it is written.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);

    std::optional<QString> parentID;
    std::optional<QString> beforeID;
    // A child gets relativeTo as parent and no following sibling. Otherwise the entry goes right
    // behind relativeTo: after a, in a, b under p, it gets parent p and stands before b.
    if (child) {
        if (relativeTo)
            parentID = relativeTo->id;
    } else if (relativeTo) {
        parentID = relativeTo->parentId;
        beforeID = nextOutlineSibling(*relativeTo);
    }
    // The mark lets cleanupQuickAddPlaceholders find the entry later if it is left without being
    // worked on.
    m_quickAddPlaceholders.insert(id, collectionID);

    const Entry entry = quickAddEntry(id, collectionID, parentID, placement, now);
    enqueueOutline(OutlineChange::Insert{entry, beforeID});

    // Selection and focus follow the enqueue, since views that look the id up in outlineEntries
    // need the insert to be there.
    setSelectedEntryID(id);
    setOutlineFocus(OutlineFocusRequest{QUuid::createUuid(), id, collectionID, placement, true});
    return id;
}

void AppModel::nestOutlineEntry(const Entry &given, bool outdent) {
    const QList<Entry> outline = outlineEntries();
    // The caller's copy may be older than the queue, so the projected entry decides parent and
    // placement; the copy serves only if the id is not found.
    const Entry entry = findEntry(outline, given.id).value_or(given);
    if (outdent) {
        if (!entry.parentId)
            return;
        // Outdenting puts the entry right behind its parent, one level up. If e is a child of p
        // and q follows p, e moves to p's parent, before q. Top-level entries return above.
        const std::optional<Entry> parent = findEntry(outline, *entry.parentId);
        if (!parent)
            return;
        enqueueOutline(
            OutlineChange::Move{entry.id, parent->parentId, nextOutlineSibling(*parent), entry.placement});
    } else {
        QList<Entry> siblings = outlineSiblings(entry, entry.parentId);
        // The entry may only nest under a sibling of its own placement, so the others are dropped
        // before looking for the one in front.
        siblings.removeIf([&](const Entry &sibling) { return sibling.placement != entry.placement; });
        const auto found = std::find_if(siblings.cbegin(), siblings.cend(),
                                        [&](const Entry &sibling) { return sibling.id == entry.id; });
        // The first sibling has nothing in front to nest under. With a, b, indenting b makes it a
        // child of a, while indenting a does nothing, not even a focus request.
        if (found == siblings.cend() || found == siblings.cbegin())
            return;
        enqueueOutline(OutlineChange::Move{entry.id, std::prev(found)->id, std::nullopt, entry.placement});
    }
    setOutlineFocus(
        OutlineFocusRequest{QUuid::createUuid(), entry.id, entry.collectionId, entry.placement, false});
}

// ----- Title drafts -------------------------------------------------------------------------------------

void AppModel::setInlineTitleDraft(const QString &entryID, InlineTitleDraft draft) {
    m_inlineTitleDrafts.insert(entryID, std::move(draft));
}

void AppModel::removeInlineTitleDraft(const QString &entryID) {
    m_inlineTitleDrafts.remove(entryID);
}

void AppModel::removeQuickAddPlaceholder(const QString &entryID) {
    m_quickAddPlaceholders.remove(entryID);
}

void AppModel::commitInlineDrafts() {
    if (m_inlineTitleDrafts.isEmpty())
        return;
    // The drafts are moved out before the loop, because enqueueOutline emits signals and a slot
    // that touches the member must not disturb the iteration.
    const QMap<QString, InlineTitleDraft> drafts = std::exchange(m_inlineTitleDrafts, {});
    // Renames queued for earlier drafts change titles only, never which entries exist, so one projection
    // serves every lookup.
    QSet<QString> present;
    for (const Entry &entry : outlineEntries()) {
        if (drafts.contains(entry.id))
            present.insert(entry.id);
    }
    for (auto it = drafts.cbegin(); it != drafts.cend(); ++it) {
        // A draft whose entry has gone is dropped silently; it has already left
        // m_inlineTitleDrafts.
        if (!present.contains(it.key()))
            continue;
        const QString title = it->title.trimmed();
        // Blank titles never overwrite the stored one. " Plan " over an original "Plan" trims to
        // the same text and queues nothing.
        if (title.isEmpty() || title == it->originalTitle)
            continue;
        // An entry given a title counts as worked on, so leaving the page will not remove it.
        m_quickAddPlaceholders.remove(it.key());
        enqueueOutline(OutlineChange::Rename{it.key(), it->originalTitle, title});
    }
}

void AppModel::rebaseNoteDrafts(const QList<Entry> &from, const QList<Entry> &to) {
    if (m_entryDrafts.isEmpty())
        return;
    setEntryDrafts(rebaseEntryDrafts(m_entryDrafts, from, to));
}

// ----- Quick-add clean-up -------------------------------------------------------------------------------

QCoro::Task<void> AppModel::cleanupQuickAddPlaceholders(QString collection) {
    const QPointer<AppModel> self(this);
    // Committed first, so that an entry whose title was just typed loses its mark before the marks
    // are collected.
    commitInlineDrafts();
    QStringList collected;
    // The set is fixed before the wait: entries added while the writer finishes are left for a
    // later clean-up.
    for (auto it = m_quickAddPlaceholders.cbegin(); it != m_quickAddPlaceholders.cend(); ++it) {
        if (it.value() == collection)
            collected.append(it.key());
    }
    if (collected.isEmpty())
        co_return;
    const bool alive = co_await waitForOutlineWriter();
    if (!alive)
        co_return;
    // Read after the wait, because the user may have come back to the collection meanwhile. In
    // that case, or with unsent changes, the marks stay for the next time the page is left.
    const QString here = section();
    if (!m_outlineChanges.isEmpty() || m_outlineWriteError ||
        (collectionID() == collection &&
         (here == QLatin1String("collections") || here == QLatin1String("roadmap"))))
        co_return;

    const std::optional<QString> dictated = dictatedNoteEntryID();
    const QStringList worked = workedOnQuickAdds(collected, outlineEntries());
    for (const QString &id : worked)
        m_quickAddPlaceholders.remove(id);
    QStringList removable;
    for (const QString &id : std::as_const(collected)) {
        // Skips entries worked on, holding a draft, open in detail or receiving dictation. With a,
        // b, c collected, a worked on and b open in detail, only c is sent.
        if (!m_quickAddPlaceholders.contains(id) || m_entryDrafts.contains(id) ||
            m_inlineTitleDrafts.contains(id) || m_detailEntryID == id || dictated == id)
            continue;
        removable.append(id);
    }
    if (removable.isEmpty()) {
        // Entries that were kept lose their marks as well, so they are not considered again the
        // next time the page is left.
        for (const QString &id : std::as_const(collected))
            m_quickAddPlaceholders.remove(id);
        co_return;
    }

    QJsonObject params;
    params.insert(QString::fromUtf8("entryIds"), QJsonArray::fromStringList(removable));
    const std::shared_ptr<DesktopCoreCalling> client = m_client;
    try {
        co_await client->call(QString::fromUtf8("entry.cleanup"), params);
    } catch (const std::exception &error) {
        // After a failure the marks remain, so leaving the page again repeats the attempt.
        if (self)
            setErrorMessage(failureText(error));
        co_return;
    }
    if (!self)
        co_return;
    co_await refresh();
    if (!self)
        co_return;
    // A kept entry was left alone once; it is no longer a placeholder either.
    for (const QString &id : std::as_const(collected))
        m_quickAddPlaceholders.remove(id);
}

// ----- Multi-entry actions and list paste ---------------------------------------------------------------

void AppModel::batchOutline(const QList<Entry> &entries, const QString &action, const QJsonObject &extra) {
    commitInlineDrafts();
    const std::optional<QString> placement = stringValue(extra, QStringLiteral("placement"));
    // Only a move with a placement goes through the queue, where it shows at once. Other actions,
    // including a move without a placement, are sent directly once the queue is empty.
    if (action == QLatin1String("move") && !extra.isEmpty() && placement) {
        QSet<QString> ids;
        for (const Entry &entry : entries)
            ids.insert(entry.id);
        const QStringList roots = OutlineChange::selectionRoots(ids, outlineEntries());
        // Moving no roots would be an empty request, so nothing is queued; the call still ends
        // here and does not fall through to the batch.
        if (!roots.isEmpty()) {
            enqueueOutline(OutlineChange::MoveSelection{roots, stringValue(extra, QStringLiteral("parentId")),
                                                        stringValue(extra, QStringLiteral("beforeId")),
                                                        *placement});
        }
        return;
    }
    sendOutlineBatch(entries, action, extra);
}

QCoro::Task<void> AppModel::sendOutlineBatch(QList<Entry> entries, QString action, QJsonObject extra) {
    const bool settled = co_await outlineWritesSettled(batchRefused);
    if (!settled)
        co_return;
    // Revisions from the latest snapshot (its first entry with the id), else from the caller's copy.
    QSet<QString> wanted;
    for (const Entry &entry : std::as_const(entries))
        wanted.insert(entry.id);
    QHash<QString, qint64> revisions;
    for (const Entry &stored : std::as_const(m_snapshot.entries)) {
        if (wanted.contains(stored.id) && !revisions.contains(stored.id))
            revisions.insert(stored.id, stored.revision);
    }
    QJsonArray items;
    for (const Entry &entry : std::as_const(entries)) {
        // If the snapshot holds revision 7 and the caller's copy says 5, 7 is sent; 5 is used only
        // when the snapshot lacks the entry.
        items.append(
            QJsonObject{{QString::fromUtf8("id"), entry.id},
                        {QString::fromUtf8("expectedRevision"), revisions.value(entry.id, entry.revision)}});
    }
    QJsonObject params = extra;
    // Inserted after extra is copied, so these two keys win over entries of the same name in it.
    params.insert(QString::fromUtf8("action"), action);
    params.insert(QString::fromUtf8("entries"), items);

    co_await sendAct(QString::fromUtf8("entry.batch"), params);
}

void AppModel::pasteOutline(const QString &text, const QString &collectionID,
                            const std::optional<Entry> &relativeTo, bool replace) {
    // Runs before the wait in sendOutlinePaste, so that the renames it queues are given to the
    // writer ahead of the paste.
    commitInlineDrafts();
    sendOutlinePaste(text, collectionID, relativeTo, replace);
}

QCoro::Task<void> AppModel::sendOutlinePaste(QString text, QString collectionID,
                                             std::optional<Entry> relativeTo, bool replace) {
    const bool alive = co_await waitForOutlineWriter();
    if (!alive)
        co_return;
    // Keys that do not apply are left out: the core reads absent, never null.
    QJsonObject params{{QString::fromUtf8("collectionId"), collectionID},
                       {QString::fromUtf8("placement"), QString::fromUtf8("backlog")},
                       {QString::fromUtf8("text"), text}};
    if (relativeTo) {
        if (relativeTo->parentId)
            params.insert(QString::fromUtf8("parentId"), *relativeTo->parentId);
        // Looked up after the wait, so it reflects what the writer has merged. For the last
        // sibling the key is left out.
        if (const std::optional<QString> next = nextOutlineSibling(*relativeTo))
            params.insert(QString::fromUtf8("beforeId"), *next);
        if (replace) {
            params.insert(QString::fromUtf8("replaceId"), relativeTo->id);
            // The writer may have raised the revision since the caller took its copy, so the
            // snapshot's value is preferred.
            params.insert(QString::fromUtf8("expectedRevision"),
                          latestRevision(m_snapshot.entries, *relativeTo));
        }
    }
    co_await sendAct(QString::fromUtf8("entry.paste"), params);
}

} // namespace kelm
