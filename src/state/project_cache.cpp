#include "state/project_cache.h"

namespace kelm {

void ProjectCache::store(const QString &projectID, const Snapshot &snapshot) {
    // The work summary and velocity are the current snapshot's business; a restored copy takes them
    // from there.
    Snapshot copy = snapshot;
    copy.work = WorkSnapshot{};
    copy.velocity.reset();
    m_entries.insert(projectID, std::move(copy));
    m_order.removeAll(projectID);
    m_order.append(projectID);
    while (m_order.size() > capacity)
        m_entries.remove(m_order.takeFirst());
}

const Snapshot *ProjectCache::find(const QString &projectID) const {
    const auto found = m_entries.constFind(projectID);
    return found == m_entries.constEnd() ? nullptr : &*found;
}

} // namespace kelm
