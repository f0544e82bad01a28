// Runs the laid-out bundle the way an owner does, on a private X display: first start, creating a project
// and a collection from the menus, quitting through SIGTERM in a development workspace, and starting again.
#include "e2e_support.h"
#include "test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/prctl.h>

namespace {

using kelm::e2e::childrenOf;
using kelm::e2e::ended;
using kelm::e2e::endWithTheTest;
using kelm::e2e::run;

using namespace std::chrono_literals;

QString readAll(const QString &folder) {
    QString text;
    QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

class AppEndToEnd : public kelm::e2e::BundleTest {
protected:
    void SetUp() override {
        BundleTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Copies run side by side each name a folder of their own, or they would read each other's shots.
        shots = qEnvironmentVariable("KELM_SCREENSHOT_DIR");
        if (shots.isEmpty())
            shots = QFileInfo(kelm::test::testBundlePath())
                        .dir()
                        .absoluteFilePath(QStringLiteral("../e2e-shots"));
        QDir().mkpath(shots);
    }

    QImage screenshot(const QString &name) {
        const QString path = shots + QLatin1Char('/') + name;
        QFile::remove(path);
        run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}, environment);
        return QImage(path);
    }

    void type(const QString &text) {
        run(QStringLiteral("xdotool"),
            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text}, environment);
    }

    QString shots;
};

bool looksDrawn(const QImage &image) {
    if (image.isNull())
        return false;
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 17) {
        for (int x = 0; x < image.width(); x += 13)
            colours.insert(image.pixel(x, y));
    }
    return colours.size() > 8;
}

TEST_F(AppEndToEnd, FirstStartNewProjectQuitAndStartAgain) {
    launch();
    const QString window = waitForWindow();
    ASSERT_FALSE(window.isEmpty()) << "no main window appeared; the program "
                                   << (app.state() == QProcess::NotRunning ? "had ended" : "still ran");
    const QList<qint64> core = waitForCore();
    ASSERT_FALSE(core.isEmpty()) << "the core child never started";
    // The first snapshot and the first paint.
    EXPECT_TRUE(kelm::test::spinUntil(
        [&] { return looksDrawn(screenshot(QStringLiteral("app_e2e_first_start.png"))); }, 15s));

    // A second launch hands over to the running copy and ends at once.
    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(kelm, {});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(app.state(), QProcess::Running);

    // New Project… from the keyboard, as a new user would.
    focusWindow();
    key({QStringLiteral("ctrl+shift+n")});
    ASSERT_TRUE(waitForTitled(QStringLiteral("New project"))) << "Ctrl+Shift+N opened no New project sheet";
    ASSERT_TRUE(waitForKeyboardIn(QStringLiteral("New project"))) << "New project never took the keyboard";
    type(QStringLiteral("Apollo"));
    key({QStringLiteral("Return")});
    const QString data = root.filePath(QStringLiteral("data"));
    ASSERT_TRUE(kelm::test::spinUntil([&] { return readAll(data).contains(QStringLiteral("Apollo")); }, 30s))
        << "the project never reached the core";
    EXPECT_TRUE(kelm::test::spinUntil(
        [&] { return looksDrawn(screenshot(QStringLiteral("app_e2e_new_project.png"))); }, 15s));

    // New Collection… from the File menu, now that a project is open.
    focusWindow();
    const qsizetype windows = shownWindows();
    key({QStringLiteral("alt+f")});
    ASSERT_TRUE(kelm::test::spinUntil([&] { return shownWindows() > windows; }, 30s))
        << "Alt+F opened no File menu";
    key({QStringLiteral("Down"), QStringLiteral("Return")});
    ASSERT_TRUE(waitForTitled(QStringLiteral("New collection"))) << "File › New Collection… opened no sheet";
    ASSERT_TRUE(waitForKeyboardIn(QStringLiteral("New collection")))
        << "New collection never took the keyboard";
    type(QStringLiteral("Research"));
    key({QStringLiteral("Return")});
    ASSERT_TRUE(
        kelm::test::spinUntil([&] { return readAll(data).contains(QStringLiteral("Research")); }, 30s))
        << "the collection never reached the core";
    EXPECT_TRUE(kelm::test::spinUntil(
        [&] { return looksDrawn(screenshot(QStringLiteral("app_e2e_new_collection.png"))); }, 15s));

    quitAndCheck(core);

    // The project is still there after starting again.
    launch();
    ASSERT_FALSE(waitForWindow().isEmpty());
    const QList<qint64> again = waitForCore();
    ASSERT_FALSE(again.isEmpty());
    EXPECT_TRUE(kelm::test::spinUntil(
        [&] { return looksDrawn(screenshot(QStringLiteral("app_e2e_second_start.png"))); }, 15s));
    EXPECT_TRUE(readAll(data).contains(QStringLiteral("Apollo")));
    EXPECT_TRUE(readAll(data).contains(QStringLiteral("Research")));
    quitAndCheck(again);
}

// The core stopped (SIGSTOP: it answers nothing and never ends by itself) and the program ended every way a
// person or the desktop ends it, the kill included: no core is left in any round, and the next start opens
// the workspace without a word about another copy.
TEST_F(AppEndToEnd, AStoppedCoreEndsWithTheProgramHoweverItEndsAndTheNextStartOpensTheWorkspace) {
    startWindowManager();
    const struct {
        const char *name;
        int signal; // 0: the Quit command's keys
    } ways[] = {{"Ctrl+Q", 0}, {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGKILL", SIGKILL}};
    const QString lock =
        QDir(root.filePath(QStringLiteral("data"))).filePath(QStringLiteral("workspace.lock"));
    const auto lockedBy = [&] {
        QFile file(lock);
        return file.open(QIODevice::ReadOnly) ? file.readLine().trimmed().toLongLong() : 0;
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        launch();
        ASSERT_FALSE(waitForWindow().isEmpty()) << "no main window appeared";
        const QList<qint64> core = waitForCore();
        ASSERT_EQ(core.size(), 1) << "the program started no core, or more than one";
        ASSERT_TRUE(kelm::test::spinUntil([&] { return lockedBy() == core.first(); }, 60s))
            << "the core never opened the workspace";
        ASSERT_EQ(::kill(pid_t(core.first()), SIGSTOP), 0);
        if (way.signal == 0) {
            focusWindow();
            key({QStringLiteral("ctrl+q")});
        } else {
            ::kill(pid_t(app.processId()), way.signal);
        }
        // Every phase's bound with room to spare: the watchdog ends a quit still under way long before.
        ASSERT_TRUE(app.waitForFinished(60000)) << "the program did not end";
        EXPECT_TRUE(kelm::test::spinUntil([&] { return ended(core.first()); }, 10s))
            << "the stopped core " << core.first() << " outlived the program";
        ::kill(pid_t(core.first()), SIGKILL); // never left to the next round, whatever the check found
    }
    launch();
    ASSERT_FALSE(waitForWindow().isEmpty()) << "no main window appeared after the last round";
    const QList<qint64> next = waitForCore();
    ASSERT_EQ(next.size(), 1) << "the last start started no core";
    EXPECT_TRUE(
        kelm::test::spinUntil([&] { return lockedBy() == next.first() || ended(next.first()); }, 60s));
    EXPECT_EQ(lockedBy(), next.first()) << "the next start did not open the workspace: its core "
                                        << (ended(next.first()) ? "ended" : "never took the folder");
    quitAndCheck(next);
}

// A sheet typed into and the program killed without a word (SIGKILL, no quit path runs): the text is
// already on the disk, in a file only the user can read, and the same sheet offers it after a restart.
TEST_F(AppEndToEnd, WhatIsTypedInASheetOutlivesAKillAndIsOfferedAgain) {
    launch();
    ASSERT_FALSE(waitForWindow().isEmpty()) << "no main window appeared";
    const QList<qint64> core = waitForCore();
    ASSERT_FALSE(core.isEmpty()) << "the core child never started";
    focusWindow();
    key({QStringLiteral("ctrl+shift+n")});
    ASSERT_TRUE(waitForTitled(QStringLiteral("New project"))) << "Ctrl+Shift+N opened no New project sheet";
    ASSERT_TRUE(waitForKeyboardIn(QStringLiteral("New project"))) << "New project never took the keyboard";
    const QString name = QStringLiteral("Typed before the kill");
    type(name);
    const QString drafts = root.filePath(QStringLiteral("config/corvanta-kelm/drafts.json"));
    const auto draftsHold = [&] {
        QFile file(drafts);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(name.toUtf8());
    };
    ASSERT_TRUE(kelm::test::spinUntil(draftsHold, 30s)) << "the typed name never reached the drafts file";
    EXPECT_EQ(QFileInfo(drafts).permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::Permissions())
        << "the drafts file can be read by others";

    ::kill(pid_t(app.processId()), SIGKILL);
    ASSERT_TRUE(app.waitForFinished(30000));
    // The core ends once its parent is gone; one that does not is ended here.
    for (qint64 pid : core) {
        if (!kelm::test::spinUntil([&] { return ended(pid); }, 10s)) {
            ADD_FAILURE() << "core " << pid << " outlived the killed program";
            ::kill(pid_t(pid), SIGKILL);
        }
    }

    launch();
    ASSERT_FALSE(waitForWindow().isEmpty()) << "no main window after the restart";
    const QList<qint64> again = waitForCore();
    ASSERT_FALSE(again.isEmpty());
    focusWindow();
    key({QStringLiteral("ctrl+shift+n")});
    ASSERT_TRUE(waitForTitled(QStringLiteral("New project"))) << "Ctrl+Shift+N opened no New project sheet";
    ASSERT_TRUE(waitForKeyboardIn(QStringLiteral("New project"))) << "New project never took the keyboard";
    // Return creates the project from what the sheet offers: nothing, unless the typed name came back.
    key({QStringLiteral("Return")});
    const QString data = root.filePath(QStringLiteral("data"));
    EXPECT_TRUE(kelm::test::spinUntil([&] { return readAll(data).contains(name); }, 30s))
        << "New project did not offer again the name typed before the kill";
    // The sheet goes once the project it made is open; the quit comes after, as a person's would.
    EXPECT_TRUE(kelm::test::spinUntil(
        [&] {
            return run(QStringLiteral("xdotool"),
                       {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                        QStringLiteral("^New project$")},
                       environment)
                .trimmed()
                .isEmpty();
        },
        30s))
        << "New project stayed open after it made the project";
    quitAndCheck(again);
}

} // namespace
