// Desktop notifications of agent work, fed with every organization overview.
#pragma once

#include "model/project.h"
#include "model/team_overview_member.h"

#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>

namespace kelm {

class TeamNotifications : public QObject {
    Q_OBJECT
public:
    using OpenAction = std::function<void(const QUrl &)>;

    explicit TeamNotifications(QObject *parent = nullptr);

    // Takes the latest overview; the open action is what a click on a notification calls.
    void update(const QList<TeamOverviewMember> &members, const QList<Project> &projects, OpenAction open);

    const QList<TeamOverviewMember> &members() const { return m_members; }
    // Opens a conversation link the way a click on its notification does.
    void open(const QUrl &link) const;

private:
    QList<TeamOverviewMember> m_members;
    QList<Project> m_projects;
    OpenAction m_open;
};

} // namespace kelm
