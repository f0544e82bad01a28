// A run's detail and closing sheets, asked for through the state by any screen, open over the main window;
// and quitting still works from a sheet that cannot be dismissed, the Team member sheets included.
#include "main_window_fixture.h"
#include "shell/main_window.h"
#include "shell/menu_commands.h"
#include "shell/sheet_host.h"
#include "work/run_detail.h"
#include "work/task_closure_sheet.h"

#include <QAction>
#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>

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
