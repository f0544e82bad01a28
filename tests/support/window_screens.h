// Every screen of the main window, by the navigation that shows it, and a check that the table holds
// every screen the window's route knows, so that a screen the application gains must join it.
#pragma once

#include "state/detail_route.h"

#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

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
    static const std::set<DetailScreen> screens{
        DetailScreen::OpeningWorkspace, DetailScreen::WorkspaceUnavailable, DetailScreen::ProjectLoading,
        DetailScreen::FirstProject, DetailScreen::ChooseCollection};
    return screens;
}

// The enumerators of DetailScreen as its header declares them, in order, so that a screen added anywhere
// in the enum, last included, is counted.
inline QStringList detailScreenNames() {
    QFile header(QStringLiteral(KELM_SOURCE_DIR "/src/state/detail_route.h"));
    if (!header.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(header.readAll());
    static const QRegularExpression body(QStringLiteral(R"(enum class DetailScreen\s*\{([^}]*)\})"));
    const QRegularExpressionMatch match = body.match(text);
    if (!match.hasMatch())
        return {};
    static const QRegularExpression comment(QStringLiteral(R"(//[^\n]*)"));
    QStringList names;
    for (QString name : QString(match.captured(1)).remove(comment).split(QLatin1Char(','))) {
        name = name.trimmed();
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

// Every screen the route knows is among `seen` or passed through.
inline void expectEveryScreenSeen(std::set<DetailScreen> seen) {
    seen.insert(transitionalScreens().begin(), transitionalScreens().end());
    const QStringList names = detailScreenNames();
    ASSERT_GT(names.size(), int(DetailScreen::Collection))
        << "src/state/detail_route.h declares fewer screens than DetailScreen holds: the scan is looking in "
           "the wrong place";
    for (int screen = 0; screen < names.size(); ++screen)
        EXPECT_TRUE(seen.count(DetailScreen(screen)))
            << "the screen DetailScreen::" << names.at(screen).toStdString() << " is not in the table";
}

inline void expectEveryScreenListed(const QList<WindowScreen> &screens) {
    std::set<DetailScreen> seen;
    for (const WindowScreen &screen : screens)
        seen.insert(screen.screen);
    expectEveryScreenSeen(seen);
}

} // namespace kelm::test
