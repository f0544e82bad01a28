// A project switch asked for while the outline writer waits on a core that has stopped answering: the
// window says what the switch waits for, and once the writer is done the switch is made and the line goes.
#include "real_core_fixture.h"
#include "shell/application.h"
#include "shell/main_window.h"
#include "state/navigator.h"
#include "ui/text/announced_label.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

namespace kelm {
namespace {

using namespace std::chrono_literals;

// Runs the whole application over a real core process and freezes that process with SIGSTOP, so a
// committed rename stays in flight while the switch is asked for. The window's line and the
// unchanged project are checked during the freeze; SIGCONT then lets the rename, the switch and an
// ordinary quit run through in that order.
TEST(ProjectSwitchWaiting, TheWindowSaysTheSwitchWaitsForTheWriterUntilItIsMade) {
    const QString node = test::nodeProgram();
    ASSERT_FALSE(node.isEmpty()) << "node is not installed; the stand-in core needs it";
    test::RealCore core(node);
    const test::NewProject site = test::createProject(*core.client, QStringLiteral("Site"));
    const test::NewProject other = test::createProject(*core.client, QStringLiteral("Other"));
    const QString entry = test::createEntry(*core.client, site.collectionID, QStringLiteral("Idea 12"));

    auto kelm = std::make_unique<CorvantaKelmApp>(core.client, core.appSettings(), QJsonObject{},
                                                  DevelopmentContext{});
    AppModel &app = kelm->model();
    kelm->delegate().setModel(&app);
    kelm->presentMainWindow();
    ASSERT_TRUE(test::spinUntil([&] { return !app.loading(); }, 20s)) << "the workspace never opened";
    app.switchProject(site.projectID);
    ASSERT_TRUE(test::spinUntil([&] { return findEntry(app.snapshot().entries, entry).has_value(); }, 20s))
        << "the project's entry never showed";

    const pid_t pid = pid_t(test::lockedCorePid(core.data.path()));
    // kill() with 0 would signal the test's own process group, so a missing pid has to end the
    // test before the SIGSTOP.
    ASSERT_GT(pid, 0) << "the core's lock names no process";
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    // A failed ASSERT returns early. Declared after the core and the application, this guard wakes
    // the process before either is destroyed.
    auto goOn = qScopeGuard([pid] { ::kill(pid, SIGCONT); });
    app.setInlineTitleDraft(entry, InlineTitleDraft{QStringLiteral("Renamed"), QStringLiteral("Idea 12")});
    app.commitInlineDrafts();
    // No event loop turn separates this check from the switch below, so the switch meets a busy
    // writer.
    ASSERT_TRUE(app.outlineWriterRunning()) << "the rename was not on its way";
    app.switchProject(other.projectID);

    MainWindow *window = kelm->mainWindow();
    const auto lineSays = [&](const QString &text) {
        // Fetched afresh on each poll, as there may be no label yet; null counts as not shown.
        const ui::AnnouncedLabel *line = window->quitStatus();
        return line && line->isVisibleTo(window) && line->text() == text;
    };
    EXPECT_TRUE(test::spinUntil([&] { return lineSays(Navigator::switchWaitingText()); }))
        << "the window says nothing while the switch waits for the writer";
    // The core is still stopped here and cannot have answered the rename.
    EXPECT_NE(app.snapshot().projectId, other.projectID) << "switched before the rename was written";

    // Dismissed so the guard cannot signal this pid again after the core has exited, when the
    // number may belong to another process.
    goOn.dismiss();
    ::kill(pid, SIGCONT);
    EXPECT_TRUE(test::spinUntil([&] { return app.snapshot().projectId == other.projectID; }, 30s))
        << "the switch was not made once the writer was done";
    EXPECT_TRUE(test::spinUntil([&] {
        const ui::AnnouncedLabel *line = window->quitStatus();
        return !line || !line->isVisibleTo(window);
    })) << "the line still says the switch waits";

    kelm->delegate().requestQuit();
    // The quit's decision must settle before the application is handed over to be ended.
    ASSERT_TRUE(test::spinUntil([&] { return !kelm->delegate().decisionPending(); }));
    EXPECT_TRUE(endApplication(std::move(kelm), 10s).isEmpty());
}

} // namespace
} // namespace kelm
