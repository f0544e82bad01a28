// The projection's working list: entries with a hash of each id and parent id kept beside them, so that
// its passes over a large outline compare integers in two small arrays and read an entry's strings only
// for likely matches.
#pragma once

#include "model/project.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace kelm {

class KeyedEntries {
public:
    // Works on `entries` in place; every change of an id or parent id must go through this object.
    explicit KeyedEntries(QList<Entry> &entries);

    const QList<Entry> &entries() const { return m_entries; }
    // For changes that leave ids and parents alone (titles, placements, trash marks, positions).
    Entry &at(qsizetype index) { return m_entries[index]; }

    // The first entry with the id, or -1.
    qsizetype indexOf(const QString &id) const;

    struct Branch {
        QSet<QString> ids;        // the given id and every id below it by parentId
        QList<qsizetype> indices; // where the entries holding those ids stand
    };
    Branch branch(const QString &id) const;

    void setParent(qsizetype index, const std::optional<QString> &parent);
    // Removes every entry with the entry's id and appends the entry; returns its index.
    qsizetype replace(const Entry &entry);
    // Puts the entry at `index` before its live sibling `beforeID` (else last) and renumbers the group.
    void place(qsizetype index, const std::optional<QString> &beforeID);

private:
    static size_t key(const QString &text);
    static size_t parentKey(const std::optional<QString> &parent) { return parent ? key(*parent) : 0; }

    QList<Entry> &m_entries;
    QList<size_t> m_idKeys;
    QList<size_t> m_parentKeys; // 0 at the top level
};

} // namespace kelm
