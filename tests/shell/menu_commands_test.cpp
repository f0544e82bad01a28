/*
 * Checks the menu commands at three levels: the rule that enables them, the actions in a real menu
 * bar, and the settings that make update checks possible. The first and last are tested as plain
 * functions over their inputs. In between, a fixture places MenuCommands over a scripted model,
 * triggers actions, and reads the outcome from the model's flags, the core's request count or the
 * fixture's own counters.
 */
#include "main_window_fixture.h"
#include "services/update_controller.h"
#include "shell/menu_commands.h"

#include <QAction>
#include <QMenuBar>

#include <gtest/gtest.h>

namespace kelm {
namespace {

using test::WindowHarness;

TEST(MenuEnablement, OnlyProjectCommandsAndTheUpdateCheckCanBeDisabled) {
    for (const MenuCommandInfo &info : menuCommandInfos()) {
        SCOPED_TRACE(info.title.toStdString());
        const bool needsProject =
            info.command == MenuCommand::NewCollection || info.command == MenuCommand::Releases;
        const bool needsUpdates = info.command == MenuCommand::CheckForUpdates;
        for (bool hasProject : {false, true}) {
            for (bool configured : {false, true}) {
                // A command is enabled unless it has a need that is unmet. For Releases without a
                // project but with updates configured, (false || false) && (true || true) gives
                // false; a command with neither need is true in the four combinations.
                const bool expected = (!needsProject || hasProject) && (!needsUpdates || configured);
                EXPECT_EQ(menuCommandEnabled(info.command, hasProject, configured), expected);
            }
        }
    }
}

TEST(MenuEnablement, TitlesEndInOneEllipsisCharacter) {
    for (const MenuCommandInfo &info : menuCommandInfos()) {
        EXPECT_FALSE(info.title.contains(QStringLiteral("..."))) << info.title.toStdString();
    }
    // Looks the command up in the same table the menus describe themselves with. A command that is
    // not listed yields an empty sequence, which equals none of the expected shortcuts and so
    // fails the comparison.
    const auto shortcut = [](MenuCommand command) {
        for (const MenuCommandInfo &info : menuCommandInfos()) {
            if (info.command == command)
                return info.shortcut;
        }
        return QKeySequence();
    };
    EXPECT_EQ(shortcut(MenuCommand::CodexSetup), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(shortcut(MenuCommand::NewProject), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    EXPECT_EQ(shortcut(MenuCommand::Refresh), QKeySequence(Qt::CTRL | Qt::Key_R));
    EXPECT_EQ(shortcut(MenuCommand::Quit), QKeySequence(Qt::CTRL | Qt::Key_Q));
}

// The harness is declared before the bar, so the bar is destroyed while the model its menus follow
// still exists. The two counters stand in for the actions that leave the model alone.
class MenuCommandsTest : public ::testing::Test {
protected:
    WindowHarness harness;
    QMenuBar bar;
    int quits = 0;
    int licences = 0;
    MenuCommands *menus = nullptr;

    void SetUp() override {
        MenuActions actions;
        actions.quit = [this] { ++quits; };
        actions.openLicenses = [this] { ++licences; };
        menus = new MenuCommands(*harness.model, false, actions, &bar);
    }
};

TEST_F(MenuCommandsTest, WithoutAProjectOnlyNewCollectionAndReleasesAreOff) {
    EXPECT_FALSE(harness.model->project());
    for (const MenuCommandInfo &info : menuCommandInfos()) {
        SCOPED_TRACE(info.title.toStdString());
        const bool off = info.command == MenuCommand::NewCollection ||
                         info.command == MenuCommand::Releases ||
                         info.command == MenuCommand::CheckForUpdates;
        EXPECT_EQ(menus->action(info.command)->isEnabled(), !off);
    }
    // Loading the snapshot brings in a project. The actions were created before that, so this
    // checks that they follow the model and don't keep the state they were made with. The update
    // check has no tie to a project and stays off.
    harness.start();
    EXPECT_TRUE(menus->action(MenuCommand::NewCollection)->isEnabled()) << "follows the snapshot's project";
    EXPECT_TRUE(menus->action(MenuCommand::Releases)->isEnabled());
    EXPECT_FALSE(menus->action(MenuCommand::CheckForUpdates)->isEnabled());
}

TEST_F(MenuCommandsTest, SheetCommandsRaiseTheirFlags) {
    AppModel &model = *harness.model;
    // Getters are stored instead of values so that each flag can be read before and after its
    // trigger.
    const std::vector<std::pair<MenuCommand, std::function<bool()>>> cases{
        {MenuCommand::Storage, [&] { return model.showingStorage(); }},
        {MenuCommand::Companion, [&] { return model.showingCompanion(); }},
        {MenuCommand::CodexSetup, [&] { return model.showingCodexSetup(); }},
        {MenuCommand::NewProject, [&] { return model.showingNewProject(); }},
        {MenuCommand::SendFeedback, [&] { return model.showingFeedback(); }},
        {MenuCommand::Trash, [&] { return model.showingTrash(); }},
        {MenuCommand::AgentConnections, [&] { return model.showingConnections(); }},
        {MenuCommand::Integrations, [&] { return model.showingIntegrations(); }},
    };
    for (const auto &[command, flag] : cases) {
        // Flags raised by earlier rows stay up, so this also catches a command that raises the
        // flag of a later row.
        EXPECT_FALSE(flag());
        menus->action(command)->trigger();
        EXPECT_TRUE(flag()) << int(command);
    }
    menus->action(MenuCommand::Quit)->trigger();
    menus->action(MenuCommand::OpenSourceLicenses)->trigger();
    menus->action(MenuCommand::OpenSourceLicenses)->trigger();
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(licences, 2);
}

TEST_F(MenuCommandsTest, ReleasesAndRefreshReachTheModel) {
    harness.start();
    AppModel &model = *harness.model;
    // Starting has already fetched a snapshot, so the refresh is measured as exactly one request
    // more than this.
    const int before = harness.core->count(QStringLiteral("system.snapshot"));
    menus->action(MenuCommand::Refresh)->trigger();
    EXPECT_TRUE(test::spinUntil(
        [&] { return harness.core->count(QStringLiteral("system.snapshot")) == before + 1; }));

    model.setReleasesVisible(false);
    menus->action(MenuCommand::Releases)->trigger();
    EXPECT_EQ(model.navigation(), QStringLiteral("releases"));
    EXPECT_TRUE(model.releasesVisible()) << "showing releases brings the hidden row back";

    menus->action(MenuCommand::NewCollection)->trigger();
    EXPECT_TRUE(model.showingNewCollection());
}

// Starts from a configuration that is accepted and changes one entry at a time, so that each
// refusal has a single cause.
TEST(UpdateConfiguration, NeedsHttpsFeedA32ByteKeyAndNoDevelopmentWorkspace) {
    const QString key = QString::fromLatin1(QByteArray(32, 'k').toBase64());
    // Base64 turns both 31 and 32 bytes into 44 characters; just the padding differs. The length
    // of the text cannot tell the keys apart, so the decoded bytes have to be counted.
    const QString shortKey = QString::fromLatin1(QByteArray(31, 'k').toBase64());
    const QJsonObject good{{"KelmUpdateFeedURL", "https://updates.example.com/feed.json"},
                           {"KelmUpdatePublicKey", key}};
    EXPECT_TRUE(UpdateController::configured(good));

    const auto with = [&](const QString &name, const QJsonValue &value) {
        QJsonObject info = good;
        info.insert(name, value);
        return info;
    };
    const auto without = [&](const QString &name) {
        QJsonObject info = good;
        info.remove(name);
        return info;
    };
    // A development workspace entry rules updates out whether it holds text or a number, although
    // the feed and the key are still good.
    EXPECT_FALSE(UpdateController::configured(with("KelmDevelopmentWorkspaceID", "")));
    EXPECT_FALSE(UpdateController::configured(with("KelmDevelopmentWorkspaceID", 7)));
    EXPECT_FALSE(
        UpdateController::configured(with("KelmUpdateFeedURL", "http://updates.example.com/feed.json")));
    EXPECT_FALSE(UpdateController::configured(with("KelmUpdateFeedURL", "not a url")));
    EXPECT_FALSE(UpdateController::configured(with("KelmUpdatePublicKey", shortKey)));
    EXPECT_FALSE(UpdateController::configured(with("KelmUpdatePublicKey", "***")));
    EXPECT_FALSE(UpdateController::configured(without("KelmUpdateFeedURL")));
    EXPECT_FALSE(UpdateController::configured(without("KelmUpdatePublicKey")));
    EXPECT_FALSE(UpdateController::configured({}));
}

} // namespace
} // namespace kelm
