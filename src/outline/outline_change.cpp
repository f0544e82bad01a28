#include "outline/outline_change.h"

#include "model/same_text.h"
#include "outline/keyed_entries.h"

#include <QHash>

#include <algorithm>
#include <numeric>

namespace kelm {

namespace {

void applyMove(const OutlineChange::Move &move, KeyedEntries &list) {
    const qsizetype index = list.indexOf(move.id);
    if (index < 0)
        return;
    const Entry &current = list.entry(index);
    const bool keepsParentAndPlacement =
        current.parentId == move.parentID && current.placement == move.placement;
    // The branch is only needed to refuse a move under itself or to carry the placement down.
    QList<qsizetype> branch;
    if (move.parentID || !keepsParentAndPlacement) {
        list.clearMarks();
        branch = list.markBranch(move.id);
        if (move.parentID && list.isMarked(*move.parentID))
            return;
    }
    list.setParent(index, move.parentID);
    if (!keepsParentAndPlacement) {
        for (qsizetype member : std::as_const(branch))
            list.at(member).placement = move.placement;
    }
    list.place(index, move.beforeID);
}

void applySelectionMove(const OutlineChange::MoveSelection &selection, KeyedEntries &list) {
    list.clearMarks();
    for (const QString &id : selection.ids)
        list.markBranch(id);
    if (selection.parentID && list.isMarked(*selection.parentID))
        return;
    if (selection.beforeID && list.isMarked(*selection.beforeID))
        return;
    for (const QString &id : selection.ids)
        applyMove(OutlineChange::Move{id, selection.parentID, selection.beforeID, selection.placement}, list);
}

void applyTrash(const OutlineChange::Trash &trash, KeyedEntries &list) {
    list.clearMarks();
    for (qsizetype member : list.markBranch(trash.id)) {
        if (!list.entry(member).deletedAt)
            list.at(member).deletedAt = QStringLiteral("pending");
    }
}

void applyInsert(const OutlineChange::Insert &insert, KeyedEntries &list) {
    list.place(list.replace(insert.entry), insert.beforeID);
}

// The index of the entries projected last on this thread, with those entries: a person's edits project
// the queue over the same snapshot again and again, so its index is built once, and a snapshot that
// only changed what entries say (a title the core took, a trash mark) keeps it. The kept list keeps the
// strings the index reads alive, and a list that shares its data with it holds the same entries, since
// writing to either would have detached it.
struct IndexedEntries {
    QList<Entry> entries;
    KeyedEntries::Index index;
    // A copy of both made ahead on a worker, for the first change to take instead of copying the list
    // while a person waits; dropped as soon as `entries` is another list or was written to.
    struct Spare {
        QList<Entry> entries; // detached, with room for inserts
        KeyedEntries::Index index;
    };
    std::optional<Spare> spare;
};

std::optional<IndexedEntries> &lastIndexed() {
    thread_local std::optional<IndexedEntries> last;
    return last;
}

int &indexesBuilt() {
    thread_local int built = 0;
    return built;
}

int &listsCopied() {
    thread_local int copied = 0;
    return copied;
}

// Room for the inserts a person queues after a projection, so that taking them in place moves nothing.
constexpr qsizetype insertRoom = 64;

// The spare of `entries`, when one was made for them and not taken yet.
std::optional<IndexedEntries::Spare> takeSpare(const QList<Entry> &entries) {
    std::optional<IndexedEntries> &last = lastIndexed();
    if (!last || !last->spare || !last->entries.isSharedWith(entries))
        return std::nullopt;
    return std::exchange(last->spare, std::nullopt);
}

const KeyedEntries::Index &indexOf(const QList<Entry> &entries) {
    std::optional<IndexedEntries> &last = lastIndexed();
    if (last && last->entries.isSharedWith(entries))
        return last->index;
    if (last && last->index.moveTo(last->entries, entries)) {
        last->entries = entries;
        last->spare.reset();
        return last->index;
    }
    last.reset(); // the old snapshot goes first
    last.emplace(IndexedEntries{entries, KeyedEntries::Index(entries)});
    ++indexesBuilt();
    return last->index;
}

void applyRename(const OutlineChange::Rename &rename, KeyedEntries &list) {
    const qsizetype index = list.indexOf(rename.id);
    if (index >= 0)
        list.at(index).title = rename.to;
}

} // namespace

struct OutlineChange::Prepared {
    IndexedEntries indexed;
};

std::shared_ptr<OutlineChange::Prepared> OutlineChange::prepare(const QList<Entry> &entries) {
    KeyedEntries::Index index(entries);
    QList<Entry> copy;
    copy.reserve(entries.size() + insertRoom);
    copy.append(entries);
    IndexedEntries::Spare spare{std::move(copy), index};
    return std::make_shared<Prepared>(Prepared{IndexedEntries{entries, std::move(index), std::move(spare)}});
}

void OutlineChange::adopt(std::shared_ptr<Prepared> prepared) {
    std::optional<IndexedEntries> &last = lastIndexed();
    if (!prepared)
        return;
    if (last && last->entries.isSharedWith(prepared->indexed.entries)) {
        if (!last->spare)
            last->spare = std::move(prepared->indexed.spare);
        return;
    }
    last.emplace(std::move(prepared->indexed)); // emplace frees the old snapshot before taking the new
}

void OutlineChange::replaceInPlace(QList<Entry> &entries, qsizetype index, Entry entry) {
    std::optional<IndexedEntries> &last = lastIndexed();
    const Entry &old = entries.at(index);
    // The index reads the texts of ids and parents where they lie: the new entry takes over the old
    // one's, or the index is dropped.
    if (sameText(entry.id, old.id) && sameText(entry.parentId, old.parentId)) {
        entry.id = old.id;
        entry.parentId = old.parentId;
    } else {
        last.reset();
    }
    const bool held = last && last->entries.isSharedWith(entries);
    if (held) {
        last->entries = {}; // let go for the write, then hold the same list again
        last->spare.reset();
    }
    entries[index] = std::move(entry);
    if (held)
        last->entries = entries;
}

int OutlineChange::preparedHere() {
    return indexesBuilt();
}

int OutlineChange::copiedHere() {
    return listsCopied();
}

OutlineChange OutlineChange::make(Action action) {
    return OutlineChange{QUuid::createUuid(), std::move(action)};
}

bool OutlineChange::concerns(const QString &entryID) const {
    return std::visit(
        [&](const auto &action) -> bool {
            using T = std::decay_t<decltype(action)>;
            if constexpr (std::is_same_v<T, Insert>)
                return action.entry.id == entryID;
            else if constexpr (std::is_same_v<T, MoveSelection>)
                return action.ids.contains(entryID);
            else
                return action.id == entryID;
        },
        action);
}

namespace {

qsizetype countInserts(const QList<OutlineChange> &changes, qsizetype from) {
    return std::count_if(changes.cbegin() + from, changes.cend(), [](const OutlineChange &change) {
        return std::holds_alternative<OutlineChange::Insert>(change.action);
    });
}

void applyChanges(const QList<OutlineChange> &changes, qsizetype from, KeyedEntries &list) {
    for (qsizetype i = from; i < changes.size(); ++i) {
        std::visit(
            [&](const auto &action) {
                using T = std::decay_t<decltype(action)>;
                if constexpr (std::is_same_v<T, OutlineChange::Insert>)
                    applyInsert(action, list);
                else if constexpr (std::is_same_v<T, OutlineChange::Rename>)
                    applyRename(action, list);
                else if constexpr (std::is_same_v<T, OutlineChange::Move>)
                    applyMove(action, list);
                else if constexpr (std::is_same_v<T, OutlineChange::MoveSelection>)
                    applySelectionMove(action, list);
                else
                    applyTrash(action, list);
            },
            changes[i].action);
    }
}

} // namespace

QList<Entry> OutlineChange::project(const QList<OutlineChange> &changes, const QList<Entry> &entries) {
    OutlineProjection projection;
    projection.reset(changes, entries);
    return projection.entries();
}

void OutlineProjection::reset(const QList<OutlineChange> &changes, const QList<Entry> &entries) {
    clear();
    m_entries = entries;
    m_asGiven = changes.isEmpty();
    if (m_asGiven)
        return; // indexed when a change comes
    // One copy with room for the inserts, instead of a copy and a regrowth.
    m_entries.reserve(entries.size() + countInserts(changes, 0) + insertRoom);
    KeyedEntries list(m_entries, indexOf(entries));
    applyChanges(changes, 0, list);
    m_kept = list.keep();
    list.removeDropped();
}

bool OutlineProjection::extend(const QList<OutlineChange> &changes, qsizetype from,
                               QSet<QString> *changedCollections) {
    if (from < 0 || from > changes.size())
        return false;
    // Entries as given are indexed as every projection over them is, from the index this thread keeps.
    if (!m_kept && m_asGiven && changes.size() > from) {
        if (std::optional<IndexedEntries::Spare> spare = takeSpare(m_entries)) {
            m_entries = std::move(spare->entries);
            m_kept = KeyedEntries::Kept{std::move(spare->index), {}, 0};
        } else {
            m_kept = KeyedEntries::Kept{indexOf(m_entries), {}, 0};
        }
    }
    if (!m_kept)
        return from == changes.size();
    KeyedEntries list(m_entries, std::move(*m_kept));
    m_kept.reset();
    // An insert replaces the entries of its id, which leaves indices behind, and becomes the parent of
    // entries that named it: only a reset does that, so that readers of what changed see entries change
    // where they stand and nothing else.
    QStringList inserted;
    for (qsizetype i = from; i < changes.size(); ++i) {
        const auto *insert = std::get_if<OutlineChange::Insert>(&changes[i].action);
        if (!insert)
            continue;
        if (list.knows(insert->entry.id) || inserted.contains(insert->entry.id)) {
            m_kept = list.keep();
            return false;
        }
        inserted.append(insert->entry.id);
    }
    const qsizetype room = m_entries.size() + inserted.size();
    if (!m_entries.isDetached())
        ++listsCopied();
    if (!m_entries.isDetached() || m_entries.capacity() < room)
        m_entries.reserve(room + insertRoom);
    m_touched.clear();
    list.recordTouched(&m_touched);
    applyChanges(changes, from, list);
    m_touchedInPlace = std::all_of(changes.cbegin() + from, changes.cend(), [](const OutlineChange &change) {
        return std::holds_alternative<OutlineChange::Rename>(change.action);
    });
    m_asGiven = false;
    if (changedCollections) {
        const QString *last = nullptr;
        for (qsizetype index : std::as_const(m_touched)) {
            const QString &collection = m_entries.at(index).collectionId;
            if (last && sameText(*last, collection))
                continue;
            changedCollections->insert(collection);
            last = &collection;
        }
    }
    m_kept = list.keep();
    list.removeDropped();
    return true;
}

bool OutlineProjection::takeWritten(const QList<OutlineChange> &remaining, const Entry &stored,
                                    const Entry &written, QSet<QString> *changedCollections) {
    // What the changes read and write of an entry besides its title must be as it was.
    const bool sameShape =
        sameText(stored.id, written.id) && sameText(stored.collectionId, written.collectionId) &&
        sameText(stored.parentId, written.parentId) && stored.position == written.position &&
        sameText(stored.placement, written.placement) && stored.deletedAt == written.deletedAt;
    if (!m_kept || !sameShape)
        return false;
    bool renamedAgain = false;
    for (const OutlineChange &change : remaining) {
        if (const auto *insert = std::get_if<OutlineChange::Insert>(&change.action)) {
            if (sameText(insert->entry.id, stored.id))
                return false;
        } else if (const auto *rename = std::get_if<OutlineChange::Rename>(&change.action)) {
            renamedAgain = renamedAgain || rename->id == stored.id;
        }
    }
    KeyedEntries list(m_entries, std::move(*m_kept));
    m_kept.reset();
    const qsizetype index = list.onlyIndexOf(stored.id);
    if (index < 0) {
        m_kept = list.keep();
        return false;
    }
    // The remaining changes decide the entry's place, trash mark and, when they rename it again, its
    // title; its id and parent keep the texts the index reads.
    const Entry &projected = list.entry(index);
    Entry entry = written;
    entry.id = projected.id;
    entry.collectionId = projected.collectionId;
    entry.parentId = projected.parentId;
    entry.position = projected.position;
    entry.placement = projected.placement;
    entry.deletedAt = projected.deletedAt;
    if (renamedAgain)
        entry.title = projected.title;
    if (!m_entries.isDetached()) {
        ++listsCopied();
        m_entries.reserve(std::max(m_entries.capacity(), m_entries.size() + insertRoom));
    }
    if (changedCollections)
        changedCollections->insert(entry.collectionId);
    list.at(index) = std::move(entry);
    m_kept = list.keep();
    m_touched = {index};
    m_touchedInPlace = true;
    return true;
}

std::optional<QString> OutlineProjection::nextSibling(const Entry &after) const {
    // The group comes from the index when there is one; the top level of a large collection holds most of
    // its entries, so neither way sorts a copy of the group.
    const KeyedEntries::Index *index = m_kept ? &m_kept->index : nullptr;
    if (!index && m_asGiven)
        index = &indexOf(m_entries);
    QList<qsizetype> group;
    if (index) {
        group = KeyedEntries::childrenOf(*index, after.parentId);
    } else {
        group.resize(m_entries.size());
        std::iota(group.begin(), group.end(), qsizetype(0));
    }
    const auto isSibling = [&](qsizetype i) {
        const Entry &candidate = m_entries[i];
        return !candidate.deletedAt && sameText(candidate.collectionId, after.collectionId) &&
               sameText(candidate.parentId, after.parentId);
    };
    const auto before = [&](qsizetype a, qsizetype b) {
        return m_entries[a].position < m_entries[b].position ||
               (!(m_entries[b].position < m_entries[a].position) && a < b);
    };
    qsizetype self = -1;
    for (qsizetype i : std::as_const(group)) {
        if (isSibling(i) && m_entries[i].id == after.id && (self < 0 || before(i, self)))
            self = i;
    }
    if (self < 0)
        return std::nullopt;
    qsizetype next = -1;
    for (qsizetype i : std::as_const(group)) {
        if (isSibling(i) && before(self, i) && (next < 0 || before(i, next)))
            next = i;
    }
    return next < 0 ? std::nullopt : std::optional<QString>(m_entries[next].id);
}

void OutlineProjection::clear() {
    m_touched.clear();
    m_touchedInPlace = false;
    m_kept.reset(); // reads texts of the entries: goes first
    m_entries = {};
    m_asGiven = false;
}

void OutlineChange::place(const QString &id, const std::optional<QString> &beforeID, QList<Entry> &entries) {
    KeyedEntries list(entries);
    const qsizetype index = list.indexOf(id);
    if (index >= 0)
        list.place(index, beforeID);
}

QSet<QString> OutlineChange::branchIDs(const QString &id, const QList<Entry> &entries) {
    QList<Entry> shared = entries; // read only: never detaches
    KeyedEntries list(shared);
    list.markBranch(id);
    return list.markedIDs();
}

QStringList OutlineChange::selectionRoots(const QSet<QString> &selected, const QList<Entry> &entries) {
    QStringList result;
    if (selected.isEmpty())
        return result;

    QList<qsizetype> topLevel;
    QHash<QString, QList<qsizetype>> children;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Entry &entry = entries[i];
        if (entry.deletedAt)
            continue;
        if (entry.parentId)
            children[*entry.parentId].append(i);
        else
            topLevel.append(i);
    }
    const auto inOutlineOrder = [&](QList<qsizetype> &group) {
        std::sort(group.begin(), group.end(), [&](qsizetype a, qsizetype b) {
            const Entry &left = entries[a];
            const Entry &right = entries[b];
            if (left.position != right.position)
                return left.position < right.position;
            return left.id < right.id;
        });
    };

    // Pre-order walk; a stack of reversed child lists keeps the order without recursion.
    QSet<QString> visited;
    inOutlineOrder(topLevel);
    QList<qsizetype> stack(topLevel.crbegin(), topLevel.crend());
    while (!stack.isEmpty()) {
        const Entry &entry = entries[stack.takeLast()];
        if (visited.contains(entry.id))
            continue;
        visited.insert(entry.id);
        if (selected.contains(entry.id)) {
            result.append(entry.id);
            continue;
        }
        const auto found = children.find(entry.id);
        if (found == children.end())
            continue;
        inOutlineOrder(*found);
        for (auto it = found->crbegin(); it != found->crend(); ++it)
            stack.append(*it);
    }
    return result;
}

} // namespace kelm
