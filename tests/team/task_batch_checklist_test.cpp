// The checklist of tasks a conversation started together: its count, which tasks can be removed, and what
// a refused action leaves behind.
#include "app_model_fixture.h"
#include "team_json.h"
#include "test_support.h"

#include "state/app_model.h"
#include "team/conversation/task_batch_checklist.h"
#include "team/model/team_model.h"
#include "ui/sheets/busy_area.h"

#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kelm {
namespace {

using namespace test;

// Without a status or a run the item is a task not yet started. `deletedAt` stays unset, and tests
// that need a removed task set it themselves.
TaskBatchItem item(const QString &id, std::optional<QString> status,
                   std::optional<QString> runId = std::nullopt) {
    TaskBatchItem made;
    made.entryId = id;
    made.title = "Task " + id;
    made.status = std::move(status);
    made.runId = std::move(runId);
    return made;
}

// The member and conversation ids here are the ones the checklist must send with its actions, as
// the request checks at the end of the file expect.
TaskBatchSnapshot batchOf(QList<TaskBatchItem> items, bool finished = false, QString detail = {}) {
    TaskBatchSnapshot batch;
    batch.id = "b1";
    batch.memberId = "m1";
    batch.conversationId = "c1";
    batch.detail = std::move(detail);
    batch.finished = finished;
    batch.items = std::move(items);
    return batch;
}

TEST(TaskBatchChecklistRules, CountsExactlyCompletedItems) {
    EXPECT_EQ(TaskBatchChecklist::summaryText(batchOf({})), "Tasks \u00b7 0/0 completed");
    // Only the exact status "completed" counts: tasks 1 and 2 do, while "Completed", "active" and
    // no status add to the total alone, giving 2/5.
    EXPECT_EQ(TaskBatchChecklist::summaryText(batchOf(
                  {item("1", "completed", "r1"), item("2", "completed", "r2"), item("3", "Completed", "r3"),
                   item("4", "active", "r4"), item("5", std::nullopt)})),
              "Tasks \u00b7 2/5 completed");
}

// Resume needs an unfinished batch with at least one task that has neither started nor been
// removed. The cases take away one of these conditions at a time.
TEST(TaskBatchChecklistRules, ResumeIsOfferedOnlyWhileATaskRemainsToStart) {
    // Differs from `queued` below by its deletion time, which is what stops it from counting as a
    // task left to start.
    TaskBatchItem removed = item("gone", std::nullopt);
    removed.deletedAt = "2025-03-03T10:00:00Z";
    const TaskBatchItem running = item("run", "active", "r1");
    const TaskBatchItem queued = item("queued", std::nullopt);
    struct Case {
        const char *name;
        TaskBatchSnapshot batch;
        bool offered;
    } cases[] = {
        {"a task not started", batchOf({running, queued}), true},
        {"every task started, some still running", batchOf({running, item("done", "completed", "r2")}),
         false},
        {"the rest removed", batchOf({running, removed}), false},
        {"empty", batchOf({}), false},
        {"finished with a task never started", batchOf({queued}, true), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TaskBatchChecklist::offersResume(c.batch), c.offered);
    }
}

// Each test gets its own fixture. The model exists only after make(), and the Team replies are set
// up here because a successful action loads the Team again.
class TaskBatchChecklistTest : public ::testing::Test {
protected:
    AppModelFixture fixture;
    void SetUp() override {
        fixture.serve(SnapshotJson{});
        fixture.make();
        fixture.core->reply("team.list",
                            FakeReply::ok(compact(teamMembersJson({teamMemberJson("m1", "p1")}))));
        fixture.core->reply("team.overview", FakeReply::ok(R"({"members":[]})"));
    }
    AppModel &model() { return *fixture.model; }
};

// One checklist is taken through several batches with setBatch(), so the test also shows that its
// buttons follow the new state and are not fixed when it is built.
TEST_F(TaskBatchChecklistTest, RemoveOnlyForTasksNotStartedAndBusyDisablesTheActions) {
    TaskBatchItem removed = item("3", std::nullopt);
    removed.deletedAt = "2025-03-03T10:00:00Z";
    // The last argument says whether the member is working. The three items are a started, a
    // queued and a removed task, and the removed one still counts in the total of 0/3.
    TaskBatchChecklist checklist(
        model(), model().team(),
        batchOf({item("1", "active", "r1"), item("2", std::nullopt), removed}, false, " "), false);
    EXPECT_FALSE(checklist.expanded());
    EXPECT_EQ(checklist.toggle()->text(), "Tasks \u00b7 0/3 completed");
    // A task with a run gets no Remove button at all, so the lookup returns null.
    EXPECT_EQ(checklist.removeButton("1"), nullptr);
    ASSERT_TRUE(checklist.removeButton("2"));
    ASSERT_TRUE(checklist.removeButton("3")) << "a removed task without a run still shows Remove";
    EXPECT_EQ(checklist.rowTexts(),
              QStringList({"Task 1 \u2014 Active", "Task 2 \u2014 Queued", "Task 3 \u2014 Removed"}));
    checklist.setExpanded(true);
    // The checklist is never shown on screen, so isVisible() would be false throughout;
    // isVisibleTo() asks whether the button would show along with its checklist.
    EXPECT_TRUE(checklist.resumeButton()->isVisibleTo(&checklist));
    EXPECT_TRUE(checklist.resumeButton()->isEnabled());

    // The same batch goes back in, so the busy flag is all that changes. The buttons stay enabled
    // because Qt takes the focus from a widget that is disabled.
    checklist.setBatch(checklist.batch(), true);
    // While the member works they wait, keeping the keyboard; the entry links stay usable.
    EXPECT_TRUE(checklist.resumeButton()->isEnabled() && ui::isBusy(checklist.resumeButton()));
    EXPECT_TRUE(checklist.removeButton("2")->isEnabled() && ui::isBusy(checklist.removeButton("2")));
    EXPECT_FALSE(ui::isBusy(checklist.toggle()));
    checklist.setBatch(batchOf({item("1", "completed", "r1")}, true), false);
    EXPECT_FALSE(checklist.resumeButton()->isVisibleTo(&checklist)) << "a finished batch offers no resume";
    // The batch is unfinished again, so the only reason left to hide Resume is that its one task
    // already has a run.
    checklist.setBatch(batchOf({item("1", "active", "r1")}, false, " "), false);
    EXPECT_FALSE(checklist.resumeButton()->isVisibleTo(&checklist))
        << "every task started: nothing remains to resume";
}

TEST_F(TaskBatchChecklistTest, ARefusedRemoveGoesToTheTeamModelAndChangesNothing) {
    TaskBatchChecklist checklist(model(), model().team(), batchOf({item("2", std::nullopt)}), false);
    checklist.setExpanded(true);
    fixture.core->reply("team.batch.remove", FakeReply::failure("“Task 2” has started already."));
    // The number of Team loads so far is the baseline for both halves: it must not rise after the
    // refusal and must rise after the resume.
    const int lists = fixture.core->count("team.list");
    checklist.removeButton("2")->click();
    // The refusal arrives after click() has returned, so the test waits for the error before it
    // compares the number of loads.
    ASSERT_TRUE(spinUntil([&] { return model().team().error().has_value(); }));
    EXPECT_EQ(model().team().error(), "“Task 2” has started already.");
    EXPECT_EQ(fixture.core->count("team.list"), lists) << "no refresh after a failure";
    EXPECT_EQ(fixture.core->paramsOf("team.batch.remove").first(),
              QJsonObject({{"memberId", "m1"}, {"conversationId", "c1"}, {"entryId", "2"}}));

    // The refused removal left task 2 queued, so the same checklist can still resume its batch.
    fixture.core->reply("team.batch.resume", FakeReply::ok("{}"));
    checklist.resumeButton()->click();
    ASSERT_TRUE(spinUntil([&] { return fixture.core->count("team.list") > lists; }))
        << "success refreshes the Team";
    // No entry id is sent: resuming addresses the conversation, while removing names a single
    // task.
    EXPECT_EQ(fixture.core->paramsOf("team.batch.resume").first(),
              QJsonObject({{"memberId", "m1"}, {"conversationId", "c1"}}));
}

} // namespace
} // namespace kelm
