// Hiding and showing sidebar shortcuts, and keeping the navigation off hidden Work destinations.
#include "state/app_model.h"

#include "state/navigation.h"

namespace kelm {

namespace {

// These names serve both as keys for sidebar visibility and as the section part of navigation
// values.
const QString workSection = QStringLiteral("work");
const QString releasesSection = QStringLiteral("releases");
const QString releasesItem = QStringLiteral("overview");

} // namespace

// Changes visibility only. Callers whose change may hide the current page move the navigation
// themselves afterwards.
void AppModel::setSidebarItemVisible(bool visible, const QString &item, const QString &project,
                                     const QString &section) {
    m_sidebarVisibility.setVisible(visible, item, project, section);
    emit sidebarVisibilityChanged();
}

void AppModel::showAllSidebarItems(const QString &project, const QString &section) {
    m_sidebarVisibility.showAll(project, section);
    emit sidebarVisibilityChanged();
}

void AppModel::setCollectionVisible(bool visible, const Collection &collection, const QString &section) {
    setSidebarItemVisible(visible, collection.id, collection.projectId, section);
    if (visible)
        return;
    // Compares the full value, such as "work:c1", so hiding the same collection's shortcut in
    // another section doesn't move the page.
    if (!m_navigation || *m_navigation != section + QLatin1Char(':') + collection.id)
        return; // the hidden shortcut is not the page being shown
    // Outside Work the collection stays on screen, now under its collections page. Inside Work
    // another visible destination is chosen.
    if (section == workSection)
        setNavigation(visibleWorkDestination(collection.projectId));
    else
        setNavigation(navigation::collections(collection.id));
}

// Without a project there is no key to look up, and the overview counts as visible;
// releasesVisible() answers false in that case.
bool AppModel::workOverviewVisible(WorkOverview overview) const {
    if (!m_snapshot.projectId)
        return true;
    return m_sidebarVisibility.isVisible(workoverview::shortcutID(overview), *m_snapshot.projectId,
                                         workSection);
}

void AppModel::setWorkOverviewVisible(bool visible, WorkOverview overview) {
    if (!m_snapshot.projectId)
        return;
    setSidebarItemVisible(visible, workoverview::shortcutID(overview), *m_snapshot.projectId, workSection);
    // The overview just hidden may be the page on show, so the navigation is checked after the
    // change.
    reconcileWorkNavigation();
}

// Tries the overviews, then the collections in snapshot order, and last the first collection's
// navigation. With both overviews and c1 hidden but c2 visible, the result is the Work page of c2.
std::optional<QString> AppModel::visibleWorkDestination(const QString &projectID) const {
    // "This project" before "All projects": the reverse of the sidebar's order.
    for (const WorkOverview overview : {WorkOverview::Project, WorkOverview::All}) {
        if (m_sidebarVisibility.isVisible(workoverview::shortcutID(overview), projectID, workSection))
            return workoverview::navigationValue(overview);
    }
    for (const Collection &collection : m_snapshot.collections) {
        // Looked up under the collection's own project, not the one passed in.
        if (m_sidebarVisibility.isVisible(collection.id, collection.projectId, workSection))
            return navigation::work(collection.id);
    }
    return firstCollectionNavigation();
}

// Moves off a Work page whose shortcut is hidden. It runs after each applied snapshot and each
// overview change, and does nothing outside Work or without a project.
void AppModel::reconcileWorkNavigation() {
    if (section() != workSection || !m_snapshot.projectId)
        return;
    const QString projectID = *m_snapshot.projectId;
    for (const WorkOverview overview : workoverview::allCases()) {
        if (m_navigation != workoverview::navigationValue(overview))
            continue;
        if (!workOverviewVisible(overview))
            setNavigation(visibleWorkDestination(projectID));
        // The page is an overview and has been dealt with, so the collection check below doesn't
        // apply.
        return;
    }
    const std::optional<Collection> shown = collection();
    if (!shown)
        return;
    if (!m_sidebarVisibility.isVisible(shown->id, shown->projectId, workSection))
        setNavigation(visibleWorkDestination(projectID));
}

bool AppModel::releasesVisible() const {
    if (!m_snapshot.projectId)
        return false;
    return m_sidebarVisibility.isVisible(releasesItem, *m_snapshot.projectId, releasesSection);
}

void AppModel::setReleasesVisible(bool visible) {
    if (!m_snapshot.projectId)
        return;
    setSidebarItemVisible(visible, releasesItem, *m_snapshot.projectId, releasesSection);
    // Only a user who is on the releases page is moved away.
    if (!visible && section() == releasesSection)
        setNavigation(firstCollectionNavigation());
}

// Also works without a project: the page is opened, but no shortcut is changed. Navigation is set
// last, so releases is the final destination after the mode switch.
void AppModel::showReleases() {
    if (m_snapshot.projectId)
        setSidebarItemVisible(true, releasesItem, *m_snapshot.projectId, releasesSection);
    setOrganizationMode(false);
    setNavigation(releasesSection);
}

} // namespace kelm
