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

} // namespace
