// The projection's working list: the entries with an index of every id and parent id built once beside
// them, so that each change finds its entry, its branch and its sibling group without scanning the list.
#pragma once

#include "model/project.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace kelm {

class KeyedEntries {
    static constexpr qint32 none = -1;
    static constexpr qint32 topLevel = 0; // the node of "no parent"

    // One distinct id or parent id.
    struct Node {
        QStringView text;
        size_t hash = 0;
        qint32 firstEntry = none; // entries holding the id, in list order through Slot::nextSameID
        qint32 firstChild = none; // entries with it as parent id; a placed group comes first, in order
        quint32 mark = 0;
    };
    struct Slot {
        qint32 idNode = none;
        qint32 parentNode = topLevel;
        qint32 nextSameID = none;
        qint32 previousSibling = none;
        qint32 nextSibling = none;
        bool dropped = false;
    };

public:
    // Where every id and parent id stands in one list, to start several working lists from. Its texts
    // point into that list's strings: whoever keeps an index keeps them alive.
    class Index {
    public:
        explicit Index(const QList<Entry> &entries);
        // When `now` holds the ids and parent ids of `indexed`, the list this index was built from, in
        // the same order, the index reads them from `now` from then on and this returns true.
        bool moveTo(const QList<Entry> &indexed, const QList<Entry> &now);

    private:
        friend class KeyedEntries;
        std::vector<Slot> m_slots;
        std::vector<Node> m_nodes;
        std::vector<qint32> m_table; // open addressing over m_nodes, a power of two long
    };

    // What a working list leaves to the next changes of the same list: its index as it stands, with the
    // texts the index reads that no entry holds any more.
    struct Kept {
        Index index;
        QList<QString> held;
        quint32 mark = 0;
    };

    // Works on `entries` in place; every change of an id or parent id must go through this object, and
    // nothing else may change the list while it lives.
    explicit KeyedEntries(QList<Entry> &entries);
    // The same, from an index of a list that shares its strings with `entries` and holds the same ids
    // and parent ids in the same order.
    KeyedEntries(QList<Entry> &entries, Index index);
    // The same, from what working on this very list left.
    KeyedEntries(QList<Entry> &entries, Kept kept);

    const Entry &entry(qsizetype index) const { return m_entries.at(index); }
    // For changes that leave ids and parents alone (titles, placements, trash marks, positions).
    Entry &at(qsizetype index) {
        touch(index);
        return m_entries[index];
    }
    // From now on, every entry changed is added to `touched` (some more than once).
    void recordTouched(QList<qsizetype> *touched) { m_touched = touched; }

    // The first entry with the id, or -1.
    qsizetype indexOf(const QString &id) const;
    // The entry with the id when no other entry holds it too, else -1.
    qsizetype onlyIndexOf(const QString &id) const;
    // Whether any entry holds the id or names it as its parent (or it was looked up as either).
    bool knows(const QString &id) const { return findNode(id) != none; }
    // The entries of the indexed list whose parent id is `parent` (the top level for none), dropped ones
    // left out, in no particular order: a sibling group without a walk of the whole list.
    static QList<qsizetype> childrenOf(const Index &index, const std::optional<QString> &parent);

    // Adds the branch of `id` (the id and every id below it by parentId) to the marked ids and returns
    // the entries that hold the ids it newly marked. Marks add up until clearMarks().
    QList<qsizetype> markBranch(const QString &id);
    bool isMarked(const QString &id) const;
    QSet<QString> markedIDs() const;
    void clearMarks();

    void setParent(qsizetype index, const std::optional<QString> &parent);
    // Drops every entry with the entry's id and appends the entry; returns its index. Dropped entries
    // keep their place until removeDropped(), so indices stay valid until then.
    qsizetype replace(const Entry &entry);
    // Puts the entry at `index` before its live sibling `beforeID` (else last) and renumbers the group.
    void place(qsizetype index, const std::optional<QString> &beforeID);
    // Takes the dropped entries out of the list; the object is spent afterwards.
    void removeDropped();
    // Hands the index over for later changes of the list, unless entries were dropped; the object is spent
    // afterwards either way.
    std::optional<Kept> keep();

private:
    static size_t hashOf(QStringView text);
    static qint32 findNode(const Index &index, QStringView text, size_t hash);
    qint32 findNode(const QString &text) const { return findNode(m_index, text, hashOf(text)); }
    // A node's text must outlive this object: `hold` keeps a copy of it.
    static qint32 addNode(Index &index, QStringView text);
    qint32 addNode(const QString &text, bool hold);
    qint32 parentNodeOf(const std::optional<QString> &parent, bool hold);
    static void growTable(Index &index);
    static void linkChild(Index &index, qint32 entry);
    void unlinkChild(qint32 entry);
    void touch(qsizetype index) {
        if (m_touched)
            m_touched->append(index);
    }

    QList<Entry> &m_entries;
    Index m_index;
    std::vector<qint32> m_marked;
    QList<QString> m_held; // texts of nodes that no entry holds any more, or never did
    quint32 m_mark = 1;
    bool m_anyDropped = false;
    QList<qsizetype> *m_touched = nullptr;
};

} // namespace kelm
