// Hiding and showing sidebar shortcuts, and keeping the navigation off hidden Work destinations.
#include "state/navigator.h"

#include "state/navigation.h"
#include "state/snapshot_store.h"

namespace kelm {

namespace {

const QString workSection = QStringLiteral("work");
// Serves both as the section under which the shortcut's visibility is kept and as the navigation
// value that showReleases sets.
const QString releasesSection = QStringLiteral("releases");
const QString releasesItem = QStringLiteral("overview");

} // namespace

void Navigator::setSidebarItemVisible(bool visible, const QString &item, const QString &project,
                                      const QString &section) {
    m_sidebarVisibility.setVisible(visible, item, project, section);
    emit sidebarVisibilityChanged();
}

void Navigator::showAllSidebarItems(const QString &project, const QString &section) {
    m_sidebarVisibility.showAll(project, section);
    emit sidebarVisibilityChanged();
}

// Hiding the shortcut of the page being shown also moves the window: in Work to the next visible
// destination, in other sections to the same collection's outline page. The visibility is changed
// first, so that visibleWorkDestination already passes over the hidden shortcut.
void Navigator::setCollectionVisible(bool visible, const Collection &collection, const QString &section) {
    setSidebarItemVisible(visible, collection.id, collection.projectId, section);
    if (visible)
        return;
    // Navigation values are "section:id", so hiding collection c1 in Work moves the window only if
    // it shows "work:c1".
    if (!m_navigation || *m_navigation != section + QLatin1Char(':') + collection.id)
        return; // the hidden shortcut is not the page being shown
    if (section == workSection)
        setNavigation(visibleWorkDestination(collection.projectId));
    else
        setNavigation(navigation::collections(collection.id));
}

bool Navigator::workOverviewVisible(WorkOverview overview) const {
    // Visibility is kept per project; without one, nothing can have been hidden and the overview
    // counts as visible. releasesVisible answers the opposite in that case.
    if (!m_store.snapshot().projectId)
        return true;
    return m_sidebarVisibility.isVisible(workoverview::shortcutID(overview), *m_store.snapshot().projectId,
                                         workSection);
}

void Navigator::setWorkOverviewVisible(bool visible, WorkOverview overview) {
    if (!m_store.snapshot().projectId)
        return;
    setSidebarItemVisible(visible, workoverview::shortcutID(overview), *m_store.snapshot().projectId,
                          workSection);
    reconcileWorkNavigation();
}

// Tries the overviews, then the snapshot's collections in their order. With both overviews and the
// first collection hidden, the second collection's Work page is returned. If everything is hidden,
// the window leaves Work for the first collection's outline page, and there is no destination at
// all without collections.
std::optional<QString> Navigator::visibleWorkDestination(const QString &projectID) const {
    // "This project" before "All projects": the reverse of the sidebar's order.
    for (const WorkOverview overview : {WorkOverview::Project, WorkOverview::All}) {
        if (m_sidebarVisibility.isVisible(workoverview::shortcutID(overview), projectID, workSection))
            return workoverview::navigationValue(overview);
    }
    for (const Collection &collection : m_store.snapshot().collections) {
        if (m_sidebarVisibility.isVisible(collection.id, collection.projectId, workSection))
            return navigation::work(collection.id);
    }
    return firstCollectionNavigation();
}

// Moves the window only when the Work page it shows has a hidden shortcut; pages of other sections
// stay.
void Navigator::reconcileWorkNavigation() {
    if (section() != workSection || !m_store.snapshot().projectId)
        return;
    const QString projectID = *m_store.snapshot().projectId;
    for (const WorkOverview overview : workoverview::allCases()) {
        if (m_navigation != workoverview::navigationValue(overview))
            continue;
        if (!workOverviewVisible(overview))
            setNavigation(visibleWorkDestination(projectID));
        // The page was an overview and is dealt with, so the collection check below must not run
        // for it.
        return;
    }
    const std::optional<Collection> shown = collection();
    if (!shown)
        return;
    if (!m_sidebarVisibility.isVisible(shown->id, shown->projectId, workSection))
        setNavigation(visibleWorkDestination(projectID));
}

bool Navigator::releasesVisible() const {
    if (!m_store.snapshot().projectId)
        return false;
    return m_sidebarVisibility.isVisible(releasesItem, *m_store.snapshot().projectId, releasesSection);
}

void Navigator::setReleasesVisible(bool visible) {
    if (!m_store.snapshot().projectId)
        return;
    setSidebarItemVisible(visible, releasesItem, *m_store.snapshot().projectId, releasesSection);
    // Only a window showing the releases has to move; hiding the shortcut from elsewhere leaves
    // the page alone.
    if (!visible && section() == releasesSection)
        setNavigation(firstCollectionNavigation());
}

// Going to the releases brings a hidden shortcut back first, so the page shown has its entry in
// the sidebar. Without a project there is no visibility to change, but the move is still made.
void Navigator::showReleases() {
    if (m_store.snapshot().projectId)
        setSidebarItemVisible(true, releasesItem, *m_store.snapshot().projectId, releasesSection);
    setOrganizationMode(false);
    setNavigation(releasesSection);
}

} // namespace kelm
