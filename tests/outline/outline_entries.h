// Small builders for outline tests: entries by id, parent and position, and a readable view of
// one sibling group.
#pragma once

#include "model/project.h"
#include "outline/outline_change.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace kelm::test {

// With the defaults this gives an accepted top-level entry at position 0, so a test passes only
// what it is about. Entries built without a position tie, and their order then falls to the list.
// The id doubles as the title.
inline Entry outlineEntry(const QString &id, std::optional<QString> parent = std::nullopt,
                          double position = 0, const QString &placement = QStringLiteral("backlog"),
                          const QString &collection = QStringLiteral("c1")) {
    Entry entry;
    entry.id = id;
    entry.collectionId = collection;
    entry.parentId = std::move(parent);
    entry.position = position;
    entry.title = id;
    entry.origin = QStringLiteral("human");
    entry.creatorId = QStringLiteral("owner");
    entry.suggestion = QStringLiteral("accepted");
    entry.placement = placement;
    entry.revision = 1;
    entry.createdAt = QStringLiteral("2024-01-01T00:00:00Z");
    entry.updatedAt = entry.createdAt;
    return entry;
}

// Works on its own copy, so the entry handed in stays live. Parent, position and placement are
// kept; deletedAt alone takes the entry out of group().
inline Entry trashed(Entry entry, const QString &when = QStringLiteral("2024-02-01T00:00:00Z")) {
    entry.deletedAt = when;
    return entry;
}

// Points into `entries` itself, so the result lasts only as long as that list stays alive and
// unchanged. The first of several entries with one id wins; none gives null.
inline const Entry *entryWithID(const QList<Entry> &entries, const QString &id) {
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry &e) { return e.id == id; });
    return it == entries.end() ? nullptr : &*it;
}

// The live children of `parent` in collection `collection`, by position: "A B C".
inline QString group(const QList<Entry> &entries, std::optional<QString> parent = std::nullopt,
                     const QString &collection = QStringLiteral("c1")) {
    QList<Entry> members;
    for (const Entry &entry : entries) {
        if (!entry.deletedAt && entry.parentId == parent && entry.collectionId == collection)
            members.append(entry);
    }
    // Stable, so ties keep list order: A at 1, B at 0 and C at 1 read "B A C".
    std::stable_sort(members.begin(), members.end(),
                     [](const Entry &a, const Entry &b) { return a.position < b.position; });
    QStringList ids;
    for (const Entry &entry : members)
        ids.append(entry.id);
    return ids.join(QLatin1Char(' '));
}

inline OutlineChange change(OutlineChange::Action action) {
    return OutlineChange::make(std::move(action));
}

} // namespace kelm::test
