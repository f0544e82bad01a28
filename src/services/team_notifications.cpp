#include "services/team_notifications.h"

namespace kelm {

TeamNotifications::TeamNotifications(QObject *parent)
    : QObject(parent) {}

void TeamNotifications::update(const QList<TeamOverviewMember> &members, const QList<Project> &projects,
                               OpenAction open) {
    m_members = members;
    m_projects = projects;
    m_open = std::move(open);
}

void TeamNotifications::open(const QUrl &link) const {
    if (m_open)
        m_open(link);
}

} // namespace kelm
