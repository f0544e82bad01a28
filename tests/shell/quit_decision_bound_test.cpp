// The Quit command while the outline writer waits on a core that has stopped answering: the main window
// says what the quit waits for, the run ends once the decision's bound has passed, and the change still
// queued is written after a restart.
#include "real_core_fixture.h"
#include "shell/application.h"
#include "shell/main_window.h"
#include "shell/menu_commands.h"
#include "ui/text/announced_label.h"

#include <QAction>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

namespace kelm {
namespace {

using namespace std::chrono_literals;

TEST(QuitDecisionBound, TheWindowSaysWhatTheQuitWaitsForAndTheQueuedChangeOutlivesTheBound) {
    const QString node = test::nodeProgram();
    ASSERT_FALSE(node.isEmpty()) << "node is not installed; the stand-in core needs it";
    test::RealCore first(node);
    const QDir data(first.data.path());
    const test::NewProject site = test::createProject(*first.client, QStringLiteral("Site"));
    const QString entry = test::createEntry(*first.client, site.collectionID, QStringLiteral("Idea 09"));
    first.client.reset();
    ASSERT_TRUE(test::spinUntil([&] { return test::coreLetGo(data.path()); }));

    ApplicationRun run;
    QTemporaryDir instance;
    run.instanceName = instance.filePath(QStringLiteral("kelm.sock"));
    run.plan.decision = 1500ms;
    run.plan.coreEnd = 1s; // the stopped core does not end by itself: it is killed after this
    run.plan.detachedWork = 20s;
    QPointer<CorvantaKelmApp> kelm;
    run.makeApp = [&] {
        CoreClientOptions options;
        options.timeouts.exit = run.plan.coreEnd;
        auto client = std::make_shared<CoreClient>(node, test::localCorePath(QStringLiteral("core.cjs")),
                                                   data.path(), options);
        auto made = std::make_unique<CorvantaKelmApp>(client, first.appSettings(), QJsonObject{},
                                                      DevelopmentContext{});
        kelm = made.get();
        return made;
    };

    enum class Step { Starting, Shown, Quitting } step = Step::Starting;
    pid_t core = 0;
    auto goOn = qScopeGuard([&core] {
        if (core > 0)
            ::kill(core, SIGCONT);
    });
    QString statusWhileDeciding;
    bool statusShown = false;
    QTimer driver;
    driver.setInterval(5ms);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (!kelm)
            return;
        AppModel &app = kelm->model();
        switch (step) {
        case Step::Starting:
            if (app.loading())
                return;
            app.switchProject(site.projectID);
            step = Step::Shown;
            return;
        case Step::Shown: {
            if (!findEntry(app.snapshot().entries, entry))
                return;
            core = pid_t(test::lockedCorePid(data.path()));
            if (core <= 0 || ::kill(core, SIGSTOP) != 0) {
                ADD_FAILURE() << "the core could not be stopped";
                kelm->delegate().requestQuit();
                step = Step::Quitting;
                return;
            }
            // Typed in place and committed: the writer sends it to a core that no longer reads.
            app.setInlineTitleDraft(
                entry, InlineTitleDraft{QStringLiteral("Renamed-while-stopped"), QStringLiteral("Idea 09")});
            app.commitInlineDrafts();
            if (!app.outlineWriterRunning())
                return;
            kelm->mainWindow()->menuCommands()->action(MenuCommand::Quit)->trigger();
            if (const ui::AnnouncedLabel *status = kelm->mainWindow()->quitStatus()) {
                statusWhileDeciding = status->text();
                statusShown = status->isVisibleTo(kelm->mainWindow());
            }
            step = Step::Quitting;
            return;
        }
        case Step::Quitting:
            return;
        }
    });
    // Only a safety net for a quit that never ends, so that the test reports it rather than hangs.
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [&] {
        ADD_FAILURE() << "the quit was still deciding long after its bound";
        QCoreApplication::exit(1);
    });
    safety.start(30s);
    driver.start();
    const int status = runApplicationLoop(run);
    driver.stop();
    safety.stop();
    goOn.dismiss();

    ASSERT_EQ(step, Step::Quitting) << "the application never showed the entry";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(statusWhileDeciding, QStringLiteral("Waiting for outline changes to be written\u2026"));
    EXPECT_TRUE(statusShown) << "the window did not show what the quit waits for";

    // The core that never answered was killed once its time to end had passed, not left holding the folder.
    ASSERT_TRUE(test::spinUntil([&] { return test::coreLetGo(data.path()); }))
        << "the stopped core outlived the application";
    test::RestartedCore restarted(first, node);
    AppModel next(restarted.client, nullptr, restarted.settings);
    test::await(next.start());
    ASSERT_TRUE(next.connected()) << next.errorMessage().value_or(QString()).toStdString();
    next.switchProject(site.projectID);
    const auto written = [&] {
        const std::optional<Entry> stored = findEntry(next.snapshot().entries, entry);
        return next.outlineChanges().isEmpty() && !next.outlineWriterRunning() && stored &&
               stored->title == QStringLiteral("Renamed-while-stopped");
    };
    EXPECT_TRUE(test::spinUntil(written, 20s))
        << "the rename queued when the quit passed its bound was not written after the restart; write "
           "error: "
        << next.outlineWriteError().value_or(QString()).toStdString();
    EXPECT_FALSE(next.keptOutlineChanges().has_value());
}

} // namespace
} // namespace kelm
