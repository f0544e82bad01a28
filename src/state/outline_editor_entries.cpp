// Entry selection, planning and the entry actions that the outline and the entry screens share.
#include "state/outline_editor.h"

#include "core/core_calling.h"
#include "core/failure_text.h"
#include "outline/roadmap_presentation.h"
#include "platform/detached_task.h"
#include "state/outline_editor_marking.h"
#include "state/snapshot_store.h"

#include <QHash>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>

namespace kelm {

namespace {

const QString planningRefused = QStringLiteral("Save or discard pending outline changes before planning.");
const QString entryActionRefused =
    QStringLiteral("Save or discard pending outline changes before changing entries.");

// The entry's id and expected revision, then the action's own keys.
QJsonObject entryActionParams(const QString &id, qint64 revision, const QJsonObject &extra) {
    QJsonObject params;
    params.insert(QString::fromUtf8("id"), id);
    params.insert(QString::fromUtf8("expectedRevision"), revision);
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        params.insert(it.key(), it.value());
    return params;
}

std::optional<Entry> firstWithID(const QList<Entry> &entries, const std::optional<QString> &id) {
    if (!id)
        return std::nullopt;
    for (const Entry &entry : entries) {
        if (entry.id == *id)
            return entry;
    }
    return std::nullopt;
}

} // namespace

QList<Entry> OutlineEditor::outlineEntries(const QString &placement) const {
    if (placement != QLatin1String("roadmap"))
        return outlineEntries();
    QSet<QString> closedTasks;
    for (const TaskRun &run : m_store.snapshot().runs) {
        if (run.status == QLatin1String("completed") || run.status == QLatin1String("cancelled"))
            closedTasks.insert(run.entryId);
    }
    return RoadmapPresentation::openEntries(outlineEntries(), closedTasks);
}

std::optional<Entry> OutlineEditor::selectedEntry() const {
    return firstWithID(outlineEntries(), m_selectedEntryID);
}

std::optional<Entry> OutlineEditor::detailEntry() const {
    return firstWithID(outlineEntries(), m_detailEntryID);
}

bool OutlineEditor::entryIsSaving(const QString &entryID) const {
    const QList<OutlineChange> &changes = m_queue.changes();
    return std::any_of(changes.cbegin(), changes.cend(),
                       [&](const OutlineChange &change) { return change.concerns(entryID); });
}

void OutlineEditor::showEntryDetails(const Entry &entry) {
    commitInlineDrafts();
    const QList<Entry> &outline = outlineEntries();
    const bool live = std::any_of(outline.cbegin(), outline.cend(), [&](const Entry &candidate) {
        return candidate.id == entry.id && !candidate.deletedAt;
    });
    if (!live)
        return;
    setSelectedEntryID(entry.id);
    setDetailEntryID(entry.id);
}

// ----- Planning -----------------------------------------------------------------------------------------

void OutlineEditor::cancelEntryPlanning() {
    m_planningTask = 0; // the preparing task sees another generation and stops
    if (m_planningRequest)
        setPlanningRequest(std::nullopt);
}

void OutlineEditor::showEntryPlanning(const Entry &entry, bool markAsMilestone) {
    cancelEntryPlanning();
    commitInlineDrafts();
    const quint64 generation = ++m_lastPlanningTask;
    m_planningTask = generation;
    detach(prepareEntryPlanning(entry, markAsMilestone, generation), "Entry planning");
}

QCoro::Task<void> OutlineEditor::prepareEntryPlanning(Entry entry, bool markAsMilestone, quint64 generation) {
    const QPointer<OutlineEditor> self(this);
    const bool alive = co_await waitForOutlineWriter();
    if (!alive)
        co_return;
    if (m_planningTask != generation)
        co_return;
    if (!m_queue.isEmpty()) {
        m_store.setErrorMessage(planningRefused);
        co_return;
    }
    // The plan is written later with the revision taken here.
    const bool current = co_await outlineRevisionsCurrent();
    if (!self || m_planningTask != generation)
        co_return;
    if (!current) {
        m_store.setErrorMessage(revisionsStaleMessage());
        co_return;
    }
    if (!m_queue.isEmpty()) {
        m_store.setErrorMessage(planningRefused);
        co_return;
    }
    // The stored version, with its current revision, not the caller's copy.
    for (const Entry &stored : m_store.snapshot().entries) {
        if (stored.id == entry.id && !stored.deletedAt) {
            const Entry latest = stored;
            setSelectedEntryID(latest.id);
            setPlanningRequest(EntryPlanningRequest{latest, markAsMilestone});
            co_return;
        }
    }
}

// ----- Marking rule -------------------------------------------------------------------------------------

bool OutlineEditor::canMarkAsTask(const Entry &entry) const {
    if (entry.isTask || entry.suggestion != QLatin1String("accepted"))
        return false;
    const QList<Entry> &outline = outlineEntries();
    // Every snapshot, runs included, moves the entries' version; every queued change the queue's. An
    // index that still fits (a rename moves both) is kept.
    if (!m_taskMarking || m_taskMarkingEntries != m_store.entriesVersion() ||
        m_taskMarkingQueue != m_queue.version()) {
        const QList<TaskRun> &runs = m_store.snapshot().runs;
        // Changes queued since leave the entries where they stood, so the index looks at the entries they
        // changed alone; an insert appends its entry, which the index takes in rather than indexing every
        // entry again.
        const std::optional<QList<qsizetype>> changed =
            m_taskMarking ? m_queue.changedSince(m_taskMarkingGeneration) : std::nullopt;
        const bool followed = changed && (m_taskMarking->fitsChanged(outline, *changed, runs) ||
                                          m_taskMarking->extend(outline, runs, &*changed));
        if (!m_taskMarking ||
            (!followed && !m_taskMarking->fits(outline, runs) && !m_taskMarking->extend(outline, runs))) {
            m_taskMarking.reset(); // one index in memory at a time
            m_taskMarking = std::make_unique<TaskMarkingIndex>(outline, runs);
            ++m_taskMarkingBuilds;
        }
        m_taskMarkingEntries = m_store.entriesVersion();
        m_taskMarkingQueue = m_queue.version();
        m_taskMarkingGeneration = m_queue.generation();
    }
    return m_taskMarking->canMarkAsTask(entry);
}

// ----- Actions ------------------------------------------------------------------------------------------

void OutlineEditor::act(const QString &method, const QJsonObject &params) {
    detach(sendAct(method, params), "A core action");
}

QCoro::Task<void> OutlineEditor::sendAct(QString method, QJsonObject params) {
    const QPointer<OutlineEditor> self(this);
    const std::shared_ptr<DesktopCoreCalling> client = m_store.sharedClient();
    try {
        // The reply is not used; whether it reads as an object does not matter either.
        co_await client->call(method, params);
    } catch (const std::exception &error) {
        if (self)
            m_store.setErrorMessage(failureText(error));
        co_return;
    }
    if (self)
        co_await m_store.refresh();
}

void OutlineEditor::entryAction(const QString &method, const Entry &entry, const QJsonObject &extra) {
    commitInlineDrafts();
    if (method == QLatin1String("entry.trash")) {
        enqueueOutline(OutlineChange::Trash{entry.id});
        return;
    }
    // Whether the action waits for pending writes is decided now, not when its task runs.
    detach(sendEntryAction(method, entry, extra, !m_queue.isEmpty()), "An entry action");
}

QCoro::Task<void> OutlineEditor::entryActionAndWait(QString method, Entry entry, QJsonObject extra) {
    commitInlineDrafts();
    if (method == QLatin1String("entry.trash")) {
        enqueueOutline(OutlineChange::Trash{entry.id});
        co_return;
    }
    co_await sendEntryAction(method, entry, extra, !m_queue.isEmpty());
}

QCoro::Task<void> OutlineEditor::sendEntryAction(QString method, Entry entry, QJsonObject extra,
                                                 bool waitForWrites) {
    if (waitForWrites) {
        // Not sent while changes stay queued; the owner is told why rather than seeing nothing happen.
        const bool settled = co_await outlineWritesSettled(entryActionRefused);
        if (!settled)
            co_return;
    }
    const bool refreshing = m_outlineRevisionsNeedRefresh;
    const bool ready = co_await revisionsReady(entryActionRefused);
    if (!ready)
        co_return;
    // The caller's copy, unless writes or a refresh since have given the entry a newer revision.
    qint64 revision = entry.revision;
    if (waitForWrites || refreshing) {
        if (const std::optional<Entry> stored = firstWithID(m_store.snapshot().entries, entry.id))
            revision = stored->revision;
    }
    const QJsonObject params = entryActionParams(entry.id, revision, extra);
    co_await sendAct(method, params);
}

void OutlineEditor::moveBy(const Entry &entry, int direction) {
    const QList<Entry> siblings = outlineSiblings(entry, entry.parentId);
    const auto found = std::find_if(siblings.cbegin(), siblings.cend(),
                                    [&](const Entry &sibling) { return sibling.id == entry.id; });
    if (found == siblings.cend())
        return;
    const qsizetype index = found - siblings.cbegin();

    std::optional<QString> beforeID;
    if (direction < 0 && index > 0) {
        beforeID = siblings[index - 1].id;
    } else if (direction > 0 && index + 1 < siblings.size()) {
        if (index + 2 < siblings.size())
            beforeID = siblings[index + 2].id;
    } else {
        return;
    }
    commitInlineDrafts();
    enqueueOutline(OutlineChange::Move{entry.id, entry.parentId, beforeID, entry.placement});
}

} // namespace kelm
