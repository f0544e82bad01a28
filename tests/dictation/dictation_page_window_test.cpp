// The recorder's page sits in the main window from the start on: a window holding it must still flush its
// own drawing by raster. A page drawn through the GPU put the whole window on the GPU's path, and every
// repaint of it (a key's caret) then waited on a composed and swapped frame, tens of milliseconds over X
// without a GPU. Only a real X display shows which path a window takes, so the check runs in a child on a
// private Xvfb, with the application's web set-up and no QT_QUICK_BACKEND of the tests'.
#include "test_support.h"

#include "dictation/views/dictation_media_view.h"
#include "dictation/views/dictation_web_page.h"
#include "platform/web_content.h"

#include <QProcess>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QWindow>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

#include <sys/prctl.h>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

void endWithTheTest() {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

// The child's half: a window made as the main window is, then the page hosted in it as the dictation
// strip hosts it; prints what the window's native surface is and whether it was made again. Does nothing
// unless started by the test below.
TEST(DictationPageWindowChild, HostThePageAndReport) {
    if (qgetenv("KELM_PAGE_WINDOW_CHILD") != "1")
        return;
    QWidget window;
    window.resize(800, 500);
    prepareWindowForWebContent(&window);
    auto *layout = new QVBoxLayout(&window);
    auto *strip = new QWidget(&window);
    layout->addWidget(strip);
    window.show();
    ASSERT_TRUE(spinUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 30s))
        << "the window was never shown";
    const WId before = window.winId();

    auto *page = new DictationWebPage(&window);
    bool loaded = false;
    QObject::connect(page, &DictationPage::loaded, page, [&loaded] { loaded = true; });
    auto *host = new DictationMediaView(page, strip);
    host->setGeometry(0, 0, 1, 1);
    host->show();
    page->load(QStringLiteral("window.kelmDictation = {};"));
    ASSERT_TRUE(spinUntil([&] { return loaded; }, 60s)) << "the page never loaded";
    ASSERT_TRUE(spinUntil([&] { return page->view()->findChild<QWidget *>() != nullptr; }, 30s))
        << "the page's view made nothing to draw into";
    window.repaint();
    std::printf("surface=%d remade=%d\n", int(window.windowHandle()->surfaceType()),
                int(window.winId() != before));
    std::fflush(stdout);
}

TEST(DictationPageWindow, AWindowHoldingThePageStillFlushesByRaster) {
    // Xvfb is a declared dependency (scripts/packages.txt): a machine without it fails, saying so.
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        << "Xvfb is not installed; scripts/packages.txt lists it (npm run setup installs it)";
    QProcess xvfb;
    xvfb.setChildProcessModifier(endWithTheTest);
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp")});
    ASSERT_TRUE(xvfb.waitForStarted()) << "Xvfb did not start";
    QByteArray display;
    const bool answered = spinUntil(
        [&] {
            display += xvfb.readAllStandardOutput();
            return display.endsWith('\n') || xvfb.state() == QProcess::NotRunning;
        },
        60s);
    ASSERT_TRUE(answered) << "Xvfb neither named a display nor ended in time";
    ASSERT_TRUE(display.endsWith('\n')) << "Xvfb named no display";

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KELM_PAGE_WINDOW_CHILD"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(display.trimmed()));
    environment.remove(QStringLiteral("QT_QUICK_BACKEND"));
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    environment.remove(QStringLiteral("GTEST_OUTPUT"));
    QProcess child;
    child.setChildProcessModifier(endWithTheTest);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=DictationPageWindowChild.HostThePageAndReport")});
    const bool finished = child.waitForFinished(180000);
    if (!finished) {
        child.kill();
        child.waitForFinished();
    }
    xvfb.terminate();
    if (!xvfb.waitForFinished(5000)) {
        xvfb.kill();
        xvfb.waitForFinished();
    }
    const QByteArray out = child.readAllStandardOutput();
    ASSERT_TRUE(finished) << "the child did not end: " << out.toStdString();
    ASSERT_EQ(child.exitCode(), 0) << out.toStdString() << child.readAllStandardError().toStdString();
    const qsizetype at = out.indexOf("surface=");
    ASSERT_GE(at, 0) << "the child reported nothing: " << out.toStdString();
    const QByteArray report = out.mid(at).split('\n').first();
    EXPECT_TRUE(report.startsWith("surface=" + QByteArray::number(int(QSurface::RasterSurface)) + ' '))
        << "the window holding the page flushes through the GPU (" << report.toStdString() << ")";
    EXPECT_TRUE(report.endsWith("remade=0"))
        << "the window was made again once the page joined it (" << report.toStdString() << ")";
}

} // namespace
