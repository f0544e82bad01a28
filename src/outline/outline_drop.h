// Where entries dragged onto an outline pane may land, and what a landing asks of the model.
#pragma once

#include "model/project.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kelm {

// The dragged entries, in drag order (the first entry of `outline` with each id); none when any id is
// missing from `outline` or there are no ids, so a drag that names a vanished entry lands nowhere.
std::optional<QList<Entry>> draggedOutlineEntries(const QStringList &ids, const QList<Entry> &outline);

// Whether `dragged` may land in the pane of `collectionID` and `placement`, onto or inside `targetID`
// (none: the top level). Entries of this collection may land anywhere but inside their own branches,
// walked upwards from the target through `treeParent` (a repeated id ends the walk); entries of another
// collection only at the top level of a Backlog pane.
bool outlineDropAllowed(const QList<Entry> &dragged, const QString &collectionID, const QString &placement,
                        const std::optional<QString> &targetID,
                        const std::function<std::optional<QString>(const QString &)> &treeParent);

// What a drop asks of `AppModel::batchOutline`.
struct OutlineDropPlan {
    QList<Entry> entries;
    QString action; // "move" or "transfer"
    QJsonObject extra;
};

// The batch for a drop that `outlineDropAllowed` let through. `targetChildren` are the ids of the rows
// under the target (the top-level rows when there is none) in display order; `childIndex` is where
// among them the drop landed (-1 or past the end: after them). None when the drop would land right
// before one of the dragged entries.
std::optional<OutlineDropPlan> planOutlineDrop(const QList<Entry> &dragged, const QString &collectionID,
                                               const QString &placement,
                                               const std::optional<QString> &targetID,
                                               const QStringList &targetChildren, int childIndex);

} // namespace kelm
