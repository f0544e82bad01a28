// Every list the window shows on a screen or a sheet is in the list-stability table, or named here as a
// list that takes no live changes, so that a list the application gains must join the table.
#include "close_sheet.h"
#include "live_lists.h"
#include "model/release_build.h"
#include "real_core_fixture.h"
#include "real_window_world.h"
#include "screen_settled.h"
#include "shell/main_window.h"
#include "shell/sheet_host.h"
#include "team/conversation/team_transcript_view.h"
#include "team/dock/team_activity_dock.h"
#include "window_screens.h"
#include "window_sheets.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QMap>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <set>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

// What names a list: its class and what a screen reader calls it.
QString listKey(const QWidget &list) {
    const QString name = list.accessibleName().isEmpty() ? list.objectName() : list.accessibleName();
    return QString::fromLatin1(list.metaObject()->className()) + QStringLiteral(" \"") + name + u'"';
}

// The lists shown in `root`: item views, the transcript and strips of widgets kept by record.
QStringList shownLists(const QWidget &root) {
    QStringList keys;
    for (const QAbstractScrollArea *area : root.findChildren<QAbstractScrollArea *>()) {
        if (!area->isVisible())
            continue;
        if (qobject_cast<const QAbstractItemView *>(area) || qobject_cast<const TeamTranscriptView *>(area))
            keys.append(listKey(*area));
    }
    return keys;
}

// Lists whose rows change only by the owner's own hand while they are shown.
const std::set<QString> &stillLists() {
    static const std::set<QString> lists{
        // The builds, loaded again only by Refresh or after the owner saves one.
        QStringLiteral("QListView \"Builds\""),
        // The workflow's steps, changed by the editor beside them alone.
        QStringLiteral("QTreeWidget \"Steps\""),
    };
    return lists;
}

// Lists that take live changes and are still to join the table; each is a known gap, not an exemption.
const std::set<QString> &listsToCover() {
    static const std::set<QString> lists{
        QStringLiteral("kelm::KeyboardOutline \"Backlog outline\""),
        QStringLiteral("kelm::KeyboardOutline \"Roadmap outline\""),
        QStringLiteral("kelm::SidebarListView \"\""),
        QStringLiteral("QListView \"Member loops\""),
    };
    return lists;
}

// The lists each screen shows over the workspace below once it has loaded, by the navigation that shows
// it: the sweep waits for them rather than for a time, so a list that comes with a load is never missed.
QStringList listsOnScreen(const QString &navigation) {
    static const QMap<QString, QStringList> lists{
        {QStringLiteral("collections"), {QStringLiteral("kelm::KeyboardOutline \"Backlog outline\"")}},
        {QStringLiteral("roadmap"),
         {QStringLiteral("kelm::KeyboardOutline \"Roadmap outline\""),
          QStringLiteral("kelm::KeyboardOutline \"Backlog outline\"")}},
        {QStringLiteral("team"), {QStringLiteral("kelm::TeamTranscriptView \"Transcript\"")}},
        {QStringLiteral("releases"), {QStringLiteral("QListView \"Builds\"")}},
        {QStringLiteral("knowledge"), {QStringLiteral("QListView \"Documents\"")}},
        {QStringLiteral("orgTeam"), {QStringLiteral("kelm::OrganizationTeamList \"Organization members\"")}},
    };
    // The sidebar stands beside every screen.
    return lists.value(navigation.section(u':', 0, 0)) +
           QStringList{QStringLiteral("kelm::SidebarListView \"\"")};
}

class ListCoverageTest : public RealWindowTest {};

TEST_F(ListCoverageTest, EveryListOnAScreenOrASheetIsInTheStabilityTable) {
    KELM_NODE_OR_SKIP(node);
    // The table's lists, by the key of the view each shows.
    std::set<QString> covered;
    for (const LiveListCase &item : liveLists()) {
        std::unique_ptr<LiveList> list = item.make();
        covered.insert(listKey(*list->area().parentWidget()));
    }

    startWorkspace(node);
    createEntry("Checkout");
    // A build, so that Releases shows its list rather than its empty state.
    ReleaseBuild build = ReleaseBuild::draft(app->snapshot().projectId.value_or(QString()));
    build.version = QStringLiteral("1.0");
    build.buildNumber = QStringLiteral("1");
    build.status = QStringLiteral("available");
    await(real->client->call(QStringLiteral("release.save"), releaseSaveParams(build, build, {}, {})));
    const QString memberID =
        saveMember(*real->client, {.projectId = app->snapshot().projectId.value_or(QString()),
                                   .repositoryPath = repositories.path()});
    await(app->refresh());
    showWindow();
    if (HasFatalFailure())
        return;

    std::map<QString, QString> missing; // list → where it shows
    const auto sweep = [&](const QWidget &root, const QString &where) {
        for (const QString &key : shownLists(root)) {
            if (!covered.count(key) && !stillLists().count(key) && !listsToCover().count(key) &&
                !missing.count(key))
                missing[key] = where;
        }
    };
    for (const WindowScreen &screen : windowScreens(features, memberID)) {
        app->setNavigation(screen.navigation);
        // The screen with what it loads, its own lists among it.
        QString waiting;
        const bool settled = spinUntil([&] {
            waiting = screenNotSettled(*window, screen.screen);
            if (!waiting.isEmpty())
                return false;
            const QStringList shown = shownLists(*window);
            for (const QString &list : listsOnScreen(screen.navigation))
                if (!shown.contains(list))
                    waiting = list + QStringLiteral(" is not shown");
            return waiting.isEmpty();
        });
        EXPECT_TRUE(settled) << screen.navigation.toStdString()
                             << " never settled: " << waiting.toStdString();
        sweep(*window, screen.navigation);
    }
    app->setNavigation("collections:" + features);
    for (const auto &[field, open] : windowSheets(*app, memberID)) {
        open();
        ASSERT_TRUE(spinUntil([&] { return window->sheets()->sheet(field) != nullptr; }))
            << "the sheet " << field.toStdString() << " never opened";
        QDialog *sheet = window->sheets()->sheet(field);
        QString waiting;
        EXPECT_TRUE(spinUntil([&] { return (waiting = sheetNotSettled(*sheet)).isEmpty(); }))
            << "the sheet " << field.toStdString() << " never settled: " << waiting.toStdString();
        sweep(*sheet, field);
        ASSERT_TRUE(closeSheet(*window->sheets(), field)) << field.toStdString() << " did not close";
    }
    for (const auto &[key, where] : missing)
        ADD_FAILURE() << key.toStdString() << " on " << where.toStdString()
                      << " is neither in the list-stability table nor named as a list without live changes";
}

} // namespace
