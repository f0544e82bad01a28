// Entries made by quick adding ("Untitled entry" rows) and the rule for when one is still untouched.
#pragma once

#include "model/project.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelm {

inline const QString untitledEntryTitle = QStringLiteral("Untitled entry");

// A complete new entry as the outline creates it; its position is set by placing it.
Entry quickAddEntry(const QString &id, const QString &collectionID, const std::optional<QString> &parentID,
                    const QString &placement, const QString &timestamp);

// The marked entries the owner has worked on, which must never be cleaned up: gone from `outline`,
// trashed, renamed, with notes, a live child, a task or a milestone.
QStringList workedOnQuickAdds(const QStringList &marked, const QList<Entry> &outline);

} // namespace kelm
