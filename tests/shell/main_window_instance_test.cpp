/*
 * Follows the application through opening, closing and reopening its main window, and through a
 * second launch while one copy already runs. The window test counts the fake core's
 * "system.snapshot" calls: the count has to stay at one when the window is shown again. The launch
 * tests claim a socket name inside a temporary directory, so each starts with a name of its own.
 */
#include "app_model_probe.h"
#include "main_window_fixture.h"
#include "services/update_controller.h"
#include "shell/application.h"
#include "shell/main_window.h"
#include "shell/single_instance.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kelm {
namespace {

using test::WindowHarness;

TEST(MainWindowInstance, ASecondMainWindowStartsNothing) {
    test::AppHarness harness;
    const std::shared_ptr<test::FakeCore> &core = harness.core;

    CorvantaKelmApp kelm(core, harness.settings, QJsonObject{}, DevelopmentContext{});
    EXPECT_FALSE(kelm.updates().isConfigured());
    kelm.presentMainWindow();
    QPointer<MainWindow> first = kelm.mainWindow();
    ASSERT_TRUE(first);
    ASSERT_TRUE(test::spinUntil([&] { return !kelm.model().loading(); }));
    EXPECT_EQ(kelm.delegate().model(), &kelm.model());
    EXPECT_EQ(core->count(QStringLiteral("system.snapshot")), 1);
    // Asserted because the reopening below goes through the model, not through the application
    // object.
    ASSERT_TRUE(AppModelProbe::presentsMainWindow(kelm.model()));

    first->close(); // closing the last window leaves the application and its model running
    // QPointer turns null once its object is destroyed, so this shows that closing deletes the
    // window and the next presentation has to build a new one.
    ASSERT_TRUE(test::spinUntil([&] { return first.isNull(); }));
    EXPECT_FALSE(kelm.model().loading());

    kelm.model().presentMainWindow(); // as a notification click or a second launch does
    ASSERT_TRUE(kelm.mainWindow());
    EXPECT_TRUE(kelm.mainWindow()->isVisible());
    // The window starts the application as it shows, and what it hands on has run by then.
    ASSERT_TRUE(test::spinPastPosted()) << "what the window's showing handed on never ran";
    EXPECT_FALSE(kelm.model().loading());
    EXPECT_EQ(core->count(QStringLiteral("system.snapshot")), 1) << "no second first refresh";
    EXPECT_FALSE(core->stopped());

    MainWindow *second = kelm.mainWindow();
    kelm.presentMainWindow();
    EXPECT_EQ(kelm.mainWindow(), second) << "an open window is brought forward, not doubled";

    kelm.openLicences();
    QPointer<QWidget> licences = kelm.licenceWindow();
    ASSERT_TRUE(licences);
    EXPECT_EQ(licences->windowTitle(), QStringLiteral("Open Source Licenses"));
    EXPECT_EQ(licences->size(), QSize(900, 640));
    kelm.openLicences();
    EXPECT_EQ(kelm.licenceWindow(), licences.data()) << "one licence window";
}

TEST(MainWindowInstance, ALaterLaunchHandsOverToTheRunningCopy) {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("kelm.sock"));
    SingleInstance running(name);
    ASSERT_TRUE(running.claim());
    QSignalSpy activated(&running, &SingleInstance::activationRequested);

    // Starts as true so that the check below fails if the worker never gets to claim().
    bool laterClaimed = true;
    QThread launcher; // a second process would block the same way; the running one must keep answering
    QObject *worker = new QObject;
    // With the worker living in the launcher thread, the connected lambda runs there. Its claim()
    // may block while spinUntil() keeps this thread answering.
    worker->moveToThread(&launcher);
    QObject::connect(&launcher, &QThread::started, worker, [&] {
        SingleInstance later(name);
        laterClaimed = later.claim();
        launcher.quit();
    });
    launcher.start();
    ASSERT_TRUE(test::spinUntil([&] { return launcher.isFinished(); }));
    delete worker;
    EXPECT_FALSE(laterClaimed);
    // Waited for separately, since the launcher thread can finish before this thread has handled
    // the request.
    EXPECT_TRUE(test::spinUntil([&] { return activated.count() == 1; }));
}

TEST(MainWindowInstance, AStaleSocketDoesNotKeepTheApplicationFromStarting) {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("kelm.sock"));
    {
        // An ordinary file stands at the socket's path, closed by the end of this block before
        // claim() meets it.
        QFile stale(name);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly)); // what a crashed copy leaves behind
    }
    SingleInstance instance(name);
    EXPECT_TRUE(instance.claim());
    EXPECT_NE(SingleInstance::serverName(QStringLiteral("normal")),
              SingleInstance::serverName(QStringLiteral("/tmp/other workspace")));
}

} // namespace
} // namespace kelm
