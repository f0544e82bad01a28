// Navigation, project switching and the organization views.
#include "state/app_model.h"

#include "state/navigation.h"
#include "team/model/team_model.h"

#include <QPointer>

namespace kelm {

namespace {

// Holds the current navigation value and the selected project, and moves between projects and the
// organization views. The setters exchange the stored value first and pass the previous one to a
// handler, which returns early if nothing changed. Switching commits title drafts, then waits for
// the outline writer if changes are queued, and gives up with an error message if some remain. A
// request token, renewed whenever navigation changes or a switch starts, tells a waiting switch
// that it has been overtaken.
bool isWorkOverview(const std::optional<QString> &value) {
    return value && (*value == QLatin1String("work:all") || *value == QLatin1String("work:project"));
}

} // namespace

QString AppModel::section() const {
    return navigation::section(m_navigation);
}

std::optional<QString> AppModel::collectionID() const {
    return navigation::collectionID(m_navigation);
}

std::optional<Collection> AppModel::collection() const {
    const std::optional<QString> id = collectionID();
    if (!id)
        return std::nullopt;
    for (const Collection &collection : m_snapshot.collections) {
        if (collection.id == *id)
            return collection;
    }
    return std::nullopt;
}

QString AppModel::selectedProjectName() const {
    if (m_selectedProjectID) {
        for (const Project &project : m_snapshot.projects) {
            if (project.id == *m_selectedProjectID)
                return project.name;
        }
    }
    // Also reached when the selected id is not in the snapshot's project list, so the result is
    // never empty for lack of a match.
    return QStringLiteral("project");
}

std::optional<QString> AppModel::firstCollectionNavigation() const {
    if (m_snapshot.collections.isEmpty())
        return std::nullopt;
    return navigation::collections(m_snapshot.collections.first().id);
}

void AppModel::setNavigation(std::optional<QString> value) {
    const std::optional<QString> previous = std::exchange(m_navigation, std::move(value));
    navigationChangedFrom(previous);
    if (m_navigation != previous)
        emit navigationChanged();
}

void AppModel::navigationChangedFrom(const std::optional<QString> &previous) {
    // Remembers the last orgTeam value, which deferredOrganization returns to when it is given no
    // filter.
    if (m_navigation && m_navigation->startsWith(QLatin1String("orgTeam:")))
        m_organizationTeamDestination = *m_navigation;
    if (m_navigation == previous)
        return;
    renewNavigationRequest();
    // A member page still being opened is given up unless the new value is that member's own page.
    if (m_openingTeamMemberID && m_navigation != navigation::team(*m_openingTeamMemberID))
        setOpeningTeamMemberID(std::nullopt);
    cancelEntryPlanning();
    if (previous) {
        // Leaving an outline or roadmap page removes the empty quick-add entries left behind there.
        const QStringList pieces = navigation::pieces(previous);
        // A value split into "roadmap" and "c1" passes c1 on. The new navigation value is already
        // stored here, so the clean-up can see that a move between outline and roadmap of one
        // collection has not left it.
        if (pieces.size() == 2 &&
            (pieces.first() == QLatin1String("collections") || pieces.first() == QLatin1String("roadmap")))
            cleanupQuickAddPlaceholders(pieces.at(1));
    }
}

void AppModel::setSelectedProjectID(std::optional<QString> id) {
    const std::optional<QString> previous = std::exchange(m_selectedProjectID, std::move(id));
    selectedProjectChangedFrom(previous);
}

void AppModel::selectedProjectChangedFrom(const std::optional<QString> &previous) {
    if (m_selectedProjectID == previous)
        return;
    cancelEntryPlanning();
    emit selectedProjectIDChanged();
}

void AppModel::switchProject(const QString &id) {
    const QUuid token = renewNavigationRequest();
    // Committing can queue renames, so it must come before the check below: one edited title is
    // enough to defer the switch.
    commitInlineDrafts();
    if (!m_outlineChanges.isEmpty()) {
        deferredSwitch(id, token);
        return;
    }
    setOrganizationMode(false);
    prepareProject(id);
    setSelectedEntryID(std::nullopt);
    setDetailEntryID(std::nullopt);
    if (!isWorkOverview(m_navigation)) {
        // The ids match when the project was already shown or prepareProject restored its cached
        // snapshot. Otherwise the collections still belong to the former project, so no page is
        // chosen.
        setNavigation(m_snapshot.projectId == id ? firstCollectionNavigation() : std::nullopt);
    }
    refresh();
}

QCoro::Task<void> AppModel::deferredSwitch(QString id, QUuid token) {
    const bool alive = co_await waitForOutlineWriter();
    if (!alive)
        co_return;
    if (m_navigationRequest != token)
        co_return; // the owner moved elsewhere meanwhile
    if (!m_outlineChanges.isEmpty()) {
        setErrorMessage(
            QStringLiteral("Save or discard the pending outline changes before switching projects."));
        co_return;
    }
    // Starts over rather than continuing, so title drafts typed during the wait are committed too
    // and may defer the switch again.
    switchProject(id);
}

void AppModel::prepareProject(const QString &id) {
    const std::optional<QString> shown = m_snapshot.projectId;
    // The outgoing snapshot is stored before setSnapshot below can replace it.
    if (shown && m_snapshotCacheable && *shown != id)
        m_projectCache.store(*shown, m_snapshot);

    setSelectedProjectID(id);

    if (m_snapshot.projectId != id) {
        const Snapshot *cached = m_projectCache.find(id);
        const bool listed = std::any_of(m_snapshot.projects.cbegin(), m_snapshot.projects.cend(),
                                        [&](const Project &project) { return project.id == id; });
        if (cached && listed) {
            Snapshot restored = *cached;
            // These parts are taken from the current snapshot, because the cached copy dates from
            // when its project was last left.
            restored.projects = m_snapshot.projects;
            restored.projectGroups = m_snapshot.projectGroups;
            restored.work = m_snapshot.work;
            restored.velocity = m_snapshot.velocity;
            restored.agentAccess = m_snapshot.agentAccess;
            setSnapshot(std::move(restored));
        }
    }
    m_team->selectProject(id);
    m_team->refreshMembers();
}

void AppModel::showOrganization(std::optional<TeamOverviewFilter> filter) {
    commitInlineDrafts();
    deferredOrganization(filter);
}

QCoro::Task<void> AppModel::deferredOrganization(std::optional<TeamOverviewFilter> filter) {
    const bool settled = co_await outlineWritesSettled(
        QString::fromUtf8("Save or discard pending outline changes before switching views."));
    if (!settled)
        co_return;
    setOrganizationMode(true);
    if (filter) {
        setOrganizationFilter(*filter);
        // navigationChangedFrom records this value too, so a later call without a filter opens it
        // again.
        setNavigation(QString::fromUtf8("orgTeam:all"));
    } else {
        setNavigation(m_organizationTeamDestination);
    }
}

} // namespace kelm
