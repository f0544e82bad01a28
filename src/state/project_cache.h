// Snapshots of the projects the window left most recently, shown at once when the owner switches back.
#pragma once

#include "model/snapshot.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace kelm {

class ProjectCache {
public:
    static constexpr qsizetype capacity = 2;

    // Stores a copy of `snapshot` without its work summary and velocity under `projectID`, as the newest
    // entry; the oldest entries beyond the capacity are dropped.
    void store(const QString &projectID, const Snapshot &snapshot);
    const Snapshot *find(const QString &projectID) const;

    const QMap<QString, Snapshot> &entries() const { return m_entries; }
    const QStringList &order() const { return m_order; } // oldest first

private:
    QMap<QString, Snapshot> m_entries;
    QStringList m_order;
};

} // namespace kelm
