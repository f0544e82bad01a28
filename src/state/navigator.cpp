/*
 * Holds where the window is and moves it between pages, projects and the organization views.
 * Changes of destination go through setNavigation, which runs the side effects of leaving a page
 * before it signals. Applied snapshots call followSnapshot, which replaces destinations that no
 * longer exist. Project and organization switches first commit inline drafts and wait for outline
 * writes; a project switch also carries a request token, so that a later move cancels one still
 * waiting. Waiting coroutines check a QPointer to the navigator before touching it again.
 */
#include "state/navigator.h"

#include "platform/detached_task.h"
#include "platform/observed_field.h"
#include "state/navigation.h"
#include "state/outline_editor.h"
#include "state/snapshot_store.h"
#include "team/model/team_model.h"

#include <QPointer>

#include <algorithm>

namespace kelm {

namespace {

// These two pages are not tied to one collection, so switchProject leaves them in place.
bool isWorkOverview(const std::optional<QString> &value) {
    return value && (*value == QLatin1String("work:all") || *value == QLatin1String("work:project"));
}

} // namespace

Navigator::Navigator(SnapshotStore &store, OutlineEditor &outline, TeamBridge &bridge, TeamModel &team,
                     Defaults &defaults, const QString &workspace, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_outline(outline)
    , m_bridge(bridge)
    , m_team(team)
    , m_organizationTeamDestination(QStringLiteral("orgTeam:all"))
    , m_navigationRequest(QUuid::createUuid())
    , m_sidebarVisibility(defaults, workspace) {
    connect(&store, &SnapshotStore::snapshotApplied, this, &Navigator::followSnapshot);
}

// ----- Navigation ---------------------------------------------------------------------------------------

QString Navigator::section() const {
    return navigation::section(m_navigation);
}

std::optional<QString> Navigator::collectionID() const {
    return navigation::collectionID(m_navigation);
}

// None also when the named collection is not in the current snapshot, not only when the navigation
// names none.
std::optional<Collection> Navigator::collection() const {
    const std::optional<QString> id = collectionID();
    if (!id)
        return std::nullopt;
    for (const Collection &collection : m_store.snapshot().collections) {
        if (collection.id == *id)
            return collection;
    }
    return std::nullopt;
}

std::optional<QString> Navigator::firstCollectionNavigation() const {
    const QList<Collection> &collections = m_store.snapshot().collections;
    if (collections.isEmpty())
        return std::nullopt;
    return navigation::collections(collections.first().id);
}

// The token stands for the latest intention to move. deferredSwitch remembers the one it was given
// and gives up when m_navigationRequest no longer equals it.
QUuid Navigator::renewNavigationRequest() {
    m_navigationRequest = QUuid::createUuid();
    return m_navigationRequest;
}

void Navigator::setOpeningTeamMemberID(std::optional<QString> memberID) {
    assignObserved(*this, m_openingTeamMemberID, std::move(memberID), &Navigator::openingTeamMemberIDChanged);
}

void Navigator::setNavigation(std::optional<QString> value) {
    // The new value is in place before the side effects run, because they and the code they call
    // read m_navigation.
    const std::optional<QString> previous = std::exchange(m_navigation, std::move(value));
    navigationChangedFrom(previous);
    if (m_navigation != previous)
        emit navigationChanged();
}

void Navigator::navigationChangedFrom(const std::optional<QString> &previous) {
    // Remembered before the equality test below, so that showOrganization without a filter can
    // return to the last "orgTeam:" page.
    if (m_navigation && m_navigation->startsWith(QLatin1String("orgTeam:")))
        m_organizationTeamDestination = *m_navigation;
    if (m_navigation == previous)
        return;
    renewNavigationRequest();
    // A member being opened stays marked only while the navigation is that member's own page;
    // going anywhere else clears it.
    if (m_openingTeamMemberID && m_navigation != navigation::team(*m_openingTeamMemberID))
        setOpeningTeamMemberID(std::nullopt);
    m_outline.cancelEntryPlanning();
    if (previous) {
        // Leaving an outline or roadmap page removes the empty quick-add entries left behind there.
        const QStringList pieces = navigation::pieces(previous);
        if (pieces.size() == 2 &&
            (pieces.first() == QLatin1String("collections") || pieces.first() == QLatin1String("roadmap")))
            detach(cleanupQuickAddPlaceholders(pieces.at(1)), "The quick-add clean-up");
    }
}

// The id is taken by value because the coroutine is detached and outlives the caller's list of
// pieces.
QCoro::Task<void> Navigator::cleanupQuickAddPlaceholders(QString collectionID) {
    const QPointer<Navigator> self(this);
    // The user may return to the page while the clean-up runs, so the check reads the navigation
    // at the time it is called. A destroyed navigator counts as not showing the page.
    const OutlineEditor::PageCheck shown = [self](const QString &id) {
        if (!self)
            return false;
        const QString here = self->section();
        return self->collectionID() == id &&
               (here == QLatin1String("collections") || here == QLatin1String("roadmap"));
    };
    co_await m_outline.cleanupQuickAddPlaceholders(collectionID, shown);
}

// The repairs share m_navigation and run in turn, so repairCollectionNavigation judges whatever
// repairOrganizationNavigation left there.
void Navigator::followSnapshot() {
    reconcileWorkNavigation();
    repairOrganizationNavigation();
    repairCollectionNavigation();
}

void Navigator::repairOrganizationNavigation() {
    const QString current = section();
    if (!m_navigation || (current != QLatin1String("orgTeam") && current != QLatin1String("orgWork")))
        return;
    const std::optional<QString> project = navigation::detail(m_navigation);
    if (!project || *project == QLatin1String("all"))
        return;
    // Keeps the section and widens it to all projects: "orgWork:p1" becomes "orgWork:all" once p1
    // is not listed.
    if (!m_store.listsProject(*project))
        setNavigation(current + QString::fromUtf8(":all"));
}

void Navigator::repairCollectionNavigation() {
    // This also completes a project switch, which clears the navigation when the new project's
    // snapshot is not there yet. Without collections the value stays absent and is tried again at
    // the next snapshot.
    if (!m_navigation) {
        setNavigation(firstCollectionNavigation());
        return;
    }
    const std::optional<QString> id = collectionID();
    // Destinations that name no collection, such as "team:m1" or "work:all", are left alone.
    if (!id)
        return;
    const QList<Collection> &collections = m_store.snapshot().collections;
    const bool present = std::any_of(collections.cbegin(), collections.cend(),
                                     [&](const Collection &collection) { return collection.id == *id; });
    if (!present)
        setNavigation(firstCollectionNavigation());
}

// ----- Projects and the organization views --------------------------------------------------------------

void Navigator::setOrganizationMode(bool on) {
    assignObserved(*this, m_organizationMode, on, &Navigator::organizationModeChanged);
}

void Navigator::setOrganizationFilter(TeamOverviewFilter filter) {
    assignObserved(*this, m_organizationFilter, filter, &Navigator::organizationFilterChanged);
}

QString Navigator::switchRefusal() {
    return QStringLiteral("Save or discard the pending outline changes before switching projects.");
}

QString Navigator::switchWaitingText() {
    return QStringLiteral("Waiting for outline changes to be written before switching projects\u2026");
}

bool Navigator::discardAndSwitchProject() {
    // Nothing is discarded unless a switch was refused before, and the refused switch is kept when
    // the outline declines to discard.
    if (!m_refusedSwitch || !m_outline.discardOutlineChanges())
        return false;
    // The id is moved out first because switchProject takes a reference and resets m_refusedSwitch
    // at once; passing the member's own string would leave that reference dangling.
    switchProject(*std::exchange(m_refusedSwitch, std::nullopt));
    return true;
}

// Switches at once when the outline has no pending changes, else hands over to deferredSwitch.
// Either way the new token outdates a switch that is still waiting, so the last click wins.
void Navigator::switchProject(const QString &id) {
    m_refusedSwitch.reset();
    const QUuid token = renewNavigationRequest();
    // Committed before the test below, so that text still in an inline editor counts as a pending
    // change.
    m_outline.commitInlineDrafts();
    if (!m_outline.outlineChanges().isEmpty()) {
        detach(deferredSwitch(id, token), "A deferred project switch");
        return;
    }
    setOrganizationMode(false);
    prepareProject(id);
    m_outline.setSelectedEntryID(std::nullopt);
    m_outline.setDetailEntryID(std::nullopt);
    // A collection of the old project must not stay selected. If the snapshot already belongs to
    // the new project its first collection opens; otherwise the navigation is cleared and
    // repairCollectionNavigation fills it when a snapshot is applied.
    if (!isWorkOverview(m_navigation))
        setNavigation(m_store.snapshot().projectId == id ? firstCollectionNavigation() : std::nullopt);
    detach(m_store.refresh(), "The refresh after a project switch");
}

// Both parameters are copies, since the coroutine runs on after switchProject has returned.
QCoro::Task<void> Navigator::deferredSwitch(QString id, QUuid token) {
    const QPointer<Navigator> self(this);
    // A click that waits says so, for as long as it waits.
    if (m_outline.outlineWriterRunning()) {
        m_switchWaitingFor = token;
        assignObserved(*this, m_switchWaiting, switchWaitingText(), &Navigator::switchWaitingChanged);
    }
    const bool alive = co_await m_outline.waitForOutlineWriter();
    if (!alive || !self)
        co_return;
    // Only the switch that set the notice last may clear it: if a second click waits too, the
    // first one wakes, finds the other token and leaves the text alone.
    if (m_switchWaitingFor == token) {
        m_switchWaitingFor = QUuid();
        assignObserved(*this, m_switchWaiting, QString(), &Navigator::switchWaitingChanged);
    }
    if (m_navigationRequest != token)
        co_return; // the owner moved elsewhere meanwhile
    if (!m_outline.outlineChanges().isEmpty()) {
        // Refused for now only: the alert offers to discard them and switch (discardAndSwitchProject()).
        m_refusedSwitch = id;
        m_store.setErrorMessage(switchRefusal());
        co_return;
    }
    // Goes back through the full check, because the wait itself commits nothing; with no pending
    // changes left it now switches directly.
    switchProject(id);
}

void Navigator::prepareProject(const QString &id) {
    m_store.showProject(id);
    m_team.selectProject(id);
    detach(m_team.refreshMembers(), "The Team members refresh");
}

void Navigator::showOrganization(std::optional<TeamOverviewFilter> filter) {
    m_outline.commitInlineDrafts();
    detach(deferredOrganization(filter), "The switch to the organization views");
}

// Until the writes have settled nothing here has changed, so a refusal leaves mode, filter and
// page as they were. The refusal text is handed to the outline editor with the wait.
QCoro::Task<void> Navigator::deferredOrganization(std::optional<TeamOverviewFilter> filter) {
    const QPointer<Navigator> self(this);
    const QString refusal =
        QString::fromUtf8("Save or discard pending outline changes before switching views.");
    const bool settled = co_await m_outline.outlineWritesSettled(refusal);
    if (!settled || !self)
        co_return;
    // The mode is set before the page, so listeners to navigationChanged already find it on.
    setOrganizationMode(true);
    if (filter) {
        setOrganizationFilter(*filter);
        // A filter applies to the whole Team, so it opens "orgTeam:all", which also becomes the
        // remembered destination. Without one the last "orgTeam:" page returns, or "orgTeam:all"
        // if none was visited.
        setNavigation(QString::fromUtf8("orgTeam:all"));
    } else {
        setNavigation(m_organizationTeamDestination);
    }
}

} // namespace kelm
