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

class AppEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        kelm = kelm::test::testBundlePath() + QStringLiteral("/Contents/MacOS/kelm");
        if (!QFileInfo::exists(kelm))
            GTEST_SKIP() << "no laid-out bundle; run npm test";
        for (const char *tool : {"Xvfb", "xdotool", "import"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        }
        ASSERT_TRUE(root.isValid());
        for (const char *folder : {"home", "config", "share", "run", "data"})
            QDir(root.path()).mkpath(QString::fromLatin1(folder));
        QFile::setPermissions(root.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        startDisplay();
        if (HasFatalFailure())
            return;

        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("share")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("run")));
        environment.insert(QStringLiteral("KELM_DATA_DIR"), root.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("KELM_DEV_LABEL"), QStringLiteral("e2e"));
        environment.remove(QStringLiteral("KELM_DEV_ROOT"));

        shots =
            QFileInfo(kelm::test::testBundlePath()).dir().absoluteFilePath(QStringLiteral("../e2e-shots"));
        QDir().mkpath(shots);
    }

    void TearDown() override {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished();
        }
        if (xvfb.state() != QProcess::NotRunning) {
            xvfb.terminate();
            if (!xvfb.waitForFinished(5000))
                xvfb.kill();
            xvfb.waitForFinished();
        }
    }

    // Xvfb takes a free display itself and writes its number to standard output once it takes connections.
    // By default an X server resets whenever its last client leaves, refusing connections meanwhile: a
    // program started just after another one quit (or after a probe) could not connect.
    void startDisplay() {
        xvfb.setChildProcessModifier(endWithTheTest);
        xvfb.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                    QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                    QStringLiteral("tcp"), QStringLiteral("-noreset")});
        ASSERT_TRUE(xvfb.waitForStarted()) << "Xvfb did not start";
        QByteArray number;
        kelm::test::spinUntil(
            [&] {
                number += xvfb.readAllStandardOutput();
                return number.endsWith('\n') || xvfb.state() == QProcess::NotRunning;
            },
            60s);
        ASSERT_TRUE(number.endsWith('\n') && xvfb.state() == QProcess::Running)
            << "Xvfb named no display: " << xvfb.readAllStandardError().toStdString();
        display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    }

    void launch() {
        app.setChildProcessModifier(endWithTheTest);
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(kelm, {});
        ASSERT_TRUE(app.waitForStarted());
    }

    // The main window's X id once it is mapped.
    QString waitForWindow() {
        QString id;
        kelm::test::spinUntil(
            [&] {
                id = QString::fromLatin1(run(QStringLiteral("xdotool"),
                                             {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                              QStringLiteral("--name"), QStringLiteral("Corvanta Kelm")},
                                             environment)
                                             .trimmed()
                                             .split('\n')
                                             .value(0));
                return !id.isEmpty() || app.state() == QProcess::NotRunning;
            },
            90s);
        return id;
    }

    QList<qint64> waitForCore() {
        QList<qint64> children;
        kelm::test::spinUntil(
            [&] {
                children = childrenOf(app.processId());
                return !children.isEmpty();
            },
            60s);
        return children;
    }

    QImage screenshot(const QString &name) {
        const QString path = shots + QLatin1Char('/') + name;
        QFile::remove(path);
        run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}, environment);
        return QImage(path);
    }

    void focus(const QString &windowID) {
        run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), windowID},
            environment);
    }

    // Keys go to whatever has the focus: the window, or a sheet it opened.
    void key(const QStringList &keys) {
        QStringList arguments{QStringLiteral("key"), QStringLiteral("--clearmodifiers")};
        arguments << keys;
        run(QStringLiteral("xdotool"), arguments, environment);
    }

    void type(const QString &text) {
        run(QStringLiteral("xdotool"),
            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text}, environment);
    }

    // SIGTERM in a development workspace quits in order: the program and its core both end.
    void quitAndCheck(const QList<qint64> &core) {
        ::kill(pid_t(app.processId()), SIGTERM);
        ASSERT_TRUE(app.waitForFinished(60000)) << "the program did not end on SIGTERM";
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0) << "a leak the program reported on its way out (above) fails it too";
        for (qint64 pid : core)
            EXPECT_TRUE(kelm::test::spinUntil([&] { return ended(pid); }, 10s))
                << "core " << pid << " still runs";
    }

    QTemporaryDir root;
    QString kelm;
    QString display;
    QString shots;
    QProcess xvfb;
    QProcess app;
    QProcessEnvironment environment;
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
    kelm::test::spinFor(1500ms); // the first snapshot and the first paint
    EXPECT_TRUE(looksDrawn(screenshot(QStringLiteral("app_e2e_first_start.png"))));

    // A second launch hands over to the running copy and ends at once.
    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(kelm, {});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(app.state(), QProcess::Running);

    // New Project… from the keyboard, as a new user would.
    focus(window);
    key({QStringLiteral("ctrl+shift+n")});
    kelm::test::spinFor(800ms);
    type(QStringLiteral("Apollo"));
    key({QStringLiteral("Return")});
    const QString data = root.filePath(QStringLiteral("data"));
    ASSERT_TRUE(kelm::test::spinUntil([&] { return readAll(data).contains(QStringLiteral("Apollo")); }, 30s))
        << "the project never reached the core";
    kelm::test::spinFor(1500ms);
    EXPECT_TRUE(looksDrawn(screenshot(QStringLiteral("app_e2e_new_project.png"))));

    // New Collection… from the File menu, now that a project is open.
    focus(window);
    key({QStringLiteral("alt+f")});
    kelm::test::spinFor(500ms);
    key({QStringLiteral("Down"), QStringLiteral("Return")});
    kelm::test::spinFor(800ms);
    type(QStringLiteral("Research"));
    key({QStringLiteral("Return")});
    ASSERT_TRUE(
        kelm::test::spinUntil([&] { return readAll(data).contains(QStringLiteral("Research")); }, 30s))
        << "the collection never reached the core";
    kelm::test::spinFor(1000ms);
    EXPECT_TRUE(looksDrawn(screenshot(QStringLiteral("app_e2e_new_collection.png"))));

    quitAndCheck(core);

    // The project is still there after starting again.
    launch();
    ASSERT_FALSE(waitForWindow().isEmpty());
    const QList<qint64> again = waitForCore();
    ASSERT_FALSE(again.isEmpty());
    kelm::test::spinFor(2000ms);
    EXPECT_TRUE(looksDrawn(screenshot(QStringLiteral("app_e2e_second_start.png"))));
    EXPECT_TRUE(readAll(data).contains(QStringLiteral("Apollo")));
    EXPECT_TRUE(readAll(data).contains(QStringLiteral("Research")));
    quitAndCheck(again);
}

} // namespace
