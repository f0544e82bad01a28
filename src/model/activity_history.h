// The rows of an object's history: its activity records as the snapshot carries them.
#pragma once

#include "model/work_summary.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kelm {

// The records whose entity is one of `entityIDs`, in the snapshot's order: no sorting, no limit.
QList<Activity> activityHistory(const QList<Activity> &activity, const QStringList &entityIDs);

// A dotted kind as a person reads it: "entry.batch.move" becomes "entry · batch · move".
QString activityKindLabel(const QString &kind);

} // namespace kelm
