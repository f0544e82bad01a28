// Pending outline changes as JSON, so that changes the core could not take are kept over a quit and written
// at the next start.
#pragma once

#include "outline/outline_change.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>

#include <optional>

namespace kelm {

QJsonObject outlineChangeRecord(const OutlineChange &change);
// The change a record describes; none when the record is not one. An inserted entry is made anew as the
// outline makes it, stamped `timestamp`, with the kept title.
std::optional<OutlineChange::Action> outlineChangeFromRecord(const QJsonObject &record,
                                                             const QString &timestamp);

QJsonArray outlineChangeRecords(const QList<OutlineChange> &changes);
// The changes the records describe, in order; a record that is not one is left out.
QList<OutlineChange::Action> outlineChangesFromRecords(const QJsonArray &records, const QString &timestamp);

} // namespace kelm
