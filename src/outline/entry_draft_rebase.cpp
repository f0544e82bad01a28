/*
 * Works in two passes: the first notes the old entry of each draft in `from`, the second walks
 * `to` and rewrites the drafts that pass the checks. Starting from a copy of all drafts means that
 * skipping one leaves it unchanged in the result.
 */
#include "outline/entry_draft_rebase.h"

#include <QHash>

#include <vector>

namespace kelm {

namespace {

// Snapshots are large and drafts few: every entry id is looked up, so a handful of draft ids are
// compared directly, which is cheaper than hashing each id.
class DraftIds {
public:
    explicit DraftIds(QStringList ids)
        : m_ids(std::move(ids)) {
        // With eight ids or fewer the hash stays empty, which tells indexOf() to search the list
        // directly.
        if (m_ids.size() > 8) {
            for (qsizetype i = 0; i < m_ids.size(); ++i)
                m_index.insert(m_ids.at(i), i);
        }
    }

    qsizetype indexOf(const QString &id) const {
        if (m_index.isEmpty())
            return m_ids.indexOf(id);
        return m_index.value(id, -1);
    }
    const QString &at(qsizetype index) const { return m_ids.at(index); }
    qsizetype size() const { return m_ids.size(); }

private:
    QStringList m_ids;
    QHash<QString, qsizetype> m_index;
};

} // namespace

QMap<QString, EntryDraft> rebaseEntryDrafts(const QMap<QString, EntryDraft> &drafts, const QList<Entry> &from,
                                            const QList<Entry> &to) {
    if (drafts.isEmpty())
        return drafts;
    const DraftIds ids(drafts.keys());
    std::vector<const Entry *> previous(size_t(ids.size()), nullptr);
    for (const Entry &entry : from) {
        const qsizetype index = ids.indexOf(entry.id);
        // When `from` repeats an id, its first entry counts.
        if (index >= 0 && !previous[size_t(index)])
            previous[size_t(index)] = &entry;
    }
    QMap<QString, EntryDraft> result = drafts;
    for (const Entry &next : to) {
        const qsizetype index = ids.indexOf(next.id);
        if (index < 0 || !previous[size_t(index)])
            continue;
        const Entry &before = *previous[size_t(index)];
        EntryDraft &draft = result[ids.at(index)];
        if (draft.revision != before.revision || before.notes != next.notes)
            continue;
        const bool titleKept = next.title == before.title;
        const bool ownerKeptTitle = draft.title == before.title;
        // Old title "A", draft "B", new "C" is a conflict and the draft stays; with new "B" both
        // sides agree and it moves on.
        if (!titleKept && !ownerKeptTitle && draft.title != next.title)
            continue;
        draft = EntryDraft{ownerKeptTitle ? next.title : draft.title, draft.notes, next.revision};
    }
    return result;
}

} // namespace kelm
