#include "state/entry_draft_store.h"

#include "platform/defaults.h"
#include "state/outline_editor.h"

namespace kelm {

EntryDraftStore::EntryDraftStore(OutlineEditor &outline, Defaults &defaults, const QString &workspace,
                                 QObject *parent)
    : QObject(parent)
    , m_outline(outline)
    , m_defaults(defaults)
    , m_key(QStringLiteral("outline.entryDrafts.") + workspace) {
    restore();
    connect(&outline, &OutlineEditor::entryDraftsChanged, this, &EntryDraftStore::save);
}

void EntryDraftStore::restore() {
    const std::optional<QJsonObject> saved = m_defaults.object(m_key);
    if (!saved)
        return;
    QMap<QString, EntryDraft> drafts = m_outline.entryDrafts();
    for (auto it = saved->begin(); it != saved->end(); ++it) {
        const QJsonObject object = it.value().toObject();
        const QJsonValue title = object.value(QStringLiteral("title"));
        const QJsonValue notes = object.value(QStringLiteral("notes"));
        const QJsonValue revision = object.value(QStringLiteral("revision"));
        // A draft typed since start-up wins; a record of another shape is left out, not guessed at.
        if (it.key().isEmpty() || drafts.contains(it.key()) || !title.isString() || !notes.isString() ||
            !revision.isDouble())
            continue;
        drafts.insert(it.key(), EntryDraft{title.toString(), notes.toString(), qint64(revision.toDouble())});
    }
    m_saved = *saved;
    m_outline.setEntryDrafts(std::move(drafts));
    save();
}

void EntryDraftStore::save() {
    QJsonObject record;
    const QMap<QString, EntryDraft> &drafts = m_outline.entryDrafts();
    for (auto it = drafts.cbegin(); it != drafts.cend(); ++it) {
        record.insert(it.key(), QJsonObject{{QStringLiteral("title"), it->title},
                                            {QStringLiteral("notes"), it->notes},
                                            {QStringLiteral("revision"), double(it->revision)}});
    }
    if (record == m_saved)
        return;
    m_saved = record;
    if (record.isEmpty())
        m_defaults.remove(m_key);
    else
        m_defaults.setValue(m_key, record);
}

} // namespace kelm
