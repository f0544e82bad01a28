#include "outline/entry_draft_rebase.h"

#include <QHash>

namespace kelm {

QMap<QString, EntryDraft> rebaseEntryDrafts(const QMap<QString, EntryDraft> &drafts, const QList<Entry> &from,
                                            const QList<Entry> &to) {
    if (drafts.isEmpty())
        return drafts;
    // Only entries with a draft are indexed: snapshots are large, drafts are few.
    QHash<QString, const Entry *> previous;
    for (const Entry &entry : from) {
        if (drafts.contains(entry.id) && !previous.contains(entry.id))
            previous.insert(entry.id, &entry);
    }
    QMap<QString, EntryDraft> result = drafts;
    for (const Entry &next : to) {
        const auto draft = result.find(next.id);
        const auto old = previous.constFind(next.id);
        if (draft == result.end() || old == previous.cend())
            continue;
        const Entry &before = **old;
        if (draft->revision != before.revision || before.notes != next.notes)
            continue;
        const bool titleKept = next.title == before.title;
        const bool ownerKeptTitle = draft->title == before.title;
        if (!titleKept && !ownerKeptTitle && draft->title != next.title)
            continue;
        *draft = EntryDraft{ownerKeptTitle ? next.title : draft->title, draft->notes, next.revision};
    }
    return result;
}

} // namespace kelm
