// Every screen of the main window, by the navigation that shows it, and a check that the table holds
// every screen the window's route knows, so that a screen the application gains must join it.
#pragma once

#include "state/detail_route.h"

#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <set>

namespace kelm::test {

struct WindowScreen {
    DetailScreen screen;
    QString navigation;
};

// Over the collection `collectionID` and the member `memberID`.
inline QList<WindowScreen> windowScreens(const QString &collectionID, const QString &memberID) {
    return {
        {DetailScreen::Collection, "collections:" + collectionID},
        {DetailScreen::Collection, "roadmap:" + collectionID},
        {DetailScreen::CollectionWork, "work:" + collectionID},
        {DetailScreen::AllWork, "work:all"},
        {DetailScreen::ProjectWork, "work:project"},
        {DetailScreen::Team, "team:" + memberID},
        {DetailScreen::Maintenance, "maintenance"},
        {DetailScreen::Releases, "releases"},
        {DetailScreen::Knowledge, "knowledge"},
        {DetailScreen::UsageDashboard, "orgUsage"},
        {DetailScreen::OrganizationTeam, "orgTeam:all"},
        {DetailScreen::OrganizationWork, "orgWork:all"},
    };
}

// The screens passed through on the way to a workspace, or shown only without one.
inline const std::set<DetailScreen> &transitionalScreens() {
    static const std::set<DetailScreen> screens{DetailScreen::OpeningWorkspace, DetailScreen::ProjectLoading,
                                                DetailScreen::FirstProject, DetailScreen::ChooseCollection};
    return screens;
}

inline void expectEveryScreenListed(const QList<WindowScreen> &screens) {
    std::set<DetailScreen> seen = transitionalScreens();
    for (const WindowScreen &screen : screens)
        seen.insert(screen.screen);
    for (int screen = int(DetailScreen::OpeningWorkspace); screen <= int(DetailScreen::Collection); ++screen)
        EXPECT_TRUE(seen.count(DetailScreen(screen))) << "screen " << screen << " is not in the table";
}

} // namespace kelm::test
