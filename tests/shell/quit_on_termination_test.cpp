// SIGTERM, as a desktop session sends its programs at logout and systemd at shutdown, SIGINT (Ctrl+C in a
// terminal) and SIGHUP (the terminal closed) end the application's own run over the real stand-in core the
// way the Quit command does: the title being typed is written, the core exits cleanly, and the run returns,
// outside a development workspace too.
#include "platform/detached_task.h"
#include "real_core_fixture.h"
#include "shell/application.h"

#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace kelm {
namespace {

using namespace std::chrono_literals;

TEST(QuitOnTermination, SigtermSigintAndSighupKeepTheTitleBeingTypedAndEndTheCoreCleanly) {
    const QString node = test::nodeProgram();
    ASSERT_FALSE(node.isEmpty()) << "node is not installed; the stand-in core needs it";
    const struct {
        const char *name;
        int number;
    } quitSignals[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
    for (const auto &sent : quitSignals) {
        SCOPED_TRACE(sent.name);
        test::RealCore first(node);
        const QDir data(first.data.path());

        // An entry to type a title into, made by a core that is then let go.
        const test::NewProject site = test::createProject(*first.client, QStringLiteral("Site"));
        const QString projectID = site.projectID;
        const QString collectionID = site.collectionID;
        const QString entryID =
            test::createEntry(*first.client, collectionID, QStringLiteral("Untitled entry"));
        first.client.reset();
        ASSERT_TRUE(test::spinUntil([&] { return test::coreLetGo(data.path()); }));

        const QString typed = QStringLiteral("Typed when the session ended");
        ApplicationRun run;
        QTemporaryDir instance;
        run.instanceName = instance.filePath(QStringLiteral("kelm.sock"));
        run.plan.detachedWork = 20s;
        QPointer<CorvantaKelmApp> kelm;
        run.makeApp = [&] {
            auto client = std::make_shared<CoreClient>(node, test::localCorePath(QStringLiteral("core.cjs")),
                                                       data.path());
            // Not a development workspace: no label.
            auto made = std::make_unique<CorvantaKelmApp>(client, first.appSettings(), QJsonObject{},
                                                          DevelopmentContext{});
            kelm = made.get();
            return made;
        };

        bool signalled = false;
        bool watched = true;
        QTimer driver;
        driver.setInterval(5ms);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            if (signalled || !kelm || kelm->model().loading())
                return;
            kelm->model().setInlineTitleDraft(entryID,
                                              InlineTitleDraft{typed, QStringLiteral("Untitled entry")});
            signalled = true;
            watched = kelm->delegate().terminationWatcherInstalled();
            if (watched)
                ::kill(::getpid(), sent.number);
            else
                kelm->delegate().requestQuit(); // ends the run; the signal would have ended the test program
        });
        // Only a safety net for a run that never ends, so that the test reports it rather than hangs.
        QTimer safety;
        safety.setSingleShot(true);
        QObject::connect(&safety, &QTimer::timeout, [&] {
            if (kelm)
                kelm->delegate().requestQuit();
            QCoreApplication::quit();
        });
        safety.start(60s);
        driver.start();
        const int status = runApplicationLoop(run);
        driver.stop();
        safety.stop();

        ASSERT_TRUE(signalled) << "the application never finished loading";
        ASSERT_TRUE(watched) << "outside a development workspace nothing takes " << sent.name
                             << ": the application ends at once and the title being typed is lost";
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(test::coreLetGo(data.path()))
            << "the run returned with the core still holding its folder";
        EXPECT_FALSE(data.exists(QStringLiteral("workspace.lock")))
            << "the core's lock was left behind: it was ended before its clean exit";

        test::RestartedCore restarted(first, node);
        const QByteArray after = test::await(
            restarted.client->call(QStringLiteral("system.snapshot"), QJsonObject{{"projectId", projectID}}));
        EXPECT_TRUE(after.contains(typed.toUtf8()))
            << "after a restart the entry does not read \"" << typed.toStdString()
            << "\": the title typed when " << sent.name << " came was lost";
    }
}

} // namespace
} // namespace kelm
