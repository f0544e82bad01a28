/*
 * Keeps unsaved entry drafts across runs by mirroring the outline editor's drafts into the draft
 * store. Construction merges what the store and the older defaults hold into the editor; from then
 * on each entryDraftsChanged signal runs save, which compares the drafts with m_saved and writes
 * only the differences. m_saved must therefore match what the store holds, or a change would be
 * missed.
 */
#include "state/entry_draft_store.h"

#include "platform/defaults.h"
#include "platform/draft_store.h"
#include "state/outline_editor.h"

namespace kelm {

namespace {

std::optional<EntryDraft> draftOf(const QJsonObject &object) {
    const QJsonValue title = object.value(QStringLiteral("title"));
    const QJsonValue notes = object.value(QStringLiteral("notes"));
    const QJsonValue revision = object.value(QStringLiteral("revision"));
    // A missing key yields an undefined value, which fails these tests just as a wrong type does.
    if (!title.isString() || !notes.isString() || !revision.isDouble())
        return std::nullopt; // a record of another shape is left out, not guessed at
    return EntryDraft{title.toString(), notes.toString(), qint64(revision.toDouble())};
}

QJsonObject draftJson(const EntryDraft &draft) {
    // JSON numbers are doubles, so a revision survives the round trip exactly up to 2^53.
    return {{QStringLiteral("title"), draft.title},
            {QStringLiteral("notes"), draft.notes},
            {QStringLiteral("revision"), double(draft.revision)}};
}

} // namespace

// `drafts` must not be null, as it is dereferenced here; m_holder keeps the store alive for the
// m_drafts reference. The signal is connected after restore, so putting the drafts back does not
// trigger save halfway through.
EntryDraftStore::EntryDraftStore(OutlineEditor &outline, std::shared_ptr<DraftStore> drafts,
                                 Defaults &defaults, QObject *parent)
    : QObject(parent)
    , m_outline(outline)
    , m_holder(std::move(drafts))
    , m_drafts(*m_holder) {
    restore(defaults);
    connect(&outline, &OutlineEditor::entryDraftsChanged, this, &EntryDraftStore::save);
}

void EntryDraftStore::restore(Defaults &defaults) {
    QMap<QString, EntryDraft> drafts = m_outline.entryDrafts();
    const QString entryKind = QString::fromLatin1(kind);
    for (const QString &id : m_drafts.ids(entryKind)) {
        const std::optional<QJsonObject> kept = m_drafts.draft(entryKind, id);
        if (!kept)
            continue;
        // Recorded before the shape is checked: a malformed record has no draft to match it, so
        // the save below drops it from the store.
        m_saved.insert(id, *kept);
        // A draft typed since start-up wins.
        if (const std::optional<EntryDraft> draft = draftOf(*kept);
            draft && !id.isEmpty() && !drafts.contains(id))
            drafts.insert(id, *draft);
    }
    const QString legacy = legacyKey(m_drafts.workspace());
    const std::optional<QJsonObject> older = defaults.object(legacy);
    if (older) {
        for (auto it = older->begin(); it != older->end(); ++it) {
            // A value that is not an object becomes an empty one here, which draftOf rejects.
            // These drafts come last and only fill ids that neither the editor nor the store has.
            const std::optional<EntryDraft> draft = draftOf(it.value().toObject());
            if (draft && !it.key().isEmpty() && !drafts.contains(it.key()))
                drafts.insert(it.key(), *draft);
        }
    }
    m_outline.setEntryDrafts(std::move(drafts));
    save();
    // Moved into the store: on the disk there before it leaves the shared defaults, once.
    if (older && m_drafts.flush())
        defaults.remove(legacy);
}

void EntryDraftStore::save() {
    const QString entryKind = QString::fromLatin1(kind);
    QHash<QString, QJsonObject> now;
    const QMap<QString, EntryDraft> &drafts = m_outline.entryDrafts();
    for (auto it = drafts.cbegin(); it != drafts.cend(); ++it)
        now.insert(it.key(), draftJson(*it));
    // With m_saved {a, b} and now {b, c}, this pass drops a; the next keeps c, and b only if its
    // content changed.
    for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
        if (!now.contains(it.key()))
            m_drafts.drop(entryKind, it.key());
    }
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        // An id not saved before reads as an empty object, which never equals a draft's three
        // keys, so new drafts are written too.
        if (m_saved.value(it.key()) != it.value())
            m_drafts.keep(entryKind, it.key(), it.value());
    }
    m_saved = std::move(now);
}

} // namespace kelm
