// The names a dock chip shows over the stand-in core: a project renamed after its conversation was opened
// is named anew on the chip, in that run and after a restart whose saved tab still holds the old name.
#include "core/core_client.h"
#include "detached_waits.h"
#include "platform/defaults.h"
#include "state/app_model.h"
#include "team/dock/team_activity_dock.h"
#include "team/dock/team_dock_chip.h"
#include "team/model/team_model.h"
#include "team/model/team_tabs.h"
#include "test_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QTemporaryDir>

#include "real_core_fixture.h"

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

QString chipSubtitle(TeamActivityDock &dock, const QString &tabID) {
    TeamDockChip *chip = dock.chip(tabID);
    return chip ? chip->state().subtitle : QString();
}

TEST(TeamDockChipNames, ARenamedProjectIsNamedOnTheChipAlsoAfterARestart) {
    KELM_NODE_OR_SKIP(node);
    QTemporaryDir repositories;
    RealCore core(node);
    auto app = std::make_unique<AppModel>(core.client, nullptr, core.appSettings());
    await(app->start());
    createWebsiteProject(*app, *core.client);
    const QString projectID = app->snapshot().projectId.value_or(QString());
    const QString memberID =
        saveMember(*core.client, {.projectId = projectID, .repositoryPath = repositories.path()});
    const QString otherID = saveMember(
        *core.client, {.projectId = projectID, .name = "Bob", .repositoryPath = repositories.path()});
    ASSERT_FALSE(memberID.isEmpty());
    ASSERT_FALSE(otherID.isEmpty());
    await(app->refresh());
    await(app->team().refreshMembers());
    // Ada's conversation is opened, then Bob's: Ada's tab is no longer the one loaded.
    await(app->team().openConversation(memberID, std::nullopt, true));
    ASSERT_EQ(app->conversationTabs().tabs().size(), 1);
    app->conversationTabs().keep(app->conversationTabs().tabs().first().id());
    await(app->team().openConversation(otherID, std::nullopt, true));
    ASSERT_EQ(app->conversationTabs().tabs().size(), 2);
    const auto savedTab = [](const AppModel &model, const QString &member) {
        for (const TeamTab &tab : model.conversationTabs().tabs())
            if (tab.memberID == member)
                return tab;
        return TeamTab{};
    };
    const TeamTab saved = savedTab(*app, memberID);
    ASSERT_EQ(saved.projectName, "Website");

    {
        TeamActivityDock dock(*app, app->team(), app->conversationTabs());
        dock.resize(1200, 80);
        dock.show();
        ASSERT_TRUE(spinUntil([&] { return chipSubtitle(dock, saved.id()) == "Ada · Website"; }))
            << chipSubtitle(dock, saved.id()).toStdString();

        qint64 revision = 1;
        for (const Project &project : app->snapshot().projects)
            if (project.id == projectID)
                revision = project.revision.value_or(1);
        await(core.client->call(
            "project.rename",
            QJsonObject{{"id", projectID}, {"expectedRevision", revision}, {"name", "Company Website"}}));
        await(app->refresh());
        app->team().scheduleRefresh();
        EXPECT_TRUE(spinUntil([&] { return chipSubtitle(dock, saved.id()) == "Ada · Company Website"; }))
            << chipSubtitle(dock, saved.id()).toStdString();
        ASSERT_TRUE(dock.chip(saved.id()));
        EXPECT_TRUE(dock.chip(saved.id())->state().tooltip.contains("Company Website"));
        EXPECT_FALSE(dock.chip(saved.id())->state().tooltip.contains("· Website"));
        // The menu of every conversation lists the open tab under the same names.
        const std::unique_ptr<QMenu> menu(dock.overviewMenu(nullptr));
        QStringList items;
        for (const QAction *action : menu->actions())
            items.append(action->text());
        EXPECT_TRUE(items.filter("Ada · Company Website").size() == 1) << items.join(" | ").toStdString();
    }
    ASSERT_EQ(savedTab(*app, memberID).projectName, "Website")
        << "the saved tab keeps the name it was opened under: the restart below starts from it";

    // A restart: a new core over the same data, new defaults read from the file.
    app->stop();
    app.reset();
    core.client->stop();
    ASSERT_TRUE(core.defaults.flush());
    RestartedCore restarted(core, node);
    AppModel again(restarted.client, nullptr, restarted.settings);
    await(again.start());
    EXPECT_EQ(savedTab(again, memberID).projectName, "Website");
    TeamActivityDock dock(again, again.team(), again.conversationTabs());
    dock.resize(1200, 80);
    dock.show();
    EXPECT_TRUE(spinUntil([&] { return chipSubtitle(dock, saved.id()) == "Ada · Company Website"; }))
        << chipSubtitle(dock, saved.id()).toStdString();
    // The start opened the saved active tab; the chip may be named before that opening has ended.
    EXPECT_TRUE(spinPastDetached("Opening a conversation", 30s))
        << "the restored conversation never finished opening";
    again.stop();
    restarted.client->stop();
}

} // namespace
