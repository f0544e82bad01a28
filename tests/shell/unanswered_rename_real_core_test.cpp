// A rename the stand-in core received while it was stopped, and applied once it went on, after the client
// had given up waiting for its answer: the owner's correction, Retry and View > Refresh all take it as the
// owner's own change, and switching projects is never refused for it.
#include "added_tasks.h"
#include "core/core_messages.h"
#include "platform/detached_task.h"
#include "real_core_fixture.h"
#include "shell/menu_commands.h"

#include <QAction>
#include <QMenuBar>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

namespace kelm {
namespace {

using namespace std::chrono_literals;

std::optional<QString> shownTitle(const AppModel &app, const QString &id) {
    const std::optional<Entry> entry = findEntry(app.snapshot().entries, id);
    return entry ? std::optional<QString>(entry->title) : std::nullopt;
}

enum class GoOn { CorrectThenRetry, ViewRefresh };

struct UnansweredCase {
    const char *name;
    GoOn goOn;
    QString expected; // the title the core holds at the end
};

class UnansweredRename : public ::testing::TestWithParam<UnansweredCase> {};

TEST_P(UnansweredRename, IsTheOwnersOwnChangeAndNeverTrapsTheQueue) {
    const UnansweredCase &c = GetParam();
    const QStringList before = runningDetachedTasks();
    const QString node = test::nodeProgram();
    ASSERT_FALSE(node.isEmpty()) << "node is not installed; the stand-in core needs it";
    test::RealCore setup(node);
    const test::NewProject site = test::createProject(*setup.client, QStringLiteral("Site"));
    const test::NewProject other = test::createProject(*setup.client, QStringLiteral("Other"));
    const QString entry = test::createEntry(*setup.client, site.collectionID, QStringLiteral("Idea 09"));
    setup.client.reset();
    ASSERT_TRUE(test::spinUntil([&] { return test::coreLetGo(setup.data.path()); }));

    // A short wait for answers, so that the stopped core's silence ends the call within the test.
    CoreClientOptions options;
    options.timeouts.call = 3s;
    auto client = std::make_shared<CoreClient>(node, test::localCorePath(QStringLiteral("core.cjs")),
                                               setup.data.path(), options);
    test::RestartedCore restarted(setup, node);
    AppModel app(client, nullptr, restarted.settings);
    test::await(app.start());
    ASSERT_TRUE(app.connected());
    app.switchProject(site.projectID);
    ASSERT_TRUE(test::spinUntil([&] { return shownTitle(app, entry) == QStringLiteral("Idea 09"); }));

    const pid_t core = pid_t(test::lockedCorePid(setup.data.path()));
    ASSERT_GT(core, 0);
    ASSERT_EQ(::kill(core, SIGSTOP), 0);
    auto goOn = qScopeGuard([core] { ::kill(core, SIGCONT); });

    // Typed in place, then another row clicked.
    app.setInlineTitleDraft(
        entry, InlineTitleDraft{QStringLiteral("Renamed-while-stopped"), QStringLiteral("Idea 09")});
    app.commitInlineDrafts();
    ASSERT_TRUE(test::spinUntil([&] { return app.outlineWriteError().has_value(); }, 30s));
    EXPECT_EQ(app.outlineWriteError(), core_messages::noResponse());

    QMenuBar bar;
    MenuCommands menus(app, false, MenuActions{}, &bar);
    if (c.goOn == GoOn::CorrectThenRetry) {
        app.setInlineTitleDraft(
            entry, InlineTitleDraft{QStringLiteral("Corrected"), QStringLiteral("Renamed-while-stopped")});
        app.commitInlineDrafts();
        ASSERT_EQ(::kill(core, SIGCONT), 0); // the core applies the rename it was sent, and answers late
        app.retryOutlineChanges();
    } else {
        ASSERT_EQ(::kill(core, SIGCONT), 0);
        menus.action(MenuCommand::Refresh)->trigger();
    }
    ASSERT_TRUE(
        test::spinUntil([&] { return app.outlineChanges().isEmpty() && !app.outlineWriterRunning(); }, 30s))
        << app.outlineWriteError().value_or(QString()).toStdString();
    EXPECT_EQ(app.outlineWriteError(), std::nullopt)
        << "the owner's own rename was reported as a change made elsewhere";
    test::await(app.refresh());
    EXPECT_EQ(shownTitle(app, entry), c.expected);

    app.switchProject(other.projectID);
    ASSERT_TRUE(test::spinUntil([&] { return app.selectedProjectID() == other.projectID; }))
        << app.errorMessage().value_or(QString()).toStdString();
    // A call that timed out while the core was stopped may have left its own message; no refusal of the
    // switch is among what is shown.
    EXPECT_FALSE(app.errorMessage().value_or(QString()).startsWith(QStringLiteral("Save or discard")))
        << app.errorMessage().value_or(QString()).toStdString();
    // The switch's own refreshes (the snapshot's, then the Team's after it) are part of it: the test ends
    // once they have, however long a loaded machine takes, not with them on their way.
    EXPECT_TRUE(
        test::spinUntil([&] { return test::addedTasks(before, runningDetachedTasks()).isEmpty(); }, 60s))
        << "the switch's work never ended: "
        << test::addedTasks(before, runningDetachedTasks()).join(QStringLiteral(", ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnansweredRename,
    ::testing::Values(UnansweredCase{"ACorrectionAndRetryLeaveTheCorrectedTitle", GoOn::CorrectThenRetry,
                                     QStringLiteral("Corrected")},
                      UnansweredCase{"ViewRefreshFindsTheRenameAppliedAndLetsTheQueueGoOn", GoOn::ViewRefresh,
                                     QStringLiteral("Renamed-while-stopped")}),
    [](const ::testing::TestParamInfo<UnansweredCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace kelm
