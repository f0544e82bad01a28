// Where the window is: the navigation value and what follows its changes, project switching, the
// organization views, the sidebar's hidden shortcuts, and opening application links and conversations.
#pragma once

#include "model/project.h"
#include "model/team_overview_filter.h"
#include "model/team_overview_member.h"
#include "state/sidebar_visibility.h"
#include "state/work_overview.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kelm {

class Defaults;
class OutlineEditor;
class SnapshotStore;
class TeamBridge;
class TeamModel;

class Navigator final : public QObject {
    Q_OBJECT
public:
    Navigator(SnapshotStore &store, OutlineEditor &outline, TeamBridge &bridge, TeamModel &team,
              Defaults &defaults, const QString &workspace, QObject *parent = nullptr);

    // ----- Navigation -------------------------------------------------------------------------------
    std::optional<QString> navigation() const { return m_navigation; }
    // Every write runs the navigation change handling with the previous value.
    void setNavigation(std::optional<QString> value);
    QString section() const;
    std::optional<QString> collectionID() const;
    std::optional<Collection> collection() const;
    QUuid navigationRequest() const { return m_navigationRequest; }
    // A fresh token: moves that captured the old one give up.
    QUuid renewNavigationRequest();
    std::optional<QString> openingTeamMemberID() const { return m_openingTeamMemberID; }
    void setOpeningTeamMemberID(std::optional<QString> memberID);
    // Removes the collection's empty quick-add entries unless the owner is back on its page.
    QCoro::Task<void> cleanupQuickAddPlaceholders(QString collectionID);

    // ----- Projects and the organization views ------------------------------------------------------
    bool organizationMode() const { return m_organizationMode; }
    void setOrganizationMode(bool on);
    TeamOverviewFilter organizationFilter() const { return m_organizationFilter; }
    void setOrganizationFilter(TeamOverviewFilter filter);
    QString organizationTeamDestination() const { return m_organizationTeamDestination; }
    // Moves the window to that project in project mode; refused while outline changes stay queued.
    void switchProject(const QString &id);
    static QString
    switchRefusal(); // "Save or discard the pending outline changes before switching projects."
    // The project of the last switch refused for changes left queued, while no move came since.
    const std::optional<QString> &refusedProjectSwitch() const { return m_refusedSwitch; }
    // While a project switch waits for the outline writer, what it waits for; empty otherwise.
    const QString &switchWaiting() const { return m_switchWaiting; }
    static QString
    switchWaitingText(); // "Waiting for outline changes to be written before switching projects…"
    // The owner's way out of that refusal: discards the queued changes and makes the switch. False when
    // no switch was refused or the changes cannot be discarded now (a write is on its way).
    bool discardAndSwitchProject();
    // Enters the organization views; refused while outline changes stay queued.
    void showOrganization(std::optional<TeamOverviewFilter> filter = std::nullopt);
    // Caches the current snapshot, selects the project and shows its cached snapshot if there is one.
    void prepareProject(const QString &id);

    // ----- Sidebar visibility and Work shortcuts ----------------------------------------------------
    const SidebarVisibility &sidebarVisibility() const { return m_sidebarVisibility; }
    void setSidebarItemVisible(bool visible, const QString &item, const QString &project,
                               const QString &section);
    void showAllSidebarItems(const QString &project, const QString &section);
    void setCollectionVisible(bool visible, const Collection &collection, const QString &section);
    bool workOverviewVisible(WorkOverview overview) const;
    void setWorkOverviewVisible(bool visible, WorkOverview overview);
    std::optional<QString> visibleWorkDestination(const QString &projectID) const;
    void reconcileWorkNavigation();
    bool releasesVisible() const;
    void setReleasesVisible(bool visible);
    void showReleases();

    // ----- Application links and conversations ------------------------------------------------------
    // Links are taken as written: their scheme and host are compared with their letter case.
    void openKelmLink(const QString &link);
    // `completion`, when given, is called once: true when the conversation was opened and recorded.
    void openTeamSession(const QString &link, bool keepOpen = false,
                         std::function<void(bool opened)> completion = nullptr);
    void openOverviewMember(const TeamOverviewMember &member);

signals:
    void switchWaitingChanged();
    void navigationChanged();
    void organizationModeChanged();
    void organizationFilterChanged();
    void openingTeamMemberIDChanged();
    void sidebarVisibilityChanged();

private:
    void navigationChangedFrom(const std::optional<QString> &previous);
    // Keeps the navigation on pages the new snapshot still has.
    void followSnapshot();
    void repairOrganizationNavigation();
    void repairCollectionNavigation();
    // The outline page of the snapshot's first collection; none without collections.
    std::optional<QString> firstCollectionNavigation() const;
    QCoro::Task<void> deferredSwitch(QString id, QUuid token);
    QCoro::Task<void> deferredOrganization(std::optional<TeamOverviewFilter> filter);
    QCoro::Task<void> resolveLink(QString kind, QString id);
    QCoro::Task<void> openConversation(QString memberID, QString conversationID, bool keepOpen, QUuid token,
                                       std::function<void(bool)> completion);

    SnapshotStore &m_store;
    OutlineEditor &m_outline;
    TeamBridge &m_bridge;
    TeamModel &m_team;

    std::optional<QString> m_navigation;
    bool m_organizationMode = false;
    QString m_organizationTeamDestination; // the organization Team page to come back to
    TeamOverviewFilter m_organizationFilter = TeamOverviewFilter::All;
    QUuid m_navigationRequest;                    // renewed by every move
    std::optional<QString> m_openingTeamMemberID; // the member whose conversation is being opened
    std::optional<QString> m_refusedSwitch;
    QString m_switchWaiting;
    QUuid m_switchWaitingFor; // the request that waits
    SidebarVisibility m_sidebarVisibility;
};

} // namespace kelm
