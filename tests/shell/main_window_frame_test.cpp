// The main window's size across runs: opened at the size last given within the screen's free area, and
// each size a person gives it saved.
#include "main_window_fixture.h"
#include "shell/application.h"
#include "shell/main_window.h"
#include "shell/main_window_frame.h"
#include "ui/sheets/window_on_screen.h"

#include <QJsonObject>
#include <QPointer>
#include <QScreen>

#include <gtest/gtest.h>

namespace kelm {
namespace {

TEST(MainWindowFrame, OpensAtTheSizeLastGivenWithinTheScreen) {
    const struct {
        const char *when;
        std::optional<QSize> saved;
        QSize available;
        QSize size;
        QSize minimum;
    } cases[] = {
        {"first run on a large screen", std::nullopt, {1920, 1052}, {1320, 840}, {1000, 650}},
        {"first run on a 1024x700 screen", std::nullopt, {1024, 672}, {1024, 672}, {1000, 650}},
        {"a size given before, on a large screen", QSize(1500, 900), {1920, 1052}, {1500, 900}, {1000, 650}},
        {"a size given before on a larger screen", QSize(1500, 900), {1024, 672}, {1024, 672}, {1000, 650}},
        {"a saved size below the minimum", QSize(600, 400), {1920, 1052}, {1000, 650}, {1000, 650}},
        {"a screen smaller than the minimum", std::nullopt, {800, 600}, {800, 600}, {800, 600}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.when);
        const MainWindowFrame frame = mainWindowFrame(c.saved, c.available);
        EXPECT_EQ(frame.size, c.size);
        EXPECT_EQ(frame.minimum, c.minimum);
    }
}

// The application's own window, on the screen the tests have (the smallest the application is made for,
// framed).
TEST(MainWindowFrame, TheApplicationsWindowFitsItsScreenAndSavesTheSizeItIsGiven) {
    test::AppHarness harness;
    CorvantaKelmApp kelm(harness.core, harness.settings, QJsonObject{}, DevelopmentContext{});
    kelm.presentMainWindow();
    QPointer<MainWindow> window = kelm.mainWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(test::spinUntil([&] { return window->isVisible(); }));
    // With its frame: a window as large as the free area ends below it by the height of its title bar.
    const QRect available = window->screen()->availableGeometry();
    EXPECT_TRUE(test::spinUntil([&] { return available.contains(window->frameGeometry()); }))
        << "opens " << window->frameGeometry().width() << "x" << window->frameGeometry().height()
        << " with its frame on a screen with " << available.width() << "x" << available.height() << " free";
    EXPECT_FALSE(harness.defaults.contains("mainWindow.size")) << "the size it opened at was saved as given";

    const QSize given = window->minimumSize() + QSize(120, 80);
    window->resize(given);
    ASSERT_TRUE(test::spinUntil([&] { return window->size() == given; }));
    EXPECT_EQ(harness.defaults.object("mainWindow.size"),
              (QJsonObject{{"width", given.width()}, {"height", given.height()}}))
        << "the size given to the window is not kept for the next run";
}

// Restarted, a window the person maximized opens maximized, and back to where it stood before once it is made
// normal again. Where a window stands across a restart is seen under a window manager (tests/e2e): on this
// screen the smallest window fills it.
TEST(MainWindowFrame, AfterARestartAMaximizedWindowOpensMaximized) {
    test::AppHarness harness;
    QRect normal;
    {
        CorvantaKelmApp kelm(harness.core, harness.settings, QJsonObject{}, DevelopmentContext{});
        kelm.presentMainWindow();
        QPointer<MainWindow> shown = kelm.mainWindow();
        ASSERT_TRUE(test::spinUntil([&] { return shown->isVisible() && !kelm.model().loading(); }));
        ASSERT_TRUE(test::spinUntil([&] { return !ui::fittingToScreen(*shown); }));
        normal = shown->geometry();
        shown->showMaximized();
        ASSERT_TRUE(test::spinUntil([&] { return shown->isMaximized(); }));
    }
    CorvantaKelmApp again(harness.core, harness.settings, QJsonObject{}, DevelopmentContext{});
    again.presentMainWindow();
    QPointer<MainWindow> shown = again.mainWindow();
    ASSERT_TRUE(test::spinUntil([&] { return shown->isVisible() && !again.model().loading(); }));
    EXPECT_TRUE(shown->isMaximized()) << "the window the person maximized opens unmaximized after a restart";
    shown->showNormal();
    ASSERT_TRUE(test::spinUntil([&] { return !shown->isMaximized(); }));
    EXPECT_EQ(shown->geometry(), normal);
}

} // namespace
} // namespace kelm
