// The outline queue's single writer, the quick-add clean-up, multi-entry actions and list paste.
#include "state/outline_editor.h"

#include "core/core_calling.h"
#include "core/core_error.h"
#include "core/failure_text.h"
#include "dictation/team_dictation.h"
#include "model/decode_core_response.h"
#include "outline/outline_request.h"
#include "outline/quick_add.h"
#include "platform/detached_task.h"
#include "state/snapshot_store.h"
#include "team/model/team_model.h"

#include <QHash>
#include <QJsonArray>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>

namespace kelm {

namespace {

const QString entryUnavailable = QStringLiteral("The entry is no longer available. Refresh to review it.");
const QString revisionsNotRefreshed =
    QStringLiteral("Could not refresh entry revisions. Retry the pending changes.");
const QString writerInterrupted =
    QStringLiteral("Saving the outline stopped unexpectedly. Retry the pending changes.");
const QString batchRefused =
    QStringLiteral("Save or discard pending outline edits before changing the selection.");

const QString cleanupMethod = QStringLiteral("entry.cleanup");
const QString batchMethod = QStringLiteral("entry.batch");
const QString pasteMethod = QStringLiteral("entry.paste");

// The place of the first entry with the id, or -1.
qsizetype indexOfEntry(const QList<Entry> &entries, const QString &id) {
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries.at(i).id == id)
            return i;
    }
    return -1;
}

// The revision of the entry as the latest snapshot has it, else as the caller's copy had it.
qint64 latestRevision(const QList<Entry> &snapshotEntries, const Entry &entry) {
    for (const Entry &stored : snapshotEntries) {
        if (stored.id == entry.id)
            return stored.revision;
    }
    return entry.revision;
}

std::optional<QString> stringValue(const QJsonObject &object, const QString &key) {
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

QJsonObject cleanupParams(const QStringList &entryIDs) {
    QJsonObject params;
    params.insert(QString::fromUtf8("entryIds"), QJsonArray::fromStringList(entryIDs));
    return params;
}

// Revisions from the latest snapshot (its first entry with the id), else from the caller's copy.
QJsonObject batchParams(const QList<Entry> &entries, const QList<Entry> &snapshotEntries,
                        const QString &action, const QJsonObject &extra) {
    QSet<QString> wanted;
    for (const Entry &entry : entries)
        wanted.insert(entry.id);
    QHash<QString, qint64> revisions;
    for (const Entry &stored : snapshotEntries) {
        if (wanted.contains(stored.id) && !revisions.contains(stored.id))
            revisions.insert(stored.id, stored.revision);
    }
    QJsonArray items;
    for (const Entry &entry : entries) {
        QJsonObject item;
        item.insert(QString::fromUtf8("id"), entry.id);
        item.insert(QString::fromUtf8("expectedRevision"), revisions.value(entry.id, entry.revision));
        items.append(item);
    }
    QJsonObject params = extra;
    params.insert(QString::fromUtf8("action"), action);
    params.insert(QString::fromUtf8("entries"), items);
    return params;
}

// Keys that do not apply are left out: the core reads absent, never null.
QJsonObject pasteParams(const QString &text, const QString &collectionID,
                        const std::optional<Entry> &relativeTo, const std::optional<QString> &beforeID,
                        bool replace, qint64 replacedRevision) {
    QJsonObject params;
    params.insert(QString::fromUtf8("collectionId"), collectionID);
    params.insert(QString::fromUtf8("placement"), QString::fromUtf8("backlog"));
    params.insert(QString::fromUtf8("text"), text);
    if (relativeTo) {
        if (relativeTo->parentId)
            params.insert(QString::fromUtf8("parentId"), *relativeTo->parentId);
        if (beforeID)
            params.insert(QString::fromUtf8("beforeId"), *beforeID);
        if (replace) {
            params.insert(QString::fromUtf8("replaceId"), relativeTo->id);
            params.insert(QString::fromUtf8("expectedRevision"), replacedRevision);
        }
    }
    return params;
}

} // namespace

// ----- Writer -------------------------------------------------------------------------------------------

QCoro::Task<bool> OutlineEditor::waitForOutlineWriter() {
    if (!m_outlineWriterRunning)
        co_return true;
    const QPointer<OutlineEditor> self(this);
    const bool stopped = co_await m_writerWaiters.wait();
    co_return stopped && !self.isNull();
}

QCoro::Task<bool> OutlineEditor::outlineWritesSettled(QString refusal) {
    const bool alive = co_await waitForOutlineWriter();
    if (!alive)
        co_return false;
    if (!m_queue.isEmpty()) {
        m_store.setErrorMessage(refusal);
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> OutlineEditor::revisionsReady(QString refusal) {
    const QPointer<OutlineEditor> self(this);
    const bool current = co_await outlineRevisionsCurrent();
    if (!self)
        co_return false;
    if (!current) {
        m_store.setErrorMessage(revisionsStaleMessage());
        co_return false;
    }
    if (!refusal.isEmpty() && !m_queue.isEmpty()) { // queued while the revisions were fetched
        m_store.setErrorMessage(refusal);
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> OutlineEditor::outlineRevisionsCurrent() {
    if (!m_outlineRevisionsNeedRefresh)
        co_return true;
    const QPointer<OutlineEditor> self(this);
    co_await m_store.refresh(); // an applied snapshot clears the flag
    co_return self && !m_outlineRevisionsNeedRefresh;
}

void OutlineEditor::startOutlineWriter() {
    if (m_outlineWriterRunning || m_outlineWriteError || m_queue.isEmpty())
        return;
    m_outlineWriterRunning = true;
    detach(runOutlineWriter(), "The outline writer"); // waiters follow m_writerWaiters
}

void OutlineEditor::finishWriter(std::optional<QString> failure) {
    m_outlineWriterRunning = false;
    m_writerWaiters.notify(); // they go on from the event loop, after the signals below
    const QPointer<OutlineEditor> self(this);
    if (failure)
        setOutlineWriteError(failure);
    if (self)
        emit outlineWriterFinished();
}

void OutlineEditor::interruptWriter() {
    m_outlineWriterRunning = false;
    m_writerWaiters.notify();
    // The changes left pause until the owner retries or discards them, as after a failed write.
    const bool paused = !m_queue.isEmpty() && !m_outlineWriteError;
    if (paused)
        m_outlineWriteError = writerInterrupted;
    QMetaObject::invokeMethod(
        this,
        [this, paused] {
            const QPointer<OutlineEditor> self(this);
            queueChanged(); // the head may have gone without a word
            if (self && paused)
                emit outlineWriteErrorChanged();
            if (self)
                emit outlineWriterFinished();
        },
        Qt::QueuedConnection);
}

QCoro::Task<void> OutlineEditor::runOutlineWriter() {
    const QPointer<OutlineEditor> self(this);
    // Unless the loop ends through finishWriter(): a throw stops the writer all the same.
    const auto interrupted = qScopeGuard([self] {
        if (self && self->m_outlineWriterRunning)
            self->interruptWriter();
    });
    std::optional<QString> failure;
    while (!failure && !m_queue.isEmpty()) {
        const std::optional<QString> written = co_await writeOutlineHead();
        if (!self)
            co_return;
        failure = written;
    }
    finishWriter(failure);
}

QCoro::Task<std::optional<QString>> OutlineEditor::writeOutlineHead() {
    const QPointer<OutlineEditor> self(this);
    const std::shared_ptr<DesktopCoreCalling> client = m_store.sharedClient();
    const OutlineChange head = m_queue.changes().first();

    if (outlineChangeNeedsRevisions(head)) {
        const bool current = co_await outlineRevisionsCurrent();
        if (!self)
            co_return std::nullopt;
        if (!current)
            co_return revisionsNotRefreshed;
    }
    if (headUnanswered()) {
        // Sent before without an answer: what the core holds now says whether it was applied meanwhile,
        // and a rename it applied is the owner's own, never a change made elsewhere.
        co_await m_store.refresh();
        if (!self)
            co_return std::nullopt;
        if (dropAppliedHead())
            co_return std::nullopt;
    }
    const std::optional<OutlineRequest> request = outlineRequest(head, m_store.snapshot().entries);
    if (!request)
        co_return entryUnavailable;

    QByteArray reply;
    try {
        reply = co_await client->call(request->method, request->params);
    } catch (const std::exception &error) {
        if (!self)
            co_return std::nullopt;
        // Only the core's own refusal says it did not apply the change.
        if (dynamic_cast<const CoreRefusal *>(&error))
            m_unansweredHead.reset();
        else
            m_unansweredHead = head.id;
        co_return failureText(error);
    }
    if (!self)
        co_return std::nullopt;
    m_unansweredHead.reset();

    // Only the writer removes changes while it runs, so the head is still the change just written.
    if (!request->returnsEntry) {
        co_await m_store.refresh(); // a failed refresh does not fail the write
        if (!self)
            co_return std::nullopt;
        m_queue.removeHead(head.id);
        queueChanged();
        co_return std::nullopt;
    }

    Entry returned;
    try {
        returned = decodeRecord<Entry>(reply); // one entry: small enough for the main thread
    } catch (const std::exception &error) {
        co_return failureText(error);
    }
    // From here to the signals nothing suspends: no view sees the entry merged while still queued.
    m_store.noteLocalWrite();
    if (std::holds_alternative<OutlineChange::Insert>(head.action))
        m_outlineRevisionsNeedRefresh = true;
    const QList<Collection> &collections = m_store.snapshot().collections;
    const bool collectionKnown =
        std::any_of(collections.cbegin(), collections.cend(),
                    [&](const Collection &collection) { return collection.id == returned.collectionId; });
    // A rename with no note drafts to carry over changes the one entry where it stands: the store's list
    // is copied only if someone else holds it.
    const qsizetype renamedAt = collectionKnown && m_entryDrafts.isEmpty() &&
                                        std::holds_alternative<OutlineChange::Rename>(head.action)
                                    ? indexOfEntry(m_store.snapshot().entries, returned.id)
                                    : -1;
    QList<Entry> merged;
    if (collectionKnown && renamedAt < 0) {
        merged = mergeWrittenEntry(head, m_store.snapshot().entries, returned);
        rebaseNoteDrafts(m_store.snapshot().entries, merged);
    }
    // Each store change is announced with the head gone.
    if (renamedAt >= 0) {
        m_queue.removeWrittenRename(head.id, m_store.snapshot().entries.at(renamedAt), returned);
        m_store.replaceEntry(renamedAt, returned);
    } else {
        m_queue.removeHead(head.id);
        if (collectionKnown)
            m_store.replaceEntries(std::move(merged));
    }
    if (!self)
        co_return std::nullopt;
    queueChanged();
    m_store.scheduleRefresh();
    co_return std::nullopt;
}

// ----- Quick-add clean-up -------------------------------------------------------------------------------

QCoro::Task<void> OutlineEditor::cleanupQuickAddPlaceholders(QString collection, PageCheck shown) {
    commitInlineDrafts();
    QStringList collected;
    for (auto it = m_quickAddPlaceholders.cbegin(); it != m_quickAddPlaceholders.cend(); ++it) {
        if (it.value() == collection)
            collected.append(it.key());
    }
    if (collected.isEmpty())
        co_return;
    QCoro::Task<void> removing = removeQuickAdds(collected, std::move(collection), std::move(shown), true);
    co_await std::move(removing);
}

QCoro::Task<void> OutlineEditor::abandonQuickAdd(QString entryID) {
    const auto mark = m_quickAddPlaceholders.constFind(entryID);
    if (mark == m_quickAddPlaceholders.cend())
        co_return;
    QCoro::Task<void> removing = removeQuickAdds({entryID}, mark.value(), {}, false);
    co_await std::move(removing);
}

QCoro::Task<void> OutlineEditor::removeQuickAdds(QStringList collected, QString collection, PageCheck shown,
                                                 bool departing) {
    const QPointer<OutlineEditor> self(this);
    // The insert itself goes through the writer first: the core removes only an entry it has.
    const bool alive = co_await waitForOutlineWriter();
    if (!alive || !self)
        co_return;
    if (!m_queue.isEmpty() || m_outlineWriteError || (shown && shown(collection)))
        co_return;

    const std::optional<QString> dictated = dictatedNoteEntryID();
    const QStringList worked = workedOnQuickAdds(collected, outlineEntries());
    for (const QString &id : worked)
        m_quickAddPlaceholders.remove(id);
    QStringList removable;
    for (const QString &id : std::as_const(collected)) {
        if (!m_quickAddPlaceholders.contains(id) || m_entryDrafts.contains(id) ||
            m_inlineTitleDrafts.contains(id) || m_detailEntryID == id || dictated == id)
            continue;
        removable.append(id);
    }
    if (removable.isEmpty()) {
        // An abandoned entry that something still holds stays marked for the departure's clean-up.
        if (departing)
            for (const QString &id : std::as_const(collected))
                m_quickAddPlaceholders.remove(id);
        co_return;
    }

    const QJsonObject params = cleanupParams(removable);
    const std::shared_ptr<DesktopCoreCalling> client = m_store.sharedClient();
    try {
        co_await client->call(cleanupMethod, params);
    } catch (const std::exception &error) {
        if (self)
            m_store.setErrorMessage(failureText(error));
        co_return;
    }
    if (!self)
        co_return;
    co_await m_store.refresh();
    if (!self)
        co_return;
    // A kept entry was left alone once; it is no longer a placeholder either.
    for (const QString &id : std::as_const(collected))
        m_quickAddPlaceholders.remove(id);
}

std::optional<QString> OutlineEditor::dictatedNoteEntryID() const {
    const std::optional<TeamConversationTarget> &target = m_team.dictation().target();
    if (!target || !target->note)
        return std::nullopt;
    return target->note->entryID;
}

// ----- Multi-entry actions and list paste ---------------------------------------------------------------

void OutlineEditor::batchOutline(const QList<Entry> &entries, const QString &action,
                                 const QJsonObject &extra) {
    commitInlineDrafts();
    const std::optional<QString> placement = stringValue(extra, QStringLiteral("placement"));
    if (action == QLatin1String("move") && !extra.isEmpty() && placement) {
        QSet<QString> ids;
        for (const Entry &entry : entries)
            ids.insert(entry.id);
        const QStringList roots = OutlineChange::selectionRoots(ids, outlineEntries());
        if (!roots.isEmpty()) {
            enqueueOutline(OutlineChange::MoveSelection{roots, stringValue(extra, QStringLiteral("parentId")),
                                                        stringValue(extra, QStringLiteral("beforeId")),
                                                        *placement});
        }
        return;
    }
    detach(sendOutlineBatch(entries, action, extra), "A multi-entry action");
}

QCoro::Task<void> OutlineEditor::sendOutlineBatch(QList<Entry> entries, QString action, QJsonObject extra) {
    const bool settled = co_await outlineWritesSettled(batchRefused);
    if (!settled)
        co_return;
    const bool ready = co_await revisionsReady(batchRefused);
    if (!ready)
        co_return;
    const QJsonObject params = batchParams(entries, m_store.snapshot().entries, action, extra);
    co_await sendAct(batchMethod, params);
}

void OutlineEditor::pasteOutline(const QString &text, const QString &collectionID,
                                 const std::optional<Entry> &relativeTo, bool replace) {
    commitInlineDrafts();
    detach(sendOutlinePaste(text, collectionID, relativeTo, replace), "A list paste");
}

QCoro::Task<void> OutlineEditor::sendOutlinePaste(QString text, QString collectionID,
                                                  std::optional<Entry> relativeTo, bool replace) {
    const bool alive = co_await waitForOutlineWriter();
    if (!alive)
        co_return;
    const bool replacing = replace && relativeTo;
    if (replacing) {
        QCoro::Task<bool> checking = revisionsReady(QString());
        const bool ready = co_await std::move(checking);
        if (!ready)
            co_return;
    }
    std::optional<QString> beforeID;
    qint64 replacedRevision = 0;
    if (relativeTo) {
        beforeID = nextOutlineSibling(*relativeTo);
        replacedRevision = latestRevision(m_store.snapshot().entries, *relativeTo);
    }
    const QJsonObject params =
        pasteParams(text, collectionID, relativeTo, beforeID, replace, replacedRevision);
    co_await sendAct(pasteMethod, params);
}

} // namespace kelm
