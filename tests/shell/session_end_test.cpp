// The desktop session ends while a rename waits on a core that has stopped answering. The session asks the
// application to keep its data (commitDataRequest, as the session manager sends it): the rename is kept for
// the next start within the decision's bound and the logout is not refused for it; the application goes on
// until the session's end quits it, after which the next start writes the rename.
#include "real_core_fixture.h"
#include "shell/app_delegate.h"
#include "shell/application.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QSessionManager>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

namespace kelm {
namespace {

using namespace std::chrono_literals;

// A timer drives the run from inside its own loop, one Step at a time: wait for the start, open
// the project, freeze the core and queue the rename, then ask and end the session within a single
// tick. What the ticks observe is stored in locals and checked once the loop has returned.
TEST(SessionEnd, KeepsTheQueuedRenameAllowsTheLogoutAndQuitsWhenTheSessionEnds) {
    const QString node = test::nodeProgram();
    ASSERT_FALSE(node.isEmpty()) << "node is not installed; the stand-in core needs it";
    auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    ASSERT_TRUE(gui) << "the session's end reaches a graphical application only";
    // QSessionManager cannot be constructed by a test, so the one the application owns is looked
    // up among its children.
    QSessionManager *session = gui->findChild<QSessionManager *>();
    ASSERT_TRUE(session) << "the application has no session manager to ask it";

    {
        test::RealCore first(node);
        const QDir data(first.data.path());
        const test::SeededEntry seeded = test::seedEntryAndLetGo(first, QStringLiteral("Idea 11"));
        const test::NewProject &site = seeded.site;
        const QString &entry = seeded.entry;
        ASSERT_FALSE(HasFailure());

        ApplicationRun run;
        QTemporaryDir instance;
        run.instanceName = instance.filePath(QStringLiteral("kelm.sock"));
        // The frozen core answers nothing, so waits on it run to their bounds; one second each
        // keeps the test short.
        run.plan.decision = 1s;
        run.plan.coreEnd = 1s;
        // Becomes null when the run destroys the application, which the driver relies on because
        // its timer outlives that object.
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

        enum class Step { Starting, Shown, Asked, Ending } step = Step::Starting;
        pid_t core = 0;
        // Resumes the core if the test leaves early, so that no stopped process stays behind. The
        // check on the pid matters: kill with 0 would signal the test's whole process group.
        auto goOn = qScopeGuard([&core] {
            if (core > 0)
                ::kill(core, SIGCONT);
        });
        bool runningAfterTheQuestion = false;
        std::optional<QString> said;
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
                // The project switch may not have brought its entries yet, so each tick looks
                // again until the seeded entry is there.
                if (!findEntry(app.snapshot().entries, entry))
                    return;
                // The core is frozen before the rename is queued, otherwise it could answer the
                // write and leave nothing to keep. SIGSTOP leaves the process alive and its lock
                // in place, merely silent. A pid of 0 or less is turned away first, since kill
                // would take it for a group of processes.
                core = pid_t(test::lockedCorePid(data.path()));
                if (core <= 0 || ::kill(core, SIGSTOP) != 0) {
                    ADD_FAILURE() << "the core could not be stopped";
                    // The exit status of 1 also fails the status check after the loop, and Ending
                    // makes later ticks do nothing.
                    QCoreApplication::exit(1);
                    step = Step::Ending;
                    return;
                }
                app.setInlineTitleDraft(
                    entry, InlineTitleDraft{QStringLiteral("Renamed-at-logout"), QStringLiteral("Idea 11")});
                app.commitInlineDrafts();
                // Set before the request goes out, so that a tick arriving while it is handled
                // would find Asked and return, not freeze the core and ask a second time.
                step = Step::Asked;
                emit gui->commitDataRequest(*session);
                // Still running: nothing quit while the session only asked.
                runningAfterTheQuestion = kelm && !kelm->delegate().finished();
                said = app.errorMessage();
                // The session's end, as the session manager's last word brings it.
                QEvent quit(QEvent::Quit);
                // sendEvent delivers before it returns, which is why the event may live on the
                // stack; postEvent would take ownership and need it on the heap.
                QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
                step = Step::Ending;
                return;
            }
            case Step::Asked:
            case Step::Ending:
                return;
            }
        });
        QTimer safety;
        safety.setSingleShot(true);
        QObject::connect(&safety, &QTimer::timeout, [&] {
            ADD_FAILURE() << "the session's end never ended the application";
            QCoreApplication::exit(1);
        });
        // Without this limit a session end that fails to quit the application would leave the loop
        // running forever.
        safety.start(60s);
        driver.start();
        const int status = runApplicationLoop(run);
        driver.stop();
        safety.stop();
        // After the run the core is expected to be gone and its pid may belong to another process,
        // so the guard must no longer signal it.
        goOn.dismiss();

        ASSERT_EQ(step, Step::Ending) << "the application never showed the entry";
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(runningAfterTheQuestion)
            << "the application quit while the session only asked it to keep "
               "its data: a logout refused elsewhere would end it anyway";
        EXPECT_FALSE(said) << "the logout was refused: " << said.value_or(QString()).toStdString();

        // The next start works on the same folder, so the old core must have let go of it first.
        ASSERT_TRUE(test::spinUntil([&] { return test::coreLetGo(data.path()); }))
            << "the stopped core outlived the application";
        test::NextStart next(first, node);
        EXPECT_TRUE(next.writes(site.projectID, entry, QStringLiteral("Renamed-at-logout")))
            << "the rename kept at the session's end was not written at the next start";
    }
}

} // namespace
} // namespace kelm
