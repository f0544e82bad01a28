#include "state/entry_inspector_state.h"

#include "core/core_calling.h"
#include "core/failure_text.h"
#include "platform/detached_task.h"
#include "state/app_model.h"
#include "state/team_bridge.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace kelm {

namespace {

const QString saveRefused =
    QStringLiteral("Save or discard the pending outline changes first. Your notes are preserved.");

// The reply's "revision" when it is a whole number.
std::optional<qint64> replyRevision(const QByteArray &reply) {
    const QJsonValue value = QJsonDocument::fromJson(reply).object().value(QStringLiteral("revision"));
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (std::trunc(number) != number)
        return std::nullopt;
    return qint64(number);
}

} // namespace

EntryInspectorState::EntryInspectorState(AppModel &model, QString entryID, QObject *parent)
    : QObject(parent)
    , m_model(&model)
    , m_entryID(std::move(entryID)) {
    connect(&model, &AppModel::entryDraftsChanged, this, &EntryInspectorState::followDrafts);
    connect(&model, &AppModel::snapshotChanged, this, &EntryInspectorState::followEntry);
    connect(&model, &AppModel::outlineChangesChanged, this, &EntryInspectorState::followEntry);
}

std::optional<Entry> EntryInspectorState::entry() const {
    if (!m_model)
        return std::nullopt;
    for (const Entry &candidate : m_model->outlineEntries()) {
        if (candidate.id == m_entryID)
            return candidate.deletedAt ? std::nullopt : std::optional<Entry>(candidate);
    }
    return std::nullopt;
}

std::optional<EntryDraft> EntryInspectorState::draft() const {
    if (!m_model)
        return std::nullopt;
    const auto found = m_model->entryDrafts().constFind(m_entryID);
    if (found == m_model->entryDrafts().constEnd())
        return std::nullopt;
    return *found;
}

bool EntryInspectorState::dirty() const {
    const std::optional<Entry> current = entry();
    if (!current)
        return false;
    return m_title != current->title || m_notes != current->notes;
}

bool EntryInspectorState::conflict() const {
    const std::optional<Entry> current = entry();
    return current && m_revision != current->revision && dirty();
}

void EntryInspectorState::appear() {
    const std::optional<Entry> current = entry();
    m_seenEntryRevision = current ? std::optional<qint64>(current->revision) : std::nullopt;
    const std::optional<EntryDraft> stored = draft();
    m_seenDraftNotes = stored ? std::optional<QString>(stored->notes) : std::nullopt;
    // A draft begun from an older revision is offered beside what was saved since, never put over it.
    if (stored && current && stored->revision < current->revision &&
        (stored->title != current->title || stored->notes != current->notes)) {
        m_offered = stored;
        setText(current->title, current->notes, current->revision);
        m_showingSaved = true;
        emit changed();
    } else if (stored) {
        setText(stored->title, stored->notes, stored->revision);
    } else {
        loadFresh();
    }
}

void EntryInspectorState::takeOfferedDraft() {
    const std::optional<Entry> current = entry();
    if (!m_offered || !current || m_saving)
        return; // a save in flight owns the text until it ends
    const EntryDraft offered = *std::exchange(m_offered, std::nullopt);
    m_showingSaved = false;
    setText(offered.title, offered.notes, current->revision);
    storeDraft();
    emit changed();
}

void EntryInspectorState::setTitle(const QString &title) {
    if (title == m_title)
        return;
    m_showingSaved = false;
    m_title = title;
    storeDraft();
    emit changed();
}

void EntryInspectorState::setNotes(const QString &notes) {
    if (notes == m_notes)
        return;
    m_showingSaved = false;
    m_notes = notes;
    storeDraft();
    emit changed();
}

void EntryInspectorState::storeDraft() {
    if (!m_model || m_revision < 1)
        return; // nothing loaded yet: an empty editor must not become a draft
    QMap<QString, EntryDraft> drafts = m_model->entryDrafts();
    if (dirty()) {
        const EntryDraft next{m_title, m_notes, m_revision};
        if (drafts.value(m_entryID) == next && drafts.contains(m_entryID))
            return;
        drafts.insert(m_entryID, next);
    } else if (m_offered && drafts.contains(m_entryID) && drafts.value(m_entryID) == *m_offered) {
        return; // the saved text shown beside the offered draft does not drop it
    } else if (!drafts.remove(m_entryID)) {
        return;
    }
    m_model->setEntryDrafts(std::move(drafts));
}

void EntryInspectorState::loadFresh() {
    m_offered.reset();
    if (const std::optional<Entry> current = entry())
        setText(current->title, current->notes, current->revision);
    setError(std::nullopt);
    if (m_model && m_model->entryDrafts().contains(m_entryID)) {
        QMap<QString, EntryDraft> drafts = m_model->entryDrafts();
        drafts.remove(m_entryID);
        m_model->setEntryDrafts(std::move(drafts));
    }
}

void EntryInspectorState::setText(const QString &title, const QString &notes, qint64 revision) {
    if (title == m_title && notes == m_notes && revision == m_revision)
        return;
    m_title = title;
    m_notes = notes;
    m_revision = revision;
    emit textReplaced();
    emit changed();
}

void EntryInspectorState::setSaving(bool saving) {
    if (saving == m_saving)
        return;
    m_saving = saving;
    emit changed();
}

void EntryInspectorState::setError(std::optional<QString> error) {
    if (error == m_error)
        return;
    m_error = std::move(error);
    emit changed();
}

// A dictated note appended to the draft shows in the editor, with the draft's title and revision.
void EntryInspectorState::followDrafts() {
    const std::optional<EntryDraft> stored = draft();
    const std::optional<QString> notes = stored ? std::optional<QString>(stored->notes) : std::nullopt;
    if (notes == m_seenDraftNotes)
        return;
    m_seenDraftNotes = notes;
    if (stored && stored->notes != m_notes)
        setText(stored->title, stored->notes, stored->revision);
}

// A newer version of the entry: a clean editor follows it, a draft re-based onto it is taken, and any
// other draft stays as it is while the conflict notice shows.
void EntryInspectorState::followEntry() {
    const std::optional<Entry> current = entry();
    if (!current || m_seenEntryRevision == current->revision)
        return;
    m_seenEntryRevision = current->revision;
    const std::optional<EntryDraft> stored = draft();
    if (stored && stored->revision == current->revision)
        setText(stored->title, stored->notes, stored->revision);
    else if (!stored)
        loadFresh();
    else if (m_offered && m_showingSaved)
        setText(current->title, current->notes, current->revision); // the newest saved text, the draft beside
    else
        emit changed(); // the conflict notice may show now
}

void EntryInspectorState::save() {
    detach(saveAndWait(), "An entry save");
}

QCoro::Task<void> EntryInspectorState::saveAndWait() {
    if (m_saving || !m_model)
        co_return;
    storeDraft();
    m_model->commitInlineDrafts();
    setSaving(true);

    const QPointer<EntryInspectorState> self(this);
    const QPointer<AppModel> model = m_model;
    const QString entryID = m_entryID;
    const bool alive = co_await model->waitForOutlineWriter();
    if (!self || !model || !alive)
        co_return;
    if (!model->outlineChanges().isEmpty()) {
        setSaving(false);
        setError(saveRefused); // the draft stays in the model
        co_return;
    }

    const EntryDraft submitted = draft().value_or(EntryDraft{m_title, m_notes, m_revision});
    const QJsonObject params = entryDraftSaveParams(entryID, submitted);
    const QString method = QStringLiteral("entry.update");
    QByteArray reply;
    try {
        reply = co_await model->client().call(method, params);
    } catch (const std::exception &error) {
        if (self) {
            setError(failureText(error));
            setSaving(false);
        }
        co_return;
    }
    if (!model)
        co_return;
    const std::optional<qint64> written = replyRevision(reply);
    co_await model->refresh();
    if (!model)
        co_return;
    // Finished even when the inspector went away, so that no stale draft outlives the save.
    const qint64 revision = written.value_or(self ? m_revision : submitted.revision);
    const std::optional<EntryDraft> newer = model->completeNoteSave(entryID, submitted, revision);
    if (!self)
        co_return;
    if (newer)
        setText(newer->title, newer->notes, newer->revision);
    else
        setText(submitted.title, submitted.notes, revision);
    setError(std::nullopt);
    if (!newer) {
        // Dismissed while still saving: ended first, the save would disable the Save button that has the
        // keyboard, which would hand it on (and be heard) just before the inspector goes.
        emit dismissRequested();
        if (!self)
            co_return;
    }
    setSaving(false);
}

} // namespace kelm
