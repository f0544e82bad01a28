/*
 * Runs the bundled executable as a child process and judges `--kelm-startup-check` by exit code
 * and exact output: success with the bundle intact, failure with a copy that lacks mermaid.js.
 * Each run's outcome comes back as a KelmRun, and the last test reads a run still unfinished at
 * its deadline as the application having started.
 */
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct KelmRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    // False when the wait ran out; exitCode then says nothing about a normal exit.
    bool finished = false;
};

KelmRun runKelm(const QString &bundle, const QStringList &arguments, int waitMs = 20000) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Needs no display. The rest of the environment is inherited at each call, so a variable set
    // with qputenv beforehand reaches the child.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(bundle + QStringLiteral("/Contents/MacOS/kelm"), arguments);
    KelmRun run;
    run.finished = process.waitForFinished(waitMs);
    if (!run.finished) {
        process.kill();
        // Waits for the killed process to end, so that it is not still running when the QProcess
        // is destroyed.
        process.waitForFinished();
    }
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// A private copy of the bundle that a test may change.
QString copyBundle(const QTemporaryDir &dir) {
    const QString target = dir.path() + QStringLiteral("/Corvanta Kelm.app");
    // The target must not exist yet, or cp would nest the bundle inside it; the copy lasts only as
    // long as `dir`.
    QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-R"), kelm::test::testBundlePath(), target});
    return target;
}

class StartupCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFileInfo::exists(kelm::test::testBundlePath() + QStringLiteral("/Contents/MacOS/kelm")))
            GTEST_SKIP() << "no laid-out bundle; run npm test";
    }
};

} // namespace

TEST_F(StartupCheckTest, PassesWithTheRendererInTheBundle) {
    const KelmRun run = runKelm(kelm::test::testBundlePath(), {QStringLiteral("--kelm-startup-check")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "kelm-native-startup-ok\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(StartupCheckTest, FailsWhenTheRendererIsMissing) {
    QTemporaryDir dir;
    const QString bundle = copyBundle(dir);
    // Removed from the copy, so the other tests keep a whole bundle.
    ASSERT_TRUE(QFile::remove(
        bundle +
        QStringLiteral("/Contents/Resources/CorvantaKelm_CorvantaKelm.bundle/DiagramResources/mermaid.js")));
    const KelmRun run = runKelm(bundle, {QStringLiteral("--kelm-startup-check")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "The bundled diagram renderer is missing.\n");
}

TEST_F(StartupCheckTest, OtherCommandLinesStartTheApplication) {
    QTemporaryDir data;
    qputenv("KELM_DATA_DIR", data.path().toUtf8());
    for (const QStringList &arguments :
         {QStringList{QStringLiteral("--kelm-startup-check"), QStringLiteral("extra")},
          QStringList{QStringLiteral("--KELM-STARTUP-CHECK")}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        // The application keeps running; the check would have ended at once.
        const KelmRun run = runKelm(kelm::test::testBundlePath(), arguments, 1500);
        // Still running after 1500 ms, so runKelm killed it; output printed before that is still
        // checked below.
        EXPECT_FALSE(run.finished);
        EXPECT_FALSE(run.out.contains("kelm-native-startup-ok"));
    }
    qunsetenv("KELM_DATA_DIR");
}
