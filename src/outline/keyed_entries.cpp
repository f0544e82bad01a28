/*
 * Keeps an index in step with a list of entries: slot i describes entry i, and a node stands for
 * each distinct id or parent id. A hash table leads from a text to its node, and from there chains
 * of slot numbers lead to the entries holding the id and to those naming it as parent. Nodes only
 * view their texts, so edits must keep the strings alive as well as the chains right. Replaced
 * entries are flagged and stay in place, so indices hold until removeDropped(); keep() has to come
 * before that call.
 */
#include "outline/keyed_entries.h"

#include "model/same_text.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kelm {

KeyedEntries::Index::Index(const QList<Entry> &entries) {
    const auto count = qint32(entries.size());
    m_slots.resize(size_t(count));
    m_nodes.reserve(size_t(count) + 16);
    // This node never enters the table, so no text finds it, and an empty id gets a node of its
    // own.
    m_nodes.emplace_back(); // the top level
    // At least twice the entry count, rounded up to a power of two: 100 entries ask for 216 and
    // get 256.
    m_table.assign(std::bit_ceil(size_t(count) * 2 + 16), none);

    // Backwards, so that pushing in front leaves every chain in list order.
    for (qint32 i = count - 1; i >= 0; --i) {
        const Entry &entry = entries[i];
        Slot &slot = m_slots[size_t(i)];
        slot.idNode = addNode(*this, entry.id);
        // This reference must not be used past the next addNode(), which can reallocate the nodes.
        Node &node = m_nodes[size_t(slot.idNode)];
        slot.nextSameID = node.firstEntry;
        node.firstEntry = i;
        slot.parentNode = entry.parentId ? addNode(*this, *entry.parentId) : topLevel;
        linkChild(*this, i);
    }
}

// The stored hashes stay right because a node is pointed only at an equal text. On false the index
// is unchanged.
bool KeyedEntries::Index::moveTo(const QList<Entry> &indexed, const QList<Entry> &now) {
    if (now.size() != indexed.size() || qsizetype(m_slots.size()) != now.size())
        return false;
    // A node reads a string of `indexed` that `now` shares unless `now` holds another copy of it there.
    std::vector<qint32> copied;
    for (qsizetype i = 0; i < now.size(); ++i) {
        const Entry &before = indexed[i];
        const Entry &after = now[i];
        if (before.parentId.has_value() != after.parentId.has_value())
            return false;
        // Strings that share their data are recognised by pointer and length, so their characters
        // are compared only when the data differs.
        const bool sameID =
            before.id.constData() == after.id.constData() && before.id.size() == after.id.size();
        const bool sameParent =
            !before.parentId || (before.parentId->constData() == after.parentId->constData() &&
                                 before.parentId->size() == after.parentId->size());
        if (sameID && sameParent)
            continue;
        if (before.id != after.id || (before.parentId && *before.parentId != *after.parentId))
            return false;
        // Collected first and applied after the loop, so that a mismatch at a later entry cannot
        // leave the nodes reading from both lists.
        copied.push_back(qint32(i));
    }
    for (qint32 i : copied) {
        const Entry &entry = now[i];
        const Slot &slot = m_slots[size_t(i)];
        m_nodes[size_t(slot.idNode)].text = entry.id;
        if (entry.parentId)
            m_nodes[size_t(slot.parentNode)].text = *entry.parentId;
    }
    return true;
}

KeyedEntries::KeyedEntries(QList<Entry> &entries)
    : KeyedEntries(entries, Index(entries)) {}

KeyedEntries::KeyedEntries(QList<Entry> &entries, Index index)
    : m_entries(entries)
    , m_index(std::move(index)) {}

// Marks left in the index from before are older than any mark this object makes.
KeyedEntries::KeyedEntries(QList<Entry> &entries, Kept kept)
    : m_entries(entries)
    , m_index(std::move(kept.index))
    , m_held(std::move(kept.held))
    , m_mark(kept.mark + 1) {}

// Call this before removeDropped(), which clears the flag checked here. After a drop the slot
// numbers would no longer match the positions in the compacted list.
std::optional<KeyedEntries::Kept> KeyedEntries::keep() {
    if (m_anyDropped)
        return std::nullopt;
    return Kept{std::move(m_index), std::move(m_held), m_mark};
}

// Mixes the text in words of eight bytes, four characters each. Six characters make one full word
// and a four-byte rest padded with zeros; starting from the length keeps that padding from
// equalling real zero characters.
size_t KeyedEntries::hashOf(QStringView text) {
    constexpr quint64 multiplier = 0x9e3779b97f4a7c15ull;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    size_t left = size_t(text.size()) * sizeof(QChar);
    quint64 hash = quint64(left) * multiplier;
    for (; left >= 8; left -= 8, bytes += 8) {
        quint64 word;
        std::memcpy(&word, bytes, 8);
        hash = (hash ^ word) * multiplier;
        hash ^= hash >> 29;
    }
    if (left > 0) {
        quint64 word = 0;
        std::memcpy(&word, bytes, left);
        hash = (hash ^ word) * multiplier;
    }
    // The table uses the low bits, and a product's low bits depend only on the low bits of its
    // factors, so the high half is folded down before the last multiplication.
    hash ^= hash >> 32;
    return size_t(hash * multiplier);
}

// Probes linearly from the hash's low bits: in a table of 32, hash 37 starts at 5. The search ends
// at an empty place, which exists because the table is kept at most half full. The table must not
// be empty itself, or the mask would wrap around.
qint32 KeyedEntries::findNode(const Index &index, QStringView text, size_t hash) {
    const size_t mask = index.m_table.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const qint32 candidate = index.m_table[at];
        if (candidate == none)
            return none;
        const Node &node = index.m_nodes[size_t(candidate)];
        if (node.hash == hash && node.text.size() == text.size() &&
            (node.text.data() == text.data() ||
             std::memcmp(node.text.data(), text.data(), size_t(text.size()) * sizeof(QChar)) == 0))
            return candidate;
    }
}

qint32 KeyedEntries::addNode(Index &index, QStringView text) {
    const size_t hash = hashOf(text);
    const qint32 found = findNode(index, text, hash);
    if (found != none)
        return found;
    // The top level counts as a node here, though it takes no table place. A table of 32 accepts a
    // node while there are 15 and doubles when there are 16.
    if ((index.m_nodes.size() + 1) * 2 > index.m_table.size())
        growTable(index);
    const auto added = qint32(index.m_nodes.size());
    index.m_nodes.push_back(Node{text, hash});
    const size_t mask = index.m_table.size() - 1;
    size_t at = hash & mask;
    while (index.m_table[at] != none)
        at = (at + 1) & mask;
    index.m_table[at] = added;
    return added;
}

qint32 KeyedEntries::addNode(const QString &text, bool hold) {
    const qint32 found = findNode(text);
    if (found != none || !hold)
        return found != none ? found : addNode(m_index, text);
    // Growing the list moves the QString objects but not their character data, so views taken from
    // earlier held texts stay valid.
    m_held.append(text);
    return addNode(m_index, m_held.constLast());
}

qint32 KeyedEntries::parentNodeOf(const std::optional<QString> &parent, bool hold) {
    return parent ? addNode(*parent, hold) : topLevel;
}

// Nodes keep their numbers and only the table is refilled from the stored hashes, so slots and
// marks need no update.
void KeyedEntries::growTable(Index &index) {
    index.m_table.assign(index.m_table.size() * 2, none);
    const size_t mask = index.m_table.size() - 1;
    for (qint32 n = 1; n < qint32(index.m_nodes.size()); ++n) {
        size_t at = index.m_nodes[size_t(n)].hash & mask;
        while (index.m_table[at] != none)
            at = (at + 1) & mask;
        index.m_table[at] = n;
    }
}

// Pushes the entry in front of its parent's children in constant time. The slot's parentNode must
// be set before, and the entry must not be linked already.
void KeyedEntries::linkChild(Index &index, qint32 entry) {
    Slot &slot = index.m_slots[size_t(entry)];
    Node &parent = index.m_nodes[size_t(slot.parentNode)];
    slot.previousSibling = none;
    slot.nextSibling = parent.firstChild;
    if (parent.firstChild != none)
        index.m_slots[size_t(parent.firstChild)].previousSibling = entry;
    parent.firstChild = entry;
}

// Needs a linked entry whose parentNode is still the old one. Unlinking twice would find no
// previous sibling, set firstChild to none and lose the parent's whole chain.
void KeyedEntries::unlinkChild(qint32 entry) {
    Slot &slot = m_index.m_slots[size_t(entry)];
    if (slot.previousSibling != none)
        m_index.m_slots[size_t(slot.previousSibling)].nextSibling = slot.nextSibling;
    else
        m_index.m_nodes[size_t(slot.parentNode)].firstChild = slot.nextSibling;
    if (slot.nextSibling != none)
        m_index.m_slots[size_t(slot.nextSibling)].previousSibling = slot.previousSibling;
    slot.previousSibling = slot.nextSibling = none;
}

qsizetype KeyedEntries::indexOf(const QString &id) const {
    const qint32 node = findNode(id);
    // A node can exist without an entry, when its text is merely named as a parent or was looked
    // up; firstEntry is then -1 as well.
    return node == none ? -1 : m_index.m_nodes[size_t(node)].firstEntry;
}

// Entries with deletedAt set are still linked and are returned too, so callers have to filter
// them.
QList<qsizetype> KeyedEntries::childrenOf(const Index &index, const std::optional<QString> &parent) {
    QList<qsizetype> children;
    const qint32 node = parent ? findNode(index, *parent, hashOf(*parent)) : topLevel;
    if (node == none)
        return children;
    for (qint32 child = index.m_nodes[size_t(node)].firstChild; child != none;
         child = index.m_slots[size_t(child)].nextSibling)
        children.append(child);
    return children;
}

qsizetype KeyedEntries::onlyIndexOf(const QString &id) const {
    const qsizetype first = indexOf(id);
    return first >= 0 && m_index.m_slots[size_t(first)].nextSameID == none ? first : -1;
}

// Walks breadth first, with the new part of m_marked as the queue. The root gets a node even if no
// entry holds the id. With c under b under a, marking b and then a returns only a's entries the
// second time.
QList<qsizetype> KeyedEntries::markBranch(const QString &id) {
    QList<qsizetype> indices;
    const qint32 root = addNode(id, true);
    if (m_index.m_nodes[size_t(root)].mark == m_mark)
        return indices;
    m_index.m_nodes[size_t(root)].mark = m_mark;
    const qsizetype firstMarked = qsizetype(m_marked.size());
    m_marked.push_back(root);
    // An id enters once, which also ends a cycle in the parent links.
    for (qsizetype next = firstMarked; next < qsizetype(m_marked.size()); ++next) {
        const Node &parent = m_index.m_nodes[size_t(m_marked[size_t(next)])];
        for (qint32 child = parent.firstChild; child != none;
             child = m_index.m_slots[size_t(child)].nextSibling) {
            Node &node = m_index.m_nodes[size_t(m_index.m_slots[size_t(child)].idNode)];
            // A marked id was queued before, by this call or an earlier one, so its children are
            // covered without going down again.
            if (node.mark == m_mark)
                continue;
            node.mark = m_mark;
            m_marked.push_back(m_index.m_slots[size_t(child)].idNode);
        }
    }
    // Collects by id, so duplicates of a marked id are returned even where they stand under
    // another parent.
    for (qsizetype k = firstMarked; k < qsizetype(m_marked.size()); ++k) {
        for (qint32 index = m_index.m_nodes[size_t(m_marked[size_t(k)])].firstEntry; index != none;
             index = m_index.m_slots[size_t(index)].nextSameID)
            indices.append(index);
    }
    return indices;
}

bool KeyedEntries::isMarked(const QString &id) const {
    const qint32 node = findNode(id);
    return node != none && m_index.m_nodes[size_t(node)].mark == m_mark;
}

QSet<QString> KeyedEntries::markedIDs() const {
    QSet<QString> ids;
    ids.reserve(qsizetype(m_marked.size()));
    for (qint32 node : m_marked)
        ids.insert(m_index.m_nodes[size_t(node)].text.toString());
    return ids;
}

void KeyedEntries::clearMarks() {
    m_marked.clear();
    // Makes all earlier marks stale at once, without visiting the nodes.
    ++m_mark;
}

// Does not refuse a parent inside the entry's own branch; applyMove() checks that with marks
// before calling.
void KeyedEntries::setParent(qsizetype index, const std::optional<QString> &parent) {
    const auto at = qint32(index);
    // Has to run before parentNode changes, since the old parent's firstChild may need fixing.
    unlinkChild(at);
    touch(index);
    Entry &entry = m_entries[index];
    // A node may read the replaced text.
    if (entry.parentId)
        m_held.append(std::move(*entry.parentId));
    entry.parentId = parent;
    // No held copy is needed, because the node can read the string now stored in the entry.
    m_index.m_slots[size_t(at)].parentNode = parentNodeOf(entry.parentId, false);
    linkChild(m_index, at);
}

// Entries that name this id as parent hang on its node, so they become children of the new entry
// without relinking. Replacing b in [a, b] leaves [a, dropped b, new b] and returns 2.
qsizetype KeyedEntries::replace(const Entry &entry) {
    const qint32 node = addNode(entry.id, true);
    for (qint32 index = m_index.m_nodes[size_t(node)].firstEntry; index != none;
         index = m_index.m_slots[size_t(index)].nextSameID) {
        unlinkChild(index);
        m_index.m_slots[size_t(index)].dropped = true;
        m_anyDropped = true;
    }
    m_entries.append(entry);
    const auto added = qint32(m_entries.size() - 1);
    touch(added);
    Slot slot;
    slot.idNode = node;
    slot.parentNode = parentNodeOf(entry.parentId, true);
    // Slots grow together with the entries; slot i must always describe entry i.
    m_index.m_slots.push_back(slot);
    // Takes the dropped entries out of the id's chain, so lookups find the new one and a second
    // replace() does not unlink them again.
    m_index.m_nodes[size_t(node)].firstEntry = added;
    linkChild(m_index, added);
    return added;
}

void KeyedEntries::place(qsizetype index, const std::optional<QString> &beforeID) {
    const auto at = qint32(index);
    // Reading through a const reference avoids detaching a shared list.
    const QList<Entry> &view = m_entries;
    // Used only while gathering the group: writing a position below can detach the list and leave
    // this reference dangling.
    const Entry &target = view[index];
    const Slot &targetSlot = m_index.m_slots[size_t(at)];

    // The live entries of the same collection and parent, placement aside, by position then list order.
    struct Member {
        double position;
        qint32 index;
        bool operator<(const Member &other) const {
            // The tie on equal positions is broken by list index because the sibling chain is not
            // in list order.
            return position < other.position || (!(other.position < position) && index < other.index);
        }
    };
    std::vector<Member> group;
    for (qint32 i = m_index.m_nodes[size_t(targetSlot.parentNode)].firstChild; i != none;
         i = m_index.m_slots[size_t(i)].nextSibling) {
        if (i == at || m_index.m_slots[size_t(i)].idNode == targetSlot.idNode)
            continue;
        const Entry &entry = view[i];
        if (!entry.deletedAt && sameText(entry.collectionId, target.collectionId))
            group.push_back(Member{entry.position, i});
    }
    // A group placed before leads its parent's children in order, so placing in it again needs no sort.
    if (!std::is_sorted(group.begin(), group.end()))
        std::sort(group.begin(), group.end());

    auto insertAt = group.end();
    if (beforeID) {
        // An unknown id, or one outside the group, matches no member, so the entry goes last.
        const qint32 beforeNode = findNode(*beforeID);
        insertAt = std::find_if(group.begin(), group.end(), [&](const Member &member) {
            return m_index.m_slots[size_t(member.index)].idNode == beforeNode;
        });
    }
    // The 0 is a placeholder; renumbering reads the positions from the list itself.
    group.insert(insertAt, Member{0, at});
    for (size_t k = 0; k < group.size(); ++k) {
        // Unchanged positions are neither written nor recorded as touched. With a, b, c at 0, 1,
        // 2, placing c before b leaves a alone, moves c to 1 and b to 2.
        if (view[group[k].index].position == double(k))
            continue;
        touch(group[k].index);
        m_entries[group[k].index].position = double(k);
    }
    // Linking pushes to the front, so going from last to first leaves the group in order, ahead of
    // trashed entries and those of other collections.
    for (auto member = group.crbegin(); member != group.crend(); ++member) {
        unlinkChild(member->index);
        linkChild(m_index, member->index);
    }
}

void KeyedEntries::removeDropped() {
    // keep() may have moved the slots away, but only when nothing was dropped, and then this
    // returns before reading them.
    if (!m_anyDropped)
        return;
    qsizetype kept = 0;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_index.m_slots[size_t(i)].dropped)
            continue;
        // Shifts the remaining entries forward in their order and avoids moving an entry onto
        // itself.
        if (kept != i)
            m_entries[kept] = std::move(m_entries[i]);
        ++kept;
    }
    m_entries.resize(kept);
    // The slot numbers no longer match the compacted list, so the index is emptied and must not be
    // searched again.
    m_index.m_slots.clear();
    m_index.m_nodes.clear();
    m_index.m_table.clear();
    m_anyDropped = false;
}

} // namespace kelm
