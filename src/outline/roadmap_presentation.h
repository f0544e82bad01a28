// What the Roadmap outline leaves out: tasks that are over, with everything under them.
#pragma once

#include "model/project.h"

#include <QList>
#include <QSet>
#include <QString>

namespace kelm::RoadmapPresentation {

// The entries of which neither the entry nor an ancestor (looked up in the same list) is in
// `closedTaskIDs`, in list order. The walk up ends at a parent missing from the list, which still counts
// when it is closed; a parent cycle keeps its entries unless one of them is closed.
QList<Entry> openEntries(const QList<Entry> &entries, const QSet<QString> &closedTaskIDs);

} // namespace kelm::RoadmapPresentation
