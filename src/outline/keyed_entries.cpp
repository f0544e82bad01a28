#include "outline/keyed_entries.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kelm {

namespace {

bool sameText(const QString &left, const QString &right) {
    // Ids and collection ids decoded from one reply often share their data.
    return (left.constData() == right.constData() && left.size() == right.size()) || left == right;
}

} // namespace

KeyedEntries::KeyedEntries(QList<Entry> &entries)
    : m_entries(entries) {
    const auto count = qint32(entries.size());
    m_slots.resize(size_t(count));
    m_nodes.reserve(size_t(count) + 16);
    m_nodes.emplace_back(); // the top level
    m_table.assign(std::bit_ceil(size_t(count) * 2 + 16), none);

    // Backwards, so that pushing in front leaves every chain in list order.
    const QList<Entry> &view = entries;
    for (qint32 i = count - 1; i >= 0; --i) {
        const Entry &entry = view[i];
        Slot &slot = m_slots[size_t(i)];
        slot.idNode = addNode(entry.id, false);
        Node &node = m_nodes[size_t(slot.idNode)];
        slot.nextSameID = node.firstEntry;
        node.firstEntry = i;
        slot.parentNode = parentNodeOf(entry.parentId, false);
        linkChild(i);
    }
}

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
    hash ^= hash >> 32;
    return size_t(hash * multiplier);
}

qint32 KeyedEntries::findNode(QStringView text, size_t hash) const {
    const size_t mask = m_table.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const qint32 candidate = m_table[at];
        if (candidate == none)
            return none;
        const Node &node = m_nodes[size_t(candidate)];
        if (node.hash == hash && node.text == text)
            return candidate;
    }
}

qint32 KeyedEntries::addNode(const QString &text, bool hold) {
    const size_t hash = hashOf(text);
    const qint32 found = findNode(text, hash);
    if (found != none)
        return found;
    if ((m_nodes.size() + 1) * 2 > m_table.size())
        growTable();
    QStringView view = text;
    if (hold) {
        m_held.append(text);
        view = m_held.constLast();
    }
    const auto added = qint32(m_nodes.size());
    m_nodes.push_back(Node{view, hash});
    const size_t mask = m_table.size() - 1;
    size_t at = hash & mask;
    while (m_table[at] != none)
        at = (at + 1) & mask;
    m_table[at] = added;
    return added;
}

qint32 KeyedEntries::parentNodeOf(const std::optional<QString> &parent, bool hold) {
    return parent ? addNode(*parent, hold) : topLevel;
}

void KeyedEntries::growTable() {
    m_table.assign(m_table.size() * 2, none);
    const size_t mask = m_table.size() - 1;
    for (qint32 n = 1; n < qint32(m_nodes.size()); ++n) {
        size_t at = m_nodes[size_t(n)].hash & mask;
        while (m_table[at] != none)
            at = (at + 1) & mask;
        m_table[at] = n;
    }
}

void KeyedEntries::linkChild(qint32 index) {
    Slot &slot = m_slots[size_t(index)];
    Node &parent = m_nodes[size_t(slot.parentNode)];
    slot.previousSibling = none;
    slot.nextSibling = parent.firstChild;
    if (parent.firstChild != none)
        m_slots[size_t(parent.firstChild)].previousSibling = index;
    parent.firstChild = index;
}

void KeyedEntries::unlinkChild(qint32 index) {
    Slot &slot = m_slots[size_t(index)];
    if (slot.previousSibling != none)
        m_slots[size_t(slot.previousSibling)].nextSibling = slot.nextSibling;
    else
        m_nodes[size_t(slot.parentNode)].firstChild = slot.nextSibling;
    if (slot.nextSibling != none)
        m_slots[size_t(slot.nextSibling)].previousSibling = slot.previousSibling;
    slot.previousSibling = slot.nextSibling = none;
}

qsizetype KeyedEntries::indexOf(const QString &id) const {
    const qint32 node = findNode(id);
    return node == none ? -1 : m_nodes[size_t(node)].firstEntry;
}

QList<qsizetype> KeyedEntries::markBranch(const QString &id) {
    QList<qsizetype> indices;
    const qint32 root = addNode(id, true);
    if (m_nodes[size_t(root)].mark == m_mark)
        return indices;
    m_nodes[size_t(root)].mark = m_mark;
    const qsizetype firstMarked = qsizetype(m_marked.size());
    m_marked.push_back(root);
    // An id enters once, which also ends a cycle in the parent links.
    for (qsizetype next = firstMarked; next < qsizetype(m_marked.size()); ++next) {
        const Node &parent = m_nodes[size_t(m_marked[size_t(next)])];
        for (qint32 child = parent.firstChild; child != none; child = m_slots[size_t(child)].nextSibling) {
            Node &node = m_nodes[size_t(m_slots[size_t(child)].idNode)];
            if (node.mark == m_mark)
                continue;
            node.mark = m_mark;
            m_marked.push_back(m_slots[size_t(child)].idNode);
        }
    }
    for (qsizetype k = firstMarked; k < qsizetype(m_marked.size()); ++k) {
        for (qint32 index = m_nodes[size_t(m_marked[size_t(k)])].firstEntry; index != none;
             index = m_slots[size_t(index)].nextSameID)
            indices.append(index);
    }
    return indices;
}

bool KeyedEntries::isMarked(const QString &id) const {
    const qint32 node = findNode(id);
    return node != none && m_nodes[size_t(node)].mark == m_mark;
}

QSet<QString> KeyedEntries::markedIDs() const {
    QSet<QString> ids;
    ids.reserve(qsizetype(m_marked.size()));
    for (qint32 node : m_marked)
        ids.insert(m_nodes[size_t(node)].text.toString());
    return ids;
}

void KeyedEntries::clearMarks() {
    m_marked.clear();
    ++m_mark;
}

void KeyedEntries::setParent(qsizetype index, const std::optional<QString> &parent) {
    const auto at = qint32(index);
    unlinkChild(at);
    Entry &entry = m_entries[index];
    // A node may read the replaced text.
    if (entry.parentId)
        m_held.append(std::move(*entry.parentId));
    entry.parentId = parent;
    m_slots[size_t(at)].parentNode = parentNodeOf(entry.parentId, false);
    linkChild(at);
}

qsizetype KeyedEntries::replace(const Entry &entry) {
    const qint32 node = addNode(entry.id, true);
    for (qint32 index = m_nodes[size_t(node)].firstEntry; index != none;
         index = m_slots[size_t(index)].nextSameID) {
        unlinkChild(index);
        m_slots[size_t(index)].dropped = true;
        m_anyDropped = true;
    }
    m_entries.append(entry);
    const auto added = qint32(m_entries.size() - 1);
    Slot slot;
    slot.idNode = node;
    slot.parentNode = parentNodeOf(entry.parentId, true);
    m_slots.push_back(slot);
    m_nodes[size_t(node)].firstEntry = added;
    linkChild(added);
    return added;
}

void KeyedEntries::place(qsizetype index, const std::optional<QString> &beforeID) {
    const auto at = qint32(index);
    const QList<Entry> &view = m_entries;
    const Entry &target = view[index];
    const Slot &targetSlot = m_slots[size_t(at)];

    // The live entries of the same collection and parent, placement aside, by position then list order.
    struct Member {
        double position;
        qint32 index;
    };
    std::vector<Member> group;
    for (qint32 i = m_nodes[size_t(targetSlot.parentNode)].firstChild; i != none;
         i = m_slots[size_t(i)].nextSibling) {
        if (i == at || m_slots[size_t(i)].idNode == targetSlot.idNode)
            continue;
        const Entry &entry = view[i];
        if (!entry.deletedAt && sameText(entry.collectionId, target.collectionId))
            group.push_back(Member{entry.position, i});
    }
    std::sort(group.begin(), group.end(), [](const Member &a, const Member &b) {
        return a.position < b.position || (!(b.position < a.position) && a.index < b.index);
    });

    auto insertAt = group.end();
    if (beforeID) {
        const qint32 beforeNode = findNode(*beforeID);
        insertAt = std::find_if(group.begin(), group.end(), [&](const Member &member) {
            return m_slots[size_t(member.index)].idNode == beforeNode;
        });
    }
    group.insert(insertAt, Member{0, at});
    for (size_t k = 0; k < group.size(); ++k)
        m_entries[group[k].index].position = double(k);
}

void KeyedEntries::removeDropped() {
    if (!m_anyDropped)
        return;
    qsizetype kept = 0;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_slots[size_t(i)].dropped)
            continue;
        if (kept != i)
            m_entries[kept] = std::move(m_entries[i]);
        ++kept;
    }
    m_entries.resize(kept);
    m_slots.clear();
    m_nodes.clear();
    m_table.clear();
    m_anyDropped = false;
}

} // namespace kelm
