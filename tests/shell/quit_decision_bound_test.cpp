// The Quit command while the outline writer waits on a core that has stopped answering: the main window
// says what the quit waits for, the run ends once the decision's bound has passed, the stopped core is
// killed within the bounds of the phases up to its end though work still waiting holds its client, and the
// change still queued is written after a restart.
#include "process_end.h"
#include "real_core_fixture.h"
#include "shell/application.h"
#include "shell/main_window.h"
#include "shell/menu_commands.h"
#include "ui/text/announced_label.h"

#include <QAction>
#include <QApplication>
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
    // Quit from the window, and from a sheet open in front of it, which covers the window's foot.
    for (const bool fromASheet : {false, true}) {
        SCOPED_TRACE(fromASheet ? "a sheet is open" : "no sheet is open");
        test::RealCore first(node);
        const QDir data(first.data.path());
        const test::SeededEntry seeded = test::seedEntryAndLetGo(first, QStringLiteral("Idea 09"));
        const test::NewProject &site = seeded.site;
        const QString &entry = seeded.entry;
        ASSERT_FALSE(HasFailure());

        ApplicationRun run;
        QTemporaryDir instance;
        run.instanceName = instance.filePath(QStringLiteral("kelm.sock"));
        run.plan.decision = 1500ms;
        run.plan.coreEnd = 1s; // the stopped core does not end by itself: it is killed after this
        run.plan.detachedWork = 20s;
        QPointer<CorvantaKelmApp> kelm;
        // As work still waiting on the core may: the client outlives the model, so only the quit's own kill
        // of a core past its exit time ends the core within the quit's bounds.
        std::shared_ptr<CoreClient> held;
        run.makeApp = [&] {
            CoreClientOptions options;
            options.timeouts.exit = run.plan.coreEnd;
            auto client = std::make_shared<CoreClient>(node, test::localCorePath(QStringLiteral("core.cjs")),
                                                       data.path(), options);
            held = client;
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
        QPointer<QWidget> sheet;
        std::unique_ptr<test::ProcessEnd> coreEnd;
        test::ProcessEnd::Clock::time_point quitAsked;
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
                if (fromASheet && !sheet) {
                    app.setShowingNewProject(true);
                    sheet = QApplication::activeModalWidget();
                    return; // once it shows
                }
                core = pid_t(test::lockedCorePid(data.path()));
                if (core <= 0 || ::kill(core, SIGSTOP) != 0) {
                    ADD_FAILURE() << "the core could not be stopped";
                    kelm->delegate().requestQuit();
                    step = Step::Quitting;
                    return;
                }
                // Typed in place and committed: the writer sends it to a core that no longer reads.
                app.setInlineTitleDraft(entry, InlineTitleDraft{QStringLiteral("Renamed-while-stopped"),
                                                                QStringLiteral("Idea 09")});
                app.commitInlineDrafts();
                if (!app.outlineWriterRunning())
                    return;
                coreEnd = std::make_unique<test::ProcessEnd>(core);
                quitAsked = test::ProcessEnd::Clock::now();
                kelm->mainWindow()->menuCommands()->action(MenuCommand::Quit)->trigger();
                const ui::AnnouncedLabel *status =
                    fromASheet ? kelm->mainWindow()->sheetQuitStatus() : kelm->mainWindow()->quitStatus();
                if (status) {
                    statusWhileDeciding = status->text();
                    statusShown = status->isVisibleTo(status->window()) &&
                                  status->window() == (fromASheet ? sheet.data() : kelm->mainWindow());
                }
                if (fromASheet && kelm->mainWindow()->quitStatus() &&
                    kelm->mainWindow()->quitStatus()->isVisibleTo(kelm->mainWindow()))
                    ADD_FAILURE() << "the line shows under the sheet as well, heard twice";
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
        const auto runEnded = test::ProcessEnd::Clock::now();
        driver.stop();
        safety.stop();

        ASSERT_EQ(step, Step::Quitting) << "the application never showed the entry";
        EXPECT_EQ(status, 0);
        ASSERT_TRUE(coreEnd && coreEnd->watching()) << "the core was gone before the quit";
        const std::optional<test::ProcessEnd::Clock::time_point> coreEndedAt = coreEnd->endedAt();
        const auto seconds = [](auto span) { return std::chrono::duration<double>(span).count(); };
        // The phases up to the core's end, and the margin the watchdog allows past them all.
        const auto coreBound =
            run.plan.decision + run.plan.keeping + run.plan.drafts + run.plan.coreEnd + run.plan.margin;
        EXPECT_TRUE(coreEndedAt)
            << "the stopped core (process " << core
            << ") still ran when the quit had ended: nothing killed it once its exit time of "
            << seconds(run.plan.coreEnd) << " s had passed";
        if (coreEndedAt) {
            EXPECT_LE(*coreEndedAt - quitAsked, coreBound)
                << "the stopped core ended " << seconds(*coreEndedAt - quitAsked)
                << " s after the quit was asked for, past the " << seconds(coreBound)
                << " s of the phases up to its end";
        }
        EXPECT_LE(runEnded - quitAsked, run.plan.watchdog())
            << "the quit took " << seconds(runEnded - quitAsked) << " s, past the watchdog's "
            << seconds(run.plan.watchdog()) << " s";
        held.reset();
        goOn.dismiss();
        EXPECT_TRUE(statusWhileDeciding.startsWith(
                        QStringLiteral("Waiting for outline changes to be written\u2026")) &&
                    statusWhileDeciding.contains(
                        QStringLiteral("within 2 seconds, Kelm keeps them for the next start and quits")))
            << "the line does not say what the quit waits for and what happens at its bound: "
            << statusWhileDeciding.toStdString();
        EXPECT_TRUE(statusShown) << (fromASheet ? "the open sheet" : "the window")
                                 << " did not show what the quit waits for";

        // The core that never answered was killed once its time to end had passed, not left holding the
        // folder.
        ASSERT_TRUE(test::spinUntil([&] { return test::coreLetGo(data.path()); }))
            << "the stopped core outlived the application";
        test::NextStart next(first, node);
        EXPECT_TRUE(next.writes(site.projectID, entry, QStringLiteral("Renamed-while-stopped")))
            << "the rename queued when the quit passed its bound was not written after the restart; write "
               "error: "
            << next.model.outlineWriteError().value_or(QString()).toStdString();
        EXPECT_FALSE(next.model.keptOutlineChanges().has_value());
    }
}

} // namespace
} // namespace kelm
