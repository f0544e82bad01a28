// Starting queued tasks together: the review that drops late previews, the sheet's rules, and its launch
// and lookup outcomes.
#include "../team/team_json.h"
#include "detached_waits.h"
#include "model/task_batch_preview.h"
#include "platform/awaitable_event.h"
#include "platform/detached_task.h"
#include "quiet_core.h"
#include "return_key_cases.h"
#include "run_detail_fixture.h"
#include "team/model/team_model.h"
#include "ui/sheets/busy_area.h"
#include "ui/text/inline_error.h"
#include "work/task_batch_review.h"
#include "work/task_batch_sheet.h"
#include "work/task_queue_tray.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <functional>

namespace kelm {
namespace {

using namespace test;

// Builds one item of a preview reply by hand. An empty collection becomes an absent id rather than
// an empty string, so previewItem("", 1) stands for a task in no collection. An absent remaining
// count means there is no daily limit, which is different from 0, where nothing more can start
// today.
BatchPreviewItem previewItem(const QString &collection, std::optional<qint64> remaining,
                             std::optional<QString> name = std::nullopt) {
    BatchPreviewItem item;
    item.id = newID();
    item.title = QStringLiteral("Task");
    item.collectionId = collection.isEmpty() ? std::nullopt : std::optional(collection);
    item.collectionName = std::move(name);
    item.remainingToday = remaining;
    return item;
}

// The table fixes which field wins. A deletion time outranks the status, so a completed task that
// was deleted reads "Removed". The waiting reason matters only for "external"; an unknown reason
// such as "other" reads the same as none. A status without a wording of its own is put in title
// case whatever its input case: "in review" gives "In Review" and "ACTIVE" gives "Active".
TEST(TaskBatchRules, ItemLabels) {
    struct Case {
        std::optional<QString> status;
        std::optional<QString> waitingFor;
        std::optional<QString> deletedAt;
        QString label;
    };
    const Case cases[] = {
        {"completed", std::nullopt, "2025-03-03T10:00:00Z", "Removed"},
        {std::nullopt, std::nullopt, std::nullopt, "Queued"},
        {"waiting", std::nullopt, std::nullopt, "Needs input"},
        {"waiting", "external", std::nullopt, "Waiting externally"},
        {"waiting", "other", std::nullopt, "Needs input"},
        {"completed", std::nullopt, std::nullopt, "Completed"},
        {"in review", std::nullopt, std::nullopt, "In Review"},
        {"ACTIVE", std::nullopt, std::nullopt, "Active"},
    };
    for (const Case &c : cases) {
        TaskBatchItem item;
        item.status = c.status;
        item.waitingFor = c.waitingFor;
        item.deletedAt = c.deletedAt;
        EXPECT_EQ(taskBatchItemLabel(item), c.label);
    }
}

// Separates two kinds of absence: a null in an optional field decodes to an empty optional, while
// an item that lacks its required fields is refused as a whole instead of being filled with
// defaults.
TEST(TaskBatchRules, PreviewItemsDecodeNullsAsAbsent) {
    // The two raw literals are joined by the compiler into one JSON text, so the split in the
    // middle of the item adds no characters to it.
    const BatchPreviewReply reply = decodeRecord<BatchPreviewReply>(QByteArray(
        R"({"selections":[{"id":"e1","title":"Fix","markAsTask":true,"moveToRoadmap":false,"allowance":null,)"
        R"("collectionId":null,"collectionName":null,"remainingToday":null}]})"));
    ASSERT_EQ(reply.selections.size(), 1);
    EXPECT_FALSE(reply.selections[0].allowance || reply.selections[0].collectionId ||
                 reply.selections[0].collectionName || reply.selections[0].remainingToday);
    EXPECT_THROW(decodeRecord<BatchPreviewReply>(QByteArray(R"({"selections":[{"id":"e1"}]})")), DecodeError);
}

TEST(TaskBatchRules, ReviewKeyParamsCaptionsAndTitles) {
    Entry e1;
    e1.id = "E1";
    e1.revision = 4;
    Entry e2;
    e2.id = "E2";
    e2.revision = 7;
    // The key joins project, member, a counter and each entry as id:revision. A review is ready
    // for one exact key only, so a changed revision, another member or a removed entry each make
    // an earlier preview unusable for starting.
    EXPECT_EQ(TaskBatchSheet::reviewKey(QString("P"), "M", 2, {e1, e2}), "P|M|2|E1:4|E2:7");
    // Absent parts keep their separators: no project and no member still leave two bars before the
    // counter, so the positions in the key don't shift.
    EXPECT_EQ(TaskBatchSheet::reviewKey(std::nullopt, "", 0, {}), "||0");
    // A missing project is sent as an empty string, not left out, and the instructions keep their
    // outer spaces. The entry's own revision, here 4, goes out as expectedRevision.
    const QJsonObject params = TaskBatchSheet::params("REQ", std::nullopt, "M", {e1}, " as typed ");
    EXPECT_EQ(params,
              QJsonObject({{"requestId", "REQ"},
                           {"projectId", ""},
                           {"memberId", "M"},
                           {"entries", QJsonArray{QJsonObject{{"id", "E1"}, {"expectedRevision", 4}}}},
                           {"instructions", " as typed "}}));

    // The collection plays no part in the caption. The item is changed step by step below, so each
    // expectation depends on the flags cleared before it.
    BatchPreviewItem both = previewItem("c", std::nullopt);
    both.title = "Fix login";
    both.markAsTask = true;
    both.moveToRoadmap = true;
    EXPECT_EQ(TaskBatchSheet::changeCaption(both), "Fix login: mark as task, move to Roadmap");
    both.markAsTask = false;
    EXPECT_EQ(TaskBatchSheet::changeCaption(both), "Fix login: move to Roadmap");
    both.moveToRoadmap = false;
    // With neither change pending there is no caption at all, rather than a title followed by an
    // empty list.
    EXPECT_EQ(TaskBatchSheet::changeCaption(both), std::nullopt);
    EXPECT_EQ(TaskBatchSheet::startTitle(0), "Start 0 tasks");
    EXPECT_EQ(TaskBatchSheet::startTitle(1), "Start 1 task");
    EXPECT_EQ(TaskBatchSheet::startTitle(3), "Start 3 tasks");
}

// A notice appears when a collection has more selected tasks than starts remaining. With 2
// selected and 2 remaining there is none; with 2 selected and 1 remaining there is one. The word
// "start" follows the remaining count, hence "1 start" but "0 starts".
TEST(TaskBatchRules, CapacityNotices) {
    const QString tail = " remaining today. Extra tasks stay queued until capacity is available.";
    struct Case {
        const char *name;
        QList<BatchPreviewItem> selections;
        QStringList notices;
    };
    // Items sharing a collection id form one group, and the limit is read from the group's first
    // item. In the case with 5 and then 0, the two selected tasks fit within 5, so no notice
    // appears; reading the last item would have produced "2 selected, 0 starts". Items without an
    // id form a group too, under the fallback name "Collection".
    const Case cases[] = {
        {"enough left", {previewItem("c", 2, "Backend"), previewItem("c", 2, "Backend")}, {}},
        {"one short",
         {previewItem("c", 1, "Backend"), previewItem("c", 1, "Backend")},
         {"Backend: 2 selected, 1 start" + tail}},
        {"none left",
         {previewItem("c", 0, "Backend"), previewItem("c", 0, "Backend"), previewItem("c", 0, "Backend")},
         {"Backend: 3 selected, 0 starts" + tail}},
        {"no limit", {previewItem("c", std::nullopt, "Backend"), previewItem("c", std::nullopt)}, {}},
        {"the first of a group decides",
         {previewItem("c", 5, "Backend"), previewItem("c", 0, "Backend")},
         {}},
        {"without a collection, together and unnamed",
         {previewItem("", 1), previewItem("", 1)},
         {"Collection: 2 selected, 1 start" + tail}},
        {"groups by collection id in order",
         {previewItem("z", 0, "Zed"), previewItem("a", 0, "Alpha")},
         {"Alpha: 1 selected, 0 starts" + tail, "Zed: 1 selected, 0 starts" + tail}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TaskBatchSheet::capacityNotices(c.selections), c.notices) << c.name;
}

// ----- The review ---------------------------------------------------------------------------------------

// A load the test answers by hand.
struct ManualLoad {
    // Holds the load suspended until answer() or fail() notifies it, which lets a test choose the
    // order in which overlapping refreshes finish.
    AwaitableEvent answered;
    // Must be filled before the event is notified, because the load dereferences it without a
    // check when no failure is set.
    std::optional<QList<BatchPreviewItem>> items;
    std::optional<QString> failure;

    // The returned function captures this object by pointer, so a ManualLoad has to outlive any
    // refresh still waiting on it. The tests therefore wait for their refreshes to end before
    // leaving the scope.
    TaskBatchReview::Load load() {
        return [this]() -> QCoro::Task<QList<BatchPreviewItem>> {
            const bool alive = co_await answered.wait();
            Q_UNUSED(alive);
            // The failure is looked at first, so fail() needs no list of items. Throwing here
            // takes the same route into the review as a failed core call would.
            if (failure)
                throw CoreError(*failure);
            co_return *items;
        };
    }
    void answer(QList<BatchPreviewItem> list) {
        // Stored before the notification, since the waiting load may resume and read the list as
        // soon as it is notified.
        items = std::move(list);
        answered.notify();
    }
    void fail(const QString &message) {
        failure = message;
        answered.notify();
    }
};

TEST(TaskBatchReviewTest, OnlyTheNewestRefreshPublishesAndAResetEndsChecking) {
    TaskBatchReview review;
    ManualLoad first, second;
    // Both refreshes are started before either is answered, and they are then answered in reverse
    // order. That gives the older one a chance to overwrite the newer result.
    detach(review.refresh("k1", first.load()), "test");
    // No spinning comes before this check: the review has to report checking as soon as the
    // refresh is started, not when its load answers.
    EXPECT_TRUE(review.checking());
    EXPECT_FALSE(review.ready("k1"));
    detach(review.refresh("k2", second.load()), "test");
    second.answer({previewItem("c", 1)});
    ASSERT_TRUE(spinUntil([&] { return !review.checking(); }));
    EXPECT_TRUE(review.ready("k2"));
    EXPECT_FALSE(review.ready("k1"));
    // The stale reply carries two items and the current one carries one, so the size checked below
    // tells which of them was published.
    first.answer({previewItem("c", 1), previewItem("c", 1)});
    // The ignored reply changes no visible state that could be waited for, so the test waits for
    // the detached work itself to finish.
    ASSERT_TRUE(spinPastDetached("test")) << "the first refresh never ended";
    EXPECT_EQ(review.selections()->size(), 1) << "the first reply, arriving last, is ignored";

    // A cancelled refresh changes nothing and leaves the review checking...
    ManualLoad cancelled;
    // The flag turns true after the refresh has started but before its load answers. The refresh
    // must therefore ask again once the load returns; asking only at the start would see false and
    // publish the items.
    bool superseded = false;
    detach(review.refresh("k3", cancelled.load(), [&] { return superseded; }), "test");
    superseded = true;
    cancelled.answer({previewItem("c", 1)});
    ASSERT_TRUE(spinPastDetached("test")) << "the cancelled refresh never ended";
    // A cancelled refresh leaves the ending of the check to whatever replaced it. If no other
    // refresh follows, reset() has to be called, as the next step does.
    EXPECT_TRUE(review.checking());
    // ... until a preview that will not run resets it: no spinner left behind.
    review.reset();
    EXPECT_FALSE(review.checking());
    EXPECT_FALSE(review.ready("k3"));

    ManualLoad failing;
    detach(review.refresh("k4", failing.load()), "test");
    // The thrown message becomes the review's error and checking stops, but a failed key never
    // counts as ready.
    failing.fail("The member was revoked.");
    ASSERT_TRUE(spinUntil([&] { return !review.checking(); }));
    EXPECT_EQ(review.error(), "The member was revoked.");
    EXPECT_FALSE(review.ready("k4"));
}

// ----- The sheet ----------------------------------------------------------------------------------------

QJsonObject member(const QString &id, const QString &project, const QString &name, bool execute = true,
                   bool revoked = false) {
    QJsonObject json = teamMemberJson(id, project, name);
    // Replaces the capabilities of the base record. Without "work.execute" a member can read the
    // project but is not offered for starting tasks.
    json.insert("capabilities",
                execute ? QJsonArray{"project.read", "work.execute"} : QJsonArray{"project.read"});
    json.insert("revoked", revoked);
    return json;
}

// Gives every item a fresh id unrelated to the queue's entries, all in collection c1. The
// allowance is never written, and remainingToday only when given, so these replies also rely on
// optional fields being allowed to be missing.
QByteArray previewJson(const QStringList &titles, std::optional<qint64> remaining = std::nullopt) {
    QJsonArray selections;
    for (const QString &title : titles) {
        QJsonObject item{{"id", newID()},         {"title", title},       {"markAsTask", true},
                         {"moveToRoadmap", true}, {"collectionId", "c1"}, {"collectionName", "Backlog"}};
        if (remaining)
            item.insert("remainingToday", *remaining);
        selections.append(item);
    }
    return QJsonDocument(QJsonObject{{"selections", selections}}).toJson(QJsonDocument::Compact);
}

// Drives the sheet against a fake core with two queued tasks in project p1. A test scripts the
// replies by method name, opens the sheet, and then compares its state with the calls the core
// recorded.
class TaskBatchSheetTest : public ::testing::Test {
protected:
    // Declared before the sheet so that it is destroyed after it; the sheet is built on the
    // harness's model.
    RunDetailHarness harness;
    // A copy kept apart from the model's queue, so that a test can refill the model after a launch
    // has emptied it.
    QList<Entry> queue;
    std::unique_ptr<TaskBatchSheet> sheet;

    void SetUp() override {
        for (const char *title : {"Fix login", "Write docs"}) {
            Entry entry;
            entry.id = newID();
            entry.title = title;
            entry.revision = 2;
            queue.append(entry);
        }
        harness.model().setSessionQueueProjectID(QString("p1"));
        harness.model().setSessionQueue(queue);
        // Each excluded member breaks exactly one rule: m0 cannot execute work, m2 belongs to
        // another project and m3 is revoked. That leaves m1 and m4, in this order, so m1 is the
        // one chosen at opening.
        harness.core().reply("team.list",
                             FakeReply::ok(QJsonDocument(teamMembersJson({
                                                             member("m0", "p1", "Reader", false),
                                                             member("m1", "p1", "Builder"),
                                                             member("m2", "p2", "Elsewhere"),
                                                             member("m3", "p1", "Gone", true, true),
                                                             member("m4", "p1", "Helper"),
                                                         }))
                                               .toJson(QJsonDocument::Compact)));
        // Two tasks share one collection with a single start remaining, so the usual preview
        // carries a capacity notice.
        harness.core().reply("taskBatch.preview", FakeReply::ok(previewJson({"Fix login", "Write docs"}, 1)));
    }
    // Returns once the first preview has been accepted for the key the sheet holds at that moment.
    // Tests can then press Start at once or use the recorded preview calls as a baseline.
    void open() {
        sheet = std::make_unique<TaskBatchSheet>(harness.model(), harness.model().team());
        sheet->show();
        ASSERT_TRUE(spinUntil([&] { return sheet->review().ready(sheet->reviewKey()); }));
    }
};

TEST_F(TaskBatchSheetTest, OffersEligibleMembersAndPreviewsForTheFirst) {
    open();
    QStringList names;
    for (int i = 0; i < sheet->memberPicker()->count(); ++i)
        names.append(sheet->memberPicker()->itemText(i));
    EXPECT_EQ(names, QStringList({"Choose a member", "Builder", "Helper"}));
    EXPECT_EQ(sheet->memberID(), "m1");
    // A shortage does not block the launch: one start remains for two tasks, yet the button is
    // enabled and still counts both, because the extra one stays queued.
    EXPECT_TRUE(sheet->startButton()->isEnabled());
    EXPECT_EQ(sheet->startButton()->text(), "Start 2 tasks");
    const QJsonObject sent = harness.core().paramsOf("taskBatch.preview").last();
    EXPECT_EQ(sent.value("requestId").toString(), sheet->requestID());
    EXPECT_EQ(sheet->requestID(), sheet->requestID().toUpper());
    EXPECT_TRUE(
        sheet->previewTexts().contains("Backlog: 2 selected, 1 start remaining today. Extra tasks stay "
                                       "queued until capacity is available."));

    // Instructions change nothing about the review; a removed task needs a new one.
    const int previews = harness.core().count("taskBatch.preview");
    sheet->instructionsEditor()->setPlainText("Keep it small");
    EXPECT_TRUE(sheet->startButton()->isEnabled());
    // Set before the removal so that the new preview stays unanswered and the state in between can
    // be observed. A held call is still counted, which is what the wait below relies on.
    harness.core().hold("taskBatch.preview");
    sheet->removeEntry(queue[1].id);
    EXPECT_FALSE(sheet->startButton()->isEnabled()) << "until the preview for the new key arrives";
    EXPECT_EQ(sheet->startButton()->text(), "Start 1 task");
    ASSERT_TRUE(spinUntil([&] { return harness.core().count("taskBatch.preview") == previews + 1; }));
    EXPECT_TRUE(sheet->checkingLabel()->isVisibleTo(sheet.get()));
}

TEST_F(TaskBatchSheetTest, ChoosingNoMemberWhileAPreviewRunsEndsTheCheck) {
    open();
    harness.core().hold("taskBatch.preview");
    // Another member means another key, so the review from open() no longer applies and a new
    // preview goes out, which the core holds.
    sheet->setMemberID("m4");
    ASSERT_TRUE(spinUntil([&] { return harness.core().heldCount() == 1; }));
    EXPECT_TRUE(sheet->review().checking());
    // An empty id selects nobody, so no new preview will follow to end the check. The sheet has to
    // end it at once, which is why nothing is spun before the next expectation.
    sheet->setMemberID("");
    EXPECT_FALSE(sheet->review().checking());
    EXPECT_FALSE(sheet->checkingLabel()->isVisibleTo(sheet.get())) << "no spinner that never stops";
    harness.core().hold("taskBatch.preview", false);
    // The abandoned preview now answers late. It must neither restart the check nor make Start
    // available for a sheet without a member.
    ASSERT_TRUE(releaseAndSettle(harness.core())) << "the held preview never answered";
    EXPECT_FALSE(sheet->review().checking());
    EXPECT_FALSE(sheet->startButton()->isEnabled());
}

// Only a reply that names the conversation and its member confirms a launch. A successful call
// with an unusable reply is treated as possibly launched, like a failed one, but it has no message
// to show. In both cases the sheet stays open and offers the lookup.
TEST_F(TaskBatchSheetTest, LaunchOutcomes) {
    struct Case {
        const char *name;
        std::optional<QByteArray> reply; // none: the call fails
        bool opened;
        std::optional<QString> error;
    };
    const Case cases[] = {
        {"names the conversation", R"({"conversationId":"c9","memberId":"m1"})", true, std::nullopt},
        {"an empty object", "{}", false, std::nullopt},
        {"not an object", "[1]", false, std::nullopt},
        {"fails", std::nullopt, false, "The local core is unavailable."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The confirmed case empties the queue, so each round fills it again before a new sheet is
        // opened.
        harness.model().setSessionQueue(queue);
        open();
        harness.core().reply("team.startTasks", c.reply
                                                    ? FakeReply::ok(*c.reply)
                                                    : FakeReply::failure("The local core is unavailable."));
        sheet->startButton()->click();
        ASSERT_TRUE(spinUntil([&] { return !sheet->working(); }));
        // The request id is read after the call has ended, so this also shows that a launch leaves
        // it unchanged, whatever its outcome.
        EXPECT_EQ(harness.core().paramsOf("team.startTasks").last(),
                  TaskBatchSheet::params(sheet->requestID(), QString("p1"), "m1", queue, ""));
        if (c.opened) {
            EXPECT_FALSE(sheet->isVisible());
            EXPECT_TRUE(harness.model().sessionQueue().isEmpty());
            // Emptying the queue does not clear its project.
            EXPECT_EQ(harness.model().sessionQueueProjectID(), "p1");
        } else {
            EXPECT_TRUE(sheet->launchPending());
            EXPECT_TRUE(sheet->checkLaunchButton()->isVisibleTo(sheet.get()));
            EXPECT_FALSE(sheet->startButton()->isVisibleTo(sheet.get()));
            EXPECT_FALSE(sheet->closeButton()->isEnabled());
            EXPECT_EQ(sheet->shownError(), c.error);
            sheet->reject();
            EXPECT_TRUE(sheet->isVisible()) << "no dismissal while the launch is unconfirmed";
            EXPECT_EQ(harness.model().sessionQueue().size(), 2);
        }
        sheet.reset();
    }
}

// Starting cannot be undone: Return starts the tasks only from the start button itself.
TEST_F(TaskBatchSheetTest, ReturnRunsOnlyTheFocusedControl) {
    struct Case {
        const char *control;
        std::function<QWidget *(TaskBatchSheet &)> widget;
        QString ran; // a core method, "dismissed", or empty for nothing
    };
    const Case cases[] = {
        {"member picker", [](TaskBatchSheet &s) { return s.memberPicker(); }, ""},
        {"instructions", [](TaskBatchSheet &s) { return s.instructionsEditor(); }, ""},
        {"close", [](TaskBatchSheet &s) { return s.closeButton(); }, "dismissed"},
        {"reload", [](TaskBatchSheet &s) { return s.reloadButton(); }, "system.snapshot"},
        {"start", [](TaskBatchSheet &s) { return s.startButton(); }, "team.startTasks"},
    };
    harness.core().reply("team.startTasks", FakeReply::ok(R"({"conversationId":"c9","memberId":"m1"})"));
    for (const Case &c : cases) {
        harness.model().setSessionQueue(queue);
        open();
        // The core's counts add up over all the cases, and opening the sheet may add to them, so
        // they are taken just before the key press.
        const int starts = harness.core().count("team.startTasks");
        const int snapshots = harness.core().count("system.snapshot");
        pressReturnOn(*c.widget(*sheet));
        // The order of the checks matters: a confirmed launch hides the sheet too, so a hidden
        // sheet counts as dismissed only when no call was made.
        QStringList ran;
        if (harness.core().count("team.startTasks") > starts)
            ran.append("team.startTasks");
        else if (harness.core().count("system.snapshot") > snapshots)
            ran.append("system.snapshot");
        else if (!sheet->isVisible())
            ran.append("dismissed");
        EXPECT_EQ(ran.join(','), c.ran) << c.control;
        // Lets a request started by the key press finish before the sheet is destroyed.
        ASSERT_TRUE(spinUntil([&] { return !sheet->working(); })) << c.control;
        sheet.reset();
    }
}

// Start waits for its request with the keyboard on it, the sheet refusing input meanwhile; a launch that may
// have been saved locks the selection, and "Check launch" takes Start's place and the keyboard.
TEST_F(TaskBatchSheetTest, StartKeepsTheKeyboardThroughItsRequestAndCheckLaunchTakesIt) {
    open();
    // hasFocus() is true only in the active window, so the focus checks below would fail without
    // this step.
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get())) << "the sheet did not become active";
    QPushButton *start = sheet->startButton();
    start->setFocus(Qt::TabFocusReason);
    // The failure is prepared now but held back, which leaves time to inspect the sheet while its
    // request is under way.
    harness.core().reply("team.startTasks", FakeReply::failure("Timed out."));
    harness.core().hold("team.startTasks");
    QTest::keyClick(start, Qt::Key_Space);
    ASSERT_TRUE(spinUntil([&] { return harness.core().heldCount() == 1; })) << "Start sent nothing";
    // Qt moves the focus away from a widget that gets disabled. Start therefore has to stay
    // enabled while it waits, and the second press is stopped by the busy state instead.
    EXPECT_TRUE(start->isVisible() && start->isEnabled() && start->hasFocus())
        << "the keyboard left Start while it waits";
    EXPECT_TRUE(ui::isBusy(start));
    EXPECT_TRUE(sheet->instructionsEditor()->isEnabled() && ui::isBusy(sheet->instructionsEditor()))
        << "the instructions wait with the sheet rather than being locked";
    QTest::keyClick(start, Qt::Key_Space);
    EXPECT_EQ(harness.core().count("team.startTasks"), 1) << "a second press went through";

    harness.core().hold("team.startTasks", false);
    // Lets the one held call answer with the prepared failure, which turns the waiting sheet into
    // one with a pending launch.
    ASSERT_TRUE(harness.core().releaseNext());
    ASSERT_TRUE(spinUntil([&] { return sheet->launchPending() && !sheet->working(); }));
    EXPECT_FALSE(start->isVisibleTo(sheet.get()));
    EXPECT_TRUE(sheet->checkLaunchButton()->hasFocus())
        << "Check launch did not take the keyboard from Start";
    EXPECT_FALSE(ui::isBusy(sheet->checkLaunchButton()));
    // Being busy and being locked are different states: during the request the editor was enabled
    // but busy, and now it is really disabled, because the request may already have been saved
    // with these instructions.
    EXPECT_FALSE(sheet->instructionsEditor()->isEnabled()) << "a pending launch locks the selection";
}

TEST_F(TaskBatchSheetTest, LookupOutcomesKeepTheRequestID) {
    open();
    harness.core().reply("team.startTasks", FakeReply::failure("Timed out."));
    sheet->startButton()->click();
    ASSERT_TRUE(spinUntil([&] { return sheet->launchPending() && !sheet->working(); }));
    // Remembered so that the lookup and the second launch can be compared with the first attempt.
    const QString request = sheet->requestID();

    harness.core().reply("team.batch.lookup", FakeReply::failure("The local core is unavailable."));
    sheet->checkLaunchButton()->click();
    ASSERT_TRUE(spinUntil([&] { return !sheet->working(); }));
    // A lookup that fails proves nothing about the launch, so it stays pending and can be checked
    // again.
    EXPECT_TRUE(sheet->launchPending());
    EXPECT_EQ(sheet->shownError(), "The local core is unavailable.");

    // Counted before the click, because the new preview may already have been sent by the time the
    // lookup has ended.
    const int previews = harness.core().count("taskBatch.preview");
    harness.core().reply("team.batch.lookup", FakeReply::ok(R"({"conversationId":"c9"})"));
    sheet->checkLaunchButton()->click();
    ASSERT_TRUE(spinUntil([&] { return !sheet->working(); }));
    EXPECT_FALSE(sheet->launchPending()) << "a conversation without its member counts as no launch";
    EXPECT_EQ(sheet->shownError(), "No saved launch was found. Checking the tasks again.");
    // The counter is part of the review key. Raising it makes the old review unusable although
    // project, member and entries are the same, so a fresh preview is needed before Start works
    // again.
    EXPECT_EQ(sheet->reviewEpoch(), 1);
    ASSERT_TRUE(spinUntil([&] { return harness.core().count("taskBatch.preview") > previews; }));
    EXPECT_EQ(harness.core().paramsOf("team.batch.lookup").last(), QJsonObject({{"requestId", request}}));

    ASSERT_TRUE(spinUntil([&] { return sheet->review().ready(sheet->reviewKey()); }));
    // An empty object makes the launch pending again without an error, which sets up a lookup that
    // does find something.
    harness.core().reply("team.startTasks", FakeReply::ok("{}"));
    sheet->startButton()->click();
    ASSERT_TRUE(spinUntil([&] { return sheet->launchPending() && !sheet->working(); }));
    // The lookup names m4 although the sheet launched for m1. It is accepted all the same: a
    // conversation together with some member is enough to confirm the launch.
    harness.core().reply("team.batch.lookup", FakeReply::ok(R"({"conversationId":"c9","memberId":"m4"})"));
    sheet->checkLaunchButton()->click();
    ASSERT_TRUE(spinUntil([&] { return !sheet->isVisible(); }));
    // The second launch reuses the first request id even though a lookup and a new review came
    // between, so one id covers both attempts and their lookups.
    EXPECT_EQ(harness.core().paramsOf("team.startTasks").last().value("requestId").toString(), request);
    EXPECT_TRUE(harness.model().sessionQueue().isEmpty());
}

TEST_F(TaskBatchSheetTest, ReloadKeepsTheQueueWhenATaskIsGone) {
    open();
    SnapshotJson snapshot;
    snapshot.projectId = "p1";
    snapshot.projects = {projectJson("p1", "Website")};
    // The first task has changed in a harmless way, with a new title and revision 3. It shows
    // below whether a reload that is refused still takes over part of the snapshot.
    QJsonObject first = entryJson(queue[0].id, "c1", "Fix login, renamed", 0);
    first.insert("revision", 3);
    QJsonObject second = entryJson(queue[1].id, "c1", "Write docs", 1);
    // The task is still listed in the snapshot; its deletion time alone makes it count as gone.
    second.insert("deletedAt", "2025-03-03T10:00:00Z");
    snapshot.entries = {first, second};
    harness.core().reply("system.snapshot", FakeReply::ok(snapshot.bytes()));
    sheet->reloadButton()->click();
    ASSERT_TRUE(spinUntil([&] { return !sheet->working(); }));
    EXPECT_EQ(
        sheet->shownError(),
        "A selected task is no longer in this project. Remove it from the selection before reviewing again.");
    // The reload is all or nothing: one missing task keeps even the valid new title of the other
    // out of the queue. The review counter goes up regardless, so the earlier preview no longer
    // allows a start.
    EXPECT_EQ(harness.model().sessionQueue().first().title, "Fix login");
    EXPECT_EQ(sheet->reviewEpoch(), 1);

    // The second task is back without a deletion time, so every queued task is found and the queue
    // takes its entries from the snapshot.
    snapshot.entries = {first, entryJson(queue[1].id, "c1", "Write docs", 1)};
    harness.core().reply("system.snapshot", FakeReply::ok(snapshot.bytes()));
    sheet->reloadButton()->click();
    ASSERT_TRUE(spinUntil([&] { return !sheet->working(); }));
    EXPECT_EQ(sheet->error(), std::nullopt);
    EXPECT_EQ(harness.model().sessionQueue().first().title, "Fix login, renamed");
    // The new revision matters for the next launch, which sends it as expectedRevision in place of
    // the old 2.
    EXPECT_EQ(harness.model().sessionQueue().first().revision, 3);
}

TEST_F(TaskBatchSheetTest, QuittingClosesASheetWhoseLaunchIsPending) {
    open();
    harness.core().reply("team.startTasks", FakeReply::failure("The local core is unavailable."));
    sheet->startButton()->click();
    ASSERT_TRUE(spinUntil([&] { return sheet->launchPending() && !sheet->working(); }));
    // The window manager's close button is refused...
    QCloseEvent fromWindowManager;
    // An event built by hand is not spontaneous, whereas one from the window system is. This flag
    // is what separates the user closing the window from close() called by the application.
    QSpontaneKeyEvent::setSpontaneous(&fromWindowManager);
    // sendEvent() would clear the spontaneous flag again, so the event is handed to notify()
    // directly.
    qApp->notify(sheet.get(), &fromWindowManager); // delivered as the window system delivers it
    EXPECT_FALSE(fromWindowManager.isAccepted());
    EXPECT_TRUE(sheet->isVisible());
    // ... but the application closing its windows on quit is not.
    EXPECT_TRUE(sheet->close());
    EXPECT_FALSE(sheet->isVisible());
}

// ----- The tray -----------------------------------------------------------------------------------------

TEST(TaskQueueTrayTest, CountsTheQueueAndNamesItsProject) {
    RunDetailHarness harness;
    QWidget column;
    // Owned by its parent, so the reference stays valid as long as the column does. The column is
    // declared after the harness and therefore goes, with the tray, before the model.
    auto &tray = *new TaskQueueTray(harness.model(), &column);
    // A child is visible only if its parent is shown. With the column shown, the tray's visibility
    // depends on the queue alone.
    column.show();
    EXPECT_FALSE(tray.isVisible());
    Entry entry;
    entry.id = "e1";
    harness.model().setSessionQueueProjectID(QString("p1"));
    harness.model().setSessionQueue({entry});
    EXPECT_TRUE(tray.isVisible());
    EXPECT_EQ(tray.countText(), "1 task selected");
    EXPECT_EQ(tray.projectText(), "Website");
    // An id that matches no known project falls back to the plain word "Project", and the tray
    // keeps showing its queue.
    harness.model().setSessionQueueProjectID(QString("gone"));
    EXPECT_EQ(tray.projectText(), "Project");
    // The button only has to set a flag in the model; no sheet exists in this test.
    tray.chooseButton()->click();
    EXPECT_TRUE(harness.model().showingTaskBatch());
    harness.model().setShowingTaskBatch(false);
    tray.clearButton()->click();
    EXPECT_FALSE(tray.isVisible());
    EXPECT_EQ(harness.model().sessionQueueProjectID(), "gone") << "the project stays until the next add";
}

} // namespace
} // namespace kelm
