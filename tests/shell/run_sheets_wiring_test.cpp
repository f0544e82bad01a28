// A run's detail and closing sheets, asked for through the state by any screen, open over the main window;
// and quitting still works from a sheet that cannot be dismissed, the Team member sheets included.
#include "main_window_fixture.h"
#include "shell/main_window.h"
#include "shell/menu_commands.h"
#include "shell/sheet_host.h"
#include "work/run_detail.h"
#include "work/task_closure_sheet.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace kelm {
namespace {

// The main window over a started model, counting the times it is asked to quit.
struct RunSheetsWiring : ::testing::Test {
    RunSheetsWiring() {
        window.show();
        harness.start();
    }
    MenuActions quitCounter() {
        MenuActions actions;
        actions.quit = [this] { ++quits; };
        return actions;
    }

    test::WindowHarness harness;
    int quits = 0;
    MainWindow window{*harness.model, false, quitCounter()};
};

TEST_F(RunSheetsWiring, TheStatesRequestsOpenTheSheetsAndClosingClearsThem) {
    Sheets &sheets = harness.model->sheets();

    sheets.setWorkDetail(WorkDetailSelection{QStringLiteral("r1"), QStringLiteral("s2")});
    auto *detail = qobject_cast<RunDetail *>(window.sheets()->sheet(QStringLiteral("workDetail")));
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->runID(), "r1");
    EXPECT_EQ(detail->initialStepID(), "s2");
    EXPECT_EQ(detail->windowModality(), Qt::WindowModal);
    sheets.setWorkDetail(WorkDetailSelection{QStringLiteral("r1"), std::nullopt});
    EXPECT_EQ(window.sheets()->sheet(QStringLiteral("workDetail")), detail) << "the same run keeps its sheet";

    // Ctrl+Q reaches the quit command through the window-modal sheet.
    detail->activateWindow();
    QTest::keyClick(detail, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1);

    detail->reject();
    EXPECT_FALSE(sheets.workDetail());

    TaskRun run;
    run.id = "r1";
    run.title = "Pricing page";
    run.revision = 4;
    sheets.setTaskClosure(TaskClosureRequest::make(run, TaskClosureOutcome::completed));
    auto *closing = qobject_cast<TaskClosureSheet *>(window.sheets()->sheet(QStringLiteral("taskClosure")));
    ASSERT_TRUE(closing);
    EXPECT_EQ(closing->request().run.revision, 4);
    closing->keepOpenButton()->click();
    EXPECT_FALSE(sheets.taskClosure());
}

TEST_F(RunSheetsWiring, QuittingReachesPastAMemberSheet) {

    harness.model->sheets().setMemberSheet(TeamMemberSheetRequest{});
    auto *sheet = window.findChild<QDialog *>(QStringLiteral("memberSheet"));
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->actions().contains(window.menuCommands()->action(MenuCommand::Quit)));
    sheet->activateWindow();
    QTest::keyClick(sheet, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1);

    sheet->reject();
    EXPECT_FALSE(harness.model->sheets().memberSheet());
}

} // namespace
} // namespace kelm

namespace kelm {
namespace {

// A sheet asked for while another sheet is up opens over that sheet, whichever host presents either (the
// Team member sheets have their own): closing it gives the keyboard back to the sheet under it, and the
// sheet under it going takes it along and clears its request. With no sheet up, a sheet opens over the
// window.
TEST_F(RunSheetsWiring, ASheetAskedForFromASheetOpensOverIt) {
    Sheets &sheets = harness.model->sheets();
    struct Case {
        const char *name;
        std::function<QDialog *()> openUnder;
        std::function<QDialog *()> openOver;
        std::function<bool()> overAsked;
    };
    AppModel &app = *harness.model;
    TaskRun run;
    run.id = "r1";
    run.title = "Pricing page";
    run.revision = 4;
    const std::vector<Case> cases{
        {"a run's closing over its detail",
         [&] {
             sheets.setWorkDetail(WorkDetailSelection{QStringLiteral("r1"), std::nullopt});
             return window.sheets()->sheet(QStringLiteral("workDetail"));
         },
         [&] {
             sheets.setTaskClosure(TaskClosureRequest::make(run, TaskClosureOutcome::completed));
             return window.sheets()->sheet(QStringLiteral("taskClosure"));
         },
         [&] { return sheets.taskClosure().has_value(); }},
        {"the trash over the member sheet",
         [&] {
             sheets.setMemberSheet(TeamMemberSheetRequest{});
             return window.findChild<QDialog *>(QStringLiteral("memberSheet"));
         },
         [&] {
             app.setShowingTrash(true);
             return window.sheets()->sheet(QStringLiteral("showingTrash"));
         },
         [&] { return app.showingTrash(); }},
        {"a member sheet over the trash",
         [&] {
             app.setShowingTrash(true);
             return window.sheets()->sheet(QStringLiteral("showingTrash"));
         },
         [&] {
             sheets.setMemberSheet(TeamMemberSheetRequest{});
             return window.findChild<QDialog *>(QStringLiteral("memberSheet"));
         },
         [&] { return sheets.memberSheet().has_value(); }},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        const QPointer<QDialog> under = row.openUnder();
        ASSERT_TRUE(under);
        EXPECT_EQ(under->parentWidget(), &window) << "with no sheet up, a sheet opens over the window";
        ASSERT_TRUE(QTest::qWaitForWindowActive(under.data()));
        QWidget *control = under->focusWidget();
        QPointer<QDialog> over = row.openOver();
        ASSERT_TRUE(over);
        EXPECT_EQ(over->parentWidget(), under.data()) << "it opened beside the sheet that asked for it";
        ASSERT_TRUE(QTest::qWaitForWindowActive(over.data()));
        // A sheet that waits for its first load refuses to close until the load ends.
        ASSERT_TRUE(test::spinUntil([&] {
            if (over)
                over->reject();
            return !over;
        }));
        EXPECT_FALSE(row.overAsked()) << "closing it left it asked for";
        under->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(under.data()));
        EXPECT_EQ(QApplication::focusWidget(), control);

        // Open again over the sheet, which goes first: the request goes with it.
        over = row.openOver();
        ASSERT_TRUE(over && over->parentWidget() == under.data());
        ASSERT_TRUE(test::spinUntil([&] {
            if (under)
                under->reject();
            return !under && !over;
        }));
        EXPECT_FALSE(row.overAsked()) << "the sheet went with the one under it, but is still asked for";
        app.setShowingTrash(false);
        sheets.setMemberSheet(std::nullopt);
        sheets.setWorkDetail(std::nullopt);
        sheets.setTaskClosure(std::nullopt);
        QCoreApplication::processEvents();
    }
}

} // namespace
} // namespace kelm
