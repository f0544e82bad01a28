// Closing a task by hand: the note's limit counted as a person counts characters, what is sent, and what
// stays when the core refuses.
#include "model/task_closure.h"
#include "run_detail_fixture.h"
#include "ui/text/inline_error.h"
#include "work/task_closure_sheet.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace kelm {
namespace {

using namespace test;

// A limit measured with QString::size() would count this one visible character as 4, which is why
// the tests below build their boundary notes from it.
const QString kThumb = QStringLiteral("\U0001F44D\U0001F3FD"); // two code points, four UTF-16 units

// Pairs each text with the count a reader would give. The 2,500-letter text comes back as 2001,
// one past the limit: enough to tell that a note is too long without walking the rest of it.
TEST(TaskClosureRules, CountsGraphemesUpToThePointWhereItMatters) {
    struct Case {
        QString text;
        qsizetype count;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {kThumb, 1},
        {"e\u0301", 1}, // e and a combining accent
        {kThumb.repeated(3) + "a", 4},
        {QString(2500, 'x'), 2001}, // counting stops past the limit
    };
    for (const Case &c : cases)
        EXPECT_EQ(graphemeCount(c.text), c.count) << c.text.toStdString();
    // The outcome words are matched exactly. A capital letter is enough to get no outcome at all,
    // rather than a near match.
    EXPECT_EQ(closureOutcome("completed"), TaskClosureOutcome::completed);
    EXPECT_EQ(closureOutcome("cancelled"), TaskClosureOutcome::cancelled);
    EXPECT_EQ(closureOutcome("Completed"), std::nullopt);
}

class TaskClosureSheetTest : public ::testing::Test {
protected:
    RunDetailHarness harness;

    // The run goes through the same JSON decoding as a record from the core. Its id r1 and
    // revision 5 come back in the parameters that the refusal test expects to be sent.
    TaskClosureRequest request(TaskClosureOutcome outcome) {
        return TaskClosureRequest::make(decodeRecord<TaskRun>(QJsonDocument(runJson("r1", 5)).toJson()),
                                        outcome);
    }
};

TEST_F(TaskClosureSheetTest, TheLimitIsTwoThousandCharactersAsAPersonCountsThem) {
    TaskClosureSheet sheet(harness.model(), request(TaskClosureOutcome::completed));
    sheet.show();
    struct Case {
        QString note;
        bool refused;
    };
    // The cases share one sheet and run in this order, so the warning has to go away again as well
    // as appear: clear at 2,000, refused at 2,001, clear for 2,000 emoji, refused with one more
    // letter, clear when empty. An empty note may be sent.
    const Case cases[] = {
        {QString(2000, 'a'), false},         {QString(2001, 'a'), true},
        {kThumb.repeated(2000), false}, // 8,000 UTF-16 units
        {kThumb.repeated(2000) + "a", true}, {"", false},
    };
    for (const Case &c : cases) {
        sheet.noteEditor()->setPlainText(c.note);
        EXPECT_EQ(sheet.limitWarning()->isVisibleTo(&sheet), c.refused) << c.note.size();
        EXPECT_EQ(sheet.confirmButton()->isEnabled(), !c.refused) << c.note.size();
    }
}

TEST_F(TaskClosureSheetTest, TextsFollowTheOutcome) {
    TaskClosureSheet cancel(harness.model(), request(TaskClosureOutcome::cancelled));
    EXPECT_EQ(cancel.confirmButton()->text(), "Cancel task");
    EXPECT_EQ(cancel.noteEditor()->accessibleName(), "Cancellation reason");
    EXPECT_TRUE(cancel.confirmButton()->property("destructive").toBool());
    TaskClosureSheet complete(harness.model(), request(TaskClosureOutcome::completed));
    EXPECT_EQ(complete.confirmButton()->text(), "Mark completed");
    EXPECT_EQ(complete.noteEditor()->accessibleName(), "Completion note");
    EXPECT_EQ(complete.windowTitle(), "Mark task completed");
}

TEST_F(TaskClosureSheetTest, ARefusalKeepsTheNoteAndSaysWhatToDo) {
    TaskClosureSheet sheet(harness.model(), request(TaskClosureOutcome::cancelled));
    sheet.show();
    sheet.noteEditor()->setPlainText("  Not needed any more ");
    harness.core().reply("task.close", FakeReply::failure("“Run r1” changed since you opened it."));
    // Taken before the click, so the later comparison sees just the refreshes that the closure
    // attempt caused.
    const int refreshes = harness.core().count("system.snapshot");
    sheet.confirmButton()->click();
    ASSERT_TRUE(spinUntil([&] { return !sheet.saving(); }));
    EXPECT_EQ(sheet.error(),
              "“Run r1” changed since you opened it. Close this dialog and review the task before "
              "trying again.");
    // The two leading spaces and the trailing one survive both here and in the parameters sent, so
    // the note is not trimmed on its way to the core.
    EXPECT_EQ(sheet.noteEditor()->toPlainText(), "  Not needed any more ");
    EXPECT_GT(harness.core().count("system.snapshot"), refreshes) << "a refresh follows the failure too";
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(harness.core().paramsOf("task.close").first(),
              QJsonObject({{"runId", "r1"},
                           {"expectedRevision", 5},
                           {"outcome", "cancelled"},
                           {"note", "  Not needed any more "}}));

    harness.core().reply("task.close", FakeReply::ok("{}"));
    // Holding the snapshot stops the sheet between the core's success and the end of the refresh,
    // a state that would otherwise pass too quickly to test.
    harness.core().hold("system.snapshot");
    sheet.confirmButton()->click();
    ASSERT_TRUE(spinUntil([&] { return harness.core().heldCount() == 1; }));
    EXPECT_TRUE(sheet.isVisible()) << "open until the refresh after success ends";
    sheet.reject();
    EXPECT_TRUE(sheet.isVisible()) << "no dismissal while saving";
    // Ending the hold lets later snapshots through, and releaseNext then lets go of the one
    // already waiting. The sheet can close once that refresh has ended.
    harness.core().hold("system.snapshot", false);
    harness.core().releaseNext();
    ASSERT_TRUE(spinUntil([&] { return !sheet.isVisible(); }));
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

} // namespace
} // namespace kelm
