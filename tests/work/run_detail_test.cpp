// The run detail: which steps it trusts, how it loads details and history across revisions, and what it
// keeps when the core refuses.
#include "run_detail_fixture.h"
#include "ui/sheets/busy_area.h"
#include "ui/text/inline_error.h"
#include "work/disclosure_section.h"
#include "work/run_detail.h"
#include "work/step_approval_review.h"
#include "work/task_closure_sheet.h"
#include "work/task_outputs.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QJsonArray>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <QApplication>
#include <gtest/gtest.h>

namespace kelm {
namespace {

using namespace test;

// ----- Rules --------------------------------------------------------------------------------------------

WorkSnapshot workOf(const QJsonObject &json) {
    // Going through bytes puts the fixture's JSON through the decoder, so these rules are tested
    // on records as decoding leaves them.
    return decodeRecord<WorkSnapshot>(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

TEST(RunDetailRules, DetailsReadyAndTheStepsUsed) {
    // The snapshot's step says the approval was decided; steps loaded at an older revision still show it
    // pending. Trusting them would offer live buttons for a decision already made.
    QJsonObject decided = stepJson("s1", "r1", 0, "completed");
    decided.insert("approval", approvalJson("a1", "r1", "approved"));
    QJsonObject pending = stepJson("s1", "r1", 0, "active", "Full instructions");
    pending.insert("approval", approvalJson("a1", "r1", "pending"));
    // The loaded step shares the id "s1" with the snapshot's step but differs in approval and
    // instructions, so either value tells which of the two lists was used.
    const QList<RunStep> loaded = {decodeRecord<RunStep>(QJsonDocument(pending).toJson())};

    // The two revisions vary apart from the summary flag, because being ready and using the loaded
    // steps are separate answers: a snapshot without a summary is ready even when the loaded steps
    // are too old to use.
    struct Case {
        const char *name;
        bool summary;
        std::optional<qint64> detailRevision; // the revision the loaded steps belong to
        qint64 runRevision;                   // the run's revision now
        bool loadedSteps;
        bool ready;
        bool usesLoaded;
    };
    // The rows follow two rules. Loaded steps are used when their revision equals the run's;
    // details are ready when that holds or the work is no summary. Loaded at 1 with the run at 2
    // gives not ready for a summary, but ready on the snapshot's own steps otherwise.
    const Case cases[] = {
        {"no summary, nothing loaded", false, std::nullopt, 2, false, true, false},
        {"summary, nothing loaded", true, std::nullopt, 2, false, false, false},
        {"summary, loaded at this revision", true, 2, 2, true, true, true},
        {"summary, loaded at an older revision", true, 1, 2, true, false, false},
        {"no summary, loaded at an older revision", false, 1, 2, true, true, false},
        {"no summary, loaded at this revision", false, 2, 2, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const WorkSnapshot work = workOf(summaryWork({runJson("r1", c.runRevision)}, {decided}, c.summary));
        // The steps and their revision are passed separately, so a row can pair the same loaded
        // steps with revision 1 or 2 and change nothing else.
        const RunDetailData data = RunDetailData::make(
            work, "r1", c.loadedSteps ? std::optional(loaded) : std::nullopt, c.detailRevision, workNow());
        EXPECT_EQ(data.detailsReady, c.ready);
        EXPECT_EQ(data.usesDetailedSteps, c.usesLoaded);
        // Checked with ASSERT because first() below needs a step; on an empty list it would be
        // undefined.
        ASSERT_EQ(data.steps.size(), 1);
        EXPECT_EQ(data.pendingApprovalStep.has_value(), c.usesLoaded)
            << "a pending approval only from steps of the run's own revision";
        // The snapshot's step was built without instructions, so an empty text here proves the
        // fallback to the snapshot.
        EXPECT_EQ(data.steps.first().instructions, c.usesLoaded ? "Full instructions" : "");
    }
}

TEST(RunDetailRules, HeadingsAndHints) {
    struct Case {
        QString status;
        std::optional<QString> waitingFor;
        QString checkpoint;
        QString nextAction;
        bool pendingApproval;
        QString checkpointHeading;
        std::optional<QString> nextHeading;
        QString hint;
    };
    // Closed runs come first: the cancelled row has a pending approval and still gets the history
    // hint. In the waiting rows without waitingFor the question heading sits on the checkpoint
    // when there is no next action, and on the next action when the checkpoint says "Working".
    // Waiting for "external" asks the owner nothing. A next action that repeats the checkpoint, as
    // with "Built it", gets no heading of its own.
    const Case cases[] = {
        {"completed", std::nullopt, "Done", "", false, "Last agent summary", std::nullopt,
         "Saved in this task\u2019s history."},
        {"cancelled", std::nullopt, "Stopped", "Later", true, "Last agent summary", "Next action",
         "Saved in this task\u2019s history."},
        {"waiting", std::nullopt, "Which colour?", "", false, "Question for you", std::nullopt,
         "Sending feedback makes this task available to resume."},
        {"waiting", std::nullopt, "Working", "Which colour?", false, "Current summary", "Question for you",
         "Sending feedback makes this task available to resume."},
        {"waiting", "external", "Waiting on CI", "", false, "Current summary", std::nullopt,
         "Saved with the task for the next session."},
        {"active", std::nullopt, "Built it", "Built it", true, "Current summary", std::nullopt,
         "Feedback is saved separately. Use Approve or Request changes above to decide."},
        {"active", std::nullopt, "Built it", "Test it", false, "Current summary", "Next action",
         "Saved with the task for the next session."},
    };
    for (const Case &c : cases) {
        // Status alone would not tell the rows apart, since three are waiting and two are active;
        // the checkpoint is added for that.
        SCOPED_TRACE((c.status + " " + c.checkpoint).toStdString());
        TaskRun run = workRun("r", c.status);
        run.waitingFor = c.waitingFor;
        run.checkpoint = c.checkpoint;
        run.nextAction = c.nextAction;
        EXPECT_EQ(checkpointHeading(run), c.checkpointHeading);
        EXPECT_EQ(nextActionHeading(run), c.nextHeading);
        // The pending approval is passed in rather than read from the run, so a row can combine it
        // with a closed status.
        EXPECT_EQ(feedbackHint(run, c.pendingApproval), c.hint);
    }
}

// One group is finished and the other still has an active step when the run is cancelled. The
// cancelled run must recolour the second alone, or finished work would look abandoned.
TEST(RunDetailRules, CancelledRunsShowUnfinishedGroupsCancelled) {
    QJsonObject a = stepJson("s1", "r1", 0, "completed");
    a.insert("groupId", "g1");
    QJsonObject b = stepJson("s2", "r1", 1, "active");
    b.insert("groupId", "g2");
    QJsonObject work = summaryWork({runJson("r1", 1, "cancelled")}, {a, b}, false);
    work.insert("groups",
                QJsonArray{QJsonObject{{"id", "g1"}, {"runId", "r1"}, {"title", "Done"}, {"position", 0}},
                           QJsonObject{{"id", "g2"}, {"runId", "r1"}, {"title", "Open"}, {"position", 1}}});
    // Nothing is loaded, and the work is no summary, so the groups are built from the snapshot's
    // steps.
    const RunDetailData data = RunDetailData::make(workOf(work), "r1", std::nullopt, std::nullopt, workNow());
    ASSERT_EQ(data.summaries.size(), 2);
    // The group's own steps decide first: s1 is completed, so g1 stays completed. The step in g2
    // is still "active", and the run's status turns that into cancelled.
    EXPECT_EQ(data.groupStatus(data.summaries[0]), "completed");
    EXPECT_EQ(data.groupStatus(data.summaries[1]), "cancelled");
    EXPECT_EQ(runStatusSymbol("cancelled"), "nosign");
    EXPECT_FALSE(data.pendingApprovalStep);
}

// ----- The sheet ----------------------------------------------------------------------------------------

class RunDetailTest : public ::testing::Test {
protected:
    // Declared before the sheet so that it is destroyed after it: members go in reverse order, and
    // the sheet is given a reference to the harness's model.
    RunDetailHarness harness;
    std::unique_ptr<RunDetail> detail;

    // The default work is a summary at revision 3. A sheet on it is not ready until
    // system.workDetail answers with that same revision, which is why most tests script a reply
    // for revision 3.
    void SetUp() override {
        harness.setWork(summaryWork({runJson("r1", 3)}, {stepJson("s1", "r1", 0, "active")}));
    }
    // A test scripts its replies and holds before calling this, because opening the sheet starts
    // its requests.
    void open() {
        detail = std::make_unique<RunDetail>(harness.model(), "r1", std::nullopt);
        detail->show();
    }
    // Tests compare this with a count taken earlier rather than with zero, since starting the
    // model may already have asked for snapshots.
    int snapshotCalls() { return harness.core().count("system.snapshot"); }
};

TEST_F(RunDetailTest, LoadsTheFullStepsOfTheRevisionAndShowsThem) {
    harness.core().reply(
        "system.workDetail",
        FakeReply::ok(detailJson(runJson("r1", 3), {stepJson("s1", "r1", 0, "active", "Do it")})));
    // Held: an unheld scripted reply answers at once, and a decoding that finishes before it is awaited
    // resumes without suspending, so the details could be ready before open() returns.
    harness.core().hold("system.workDetail");
    open();
    // One held call means the request has gone out and its answer has not come, so the loading
    // state below can be checked without a race.
    ASSERT_TRUE(spinUntil([&] { return harness.core().heldCount() == 1; }));
    EXPECT_FALSE(detail->detailsReady());
    EXPECT_TRUE(detail->paneTexts().contains("Loading task details\u2026"));
    ASSERT_TRUE(harness.core().releaseNext());
    ASSERT_TRUE(spinUntil([&] { return detail->detailsReady(); }));
    EXPECT_EQ(detail->detailRevision(), 3);
    EXPECT_EQ(detail->data().steps.first().instructions, "Do it");
    // No row was clicked: the sheet picks the step itself.
    EXPECT_EQ(detail->selectedStep(), "s1");
    EXPECT_FALSE(detail->paneTexts().contains("Loading task details\u2026"));
    // The request names the run but no revision, so the sheet has to check the revision of the
    // reply when it arrives.
    EXPECT_EQ(harness.core().paramsOf("system.workDetail").first(), QJsonObject({{"runId", "r1"}}));
}

// The steps of a group are set in under its title for the eye; a screen reader reads each row by its title,
// without the spaces that set it in.
TEST_F(RunDetailTest, StepRowsAreReadByTheirTitlesAlone) {
    QJsonObject first = stepJson("s1", "r1", 0, "completed");
    first.insert("groupId", "g1");
    QJsonObject second = stepJson("s2", "r1", 1, "active");
    second.insert("groupId", "g1");
    // Passing false makes the snapshot's steps usable at once, so the list fills without a details
    // reply.
    QJsonObject work = summaryWork({runJson("r1", 3)}, {first, second}, false);
    work.insert("groups",
                QJsonArray{QJsonObject{{"id", "g1"}, {"runId", "r1"}, {"title", "Build"}, {"position", 0}}});
    harness.setWork(work);
    open();
    auto *list = detail->findChild<QListWidget *>("runSteps");
    ASSERT_TRUE(list);
    // Three rows are the title of the group and its two steps. Waiting for the count keeps the
    // loop below from reading a half-filled list.
    ASSERT_TRUE(spinUntil([&] { return list->count() == 3; }))
        << "the group and its two steps were not listed";
    // The rows are read through the accessibility interface, as a screen reader would get them,
    // since the item's text also holds the spaces.
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(list);
    ASSERT_TRUE(face && face->tableInterface());
    QStringList read;
    for (int row = 0; row < list->count(); ++row) {
        QAccessibleInterface *cell = face->tableInterface()->cellAt(row, 0);
        // A row without a cell adds a placeholder, so the comparison below fails with a readable
        // list instead of a crash.
        read.append(cell ? cell->text(QAccessible::Name) : QStringLiteral("(no cell)"));
    }
    EXPECT_EQ(read, (QStringList{"Build", "Step s1", "Step s2"}));
    // The end is compared because the shown text may begin with the spaces that set the step in.
    EXPECT_TRUE(list->item(1)->text().endsWith("Step s1")) << "the step is no longer shown";
}

// Every text people and agents write into a run (its title, a closing note, checkpoint, question, a step's
// title, outcome, outputs and their labels, history) wraps inside the pane however it is written: 300
// characters without a space leave no label wider than the pane and give the pane no sideways scrolling.
TEST_F(RunDetailTest, TextWithoutSpacesWrapsInsideThePane) {
    const QString unbroken(300, QLatin1Char('W'));
    // Gives "word ", 120 letters and a space, twice: 252 characters. Breaking at the spaces alone
    // would still leave stretches of 120 letters, so this catches wrapping that works only between
    // words.
    const QString spaced = (QStringLiteral("word ") + unbroken.left(120) + QStringLiteral(" ")).repeated(2);
    for (const QString &text : {unbroken, spaced}) {
        SCOPED_TRACE(text.left(10).toStdString());
        QJsonObject run = runJson("r1", 3, "completed");
        run.insert("title", text);
        run.insert("checkpoint", text);
        // The question mark keeps the next action different from the checkpoint; equal texts would
        // drop its heading, as the "Built it" row of the headings test shows, and leave one label
        // untested.
        run.insert("nextAction", text + QStringLiteral("?"));
        run.insert("closedAt", "2025-03-03T11:00:00Z");
        run.insert("closedBy", text);
        run.insert("closureNote", text);
        // The same text serves as the instructions, the output's value and the field's label, so a
        // label and its value are both too long at once.
        QJsonObject step = stepJson("s1", "r1", 0, "completed", text, QJsonObject{{"f1", text}},
                                    QJsonArray{fieldJson("f1", text)});
        step.insert("title", text);
        step.insert("outcome", text);
        harness.setWork(summaryWork({run}, {step}));
        // The reply carries the same run at revision 3 as the published work, so its steps are
        // accepted and the sheet becomes ready.
        harness.core().reply("system.workDetail", FakeReply::ok(detailJson(run, {step})));
        harness.core().reply("task.history", FakeReply::ok(historyJson({text})));
        open();
        detail->resize(1000, 650);
        ASSERT_TRUE(spinUntil([&] { return detail->detailsReady(); }));
        // Lets pending layout work run first; sizes read before that could belong to an earlier
        // layout.
        QApplication::processEvents();
        auto *scroll = detail->findChild<QScrollArea *>();
        ASSERT_TRUE(scroll);
        // A maximum of 0 means that the content is no wider than the viewport, so there is nothing
        // to scroll sideways.
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0)
            << "Task details: the pane scrolls " << scroll->horizontalScrollBar()->maximum()
            << " px sideways";
        for (QLabel *label : detail->findChildren<QLabel *>()) {
            // Hidden labels are skipped because their geometry need not be up to date. The first
            // 40 characters are enough to pick out the labels that carry the test's text, with or
            // without more text around it.
            if (!label->isVisibleTo(detail.get()) || !label->text().contains(text.left(40)))
                continue;
            QWidget *box = label->parentWidget();
            // Labels sit in different parents, so their right edges are mapped into the sheet's
            // coordinates before they are compared.
            const int right = label->mapTo(detail.get(), QPoint(label->width(), 0)).x();
            const int edge =
                scroll->viewport()->mapTo(detail.get(), QPoint(scroll->viewport()->width(), 0)).x();
            EXPECT_LE(right, std::max(edge, detail->width()))
                << "Task details: a label in " << box->metaObject()->className() << " runs " << right - edge
                << " px past the right edge";
            // Text can fit in width and still lose lines: a label lower than the height its text
            // needs at this width would cut them off.
            EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                << "Task details: a label in " << box->metaObject()->className() << " is cut";
        }
        // Closes this sheet before the next round publishes other work, so the old one neither
        // reacts to it nor is searched for labels.
        detail.reset();
    }
}

// A run without steps says so in its step list rather than show an empty pane.
TEST_F(RunDetailTest, ARunWithoutStepsSaysSo) {
    // Both the snapshot and the details hold no steps, so the message cannot depend on which of
    // the two the sheet uses.
    harness.setWork(summaryWork({runJson("r1", 3)}, {}));
    harness.core().reply("system.workDetail", FakeReply::ok(detailJson(runJson("r1", 3), {})));
    open();
    ASSERT_TRUE(spinUntil([&] { return detail->detailsReady(); }));
    auto *empty = detail->findChild<QLabel *>(QStringLiteral("noSteps"));
    ASSERT_TRUE(empty) << "Task details: a run without steps shows an empty step list";
    EXPECT_TRUE(empty->isVisibleTo(detail.get()))
        << "Task details: a run without steps shows an empty step list";
    EXPECT_EQ(empty->text(), "No steps yet.");
    // The second half opens a new sheet on a run with a step, to show that the message is tied to
    // the empty list.
    detail.reset();
    harness.setWork(summaryWork({runJson("r1", 3)}, {stepJson("s1", "r1", 0, "active")}));
    harness.core().reply("system.workDetail",
                         FakeReply::ok(detailJson(runJson("r1", 3), {stepJson("s1", "r1", 0, "active")})));
    open();
    ASSERT_TRUE(spinUntil([&] { return detail->detailsReady(); }));
    // The label exists here too and is merely hidden, so its visibility is checked, not its
    // absence.
    EXPECT_FALSE(detail->findChild<QLabel *>(QStringLiteral("noSteps"))->isVisibleTo(detail.get()));
}

// The reply is at revision 4 while the sheet shows revision 3. Newer steps are not mixed with the
// older run; the sheet asks for a snapshot instead, so that run and steps can agree again.
TEST_F(RunDetailTest, AReplyAtAnotherRevisionOnlySchedulesARefresh) {
    harness.core().reply(
        "system.workDetail",
        FakeReply::ok(detailJson(runJson("r1", 4), {stepJson("s1", "r1", 0, "active", "Newer")})));
    // Counted before the sheet opens, so a refresh that follows quickly is not missed.
    const int before = snapshotCalls();
    open();
    ASSERT_TRUE(spinUntil([&] { return harness.core().count("system.workDetail") == 1; }));
    ASSERT_TRUE(spinUntil([&] { return snapshotCalls() > before; })) << "a refresh follows";
    EXPECT_FALSE(detail->detailsReady());
    // A different revision is an ordinary race between two requests, not a failure, so no message
    // is shown.
    EXPECT_EQ(detail->error(), std::nullopt);
    EXPECT_FALSE(detail->detailedSteps());
}

TEST_F(RunDetailTest, AReplyForARevisionThatMovedOnIsDropped) {
    // Asked at revision 3; by the reply the run is at 4 and a new load is under way.
    harness.core().reply(
        "system.workDetail",
        FakeReply::ok(detailJson(runJson("r1", 3), {stepJson("s1", "r1", 0, "active", "Old")})));
    harness.core().hold("system.workDetail");
    open();
    ASSERT_TRUE(spinUntil([&] { return harness.core().heldCount() == 1; }));
    // Scripted before the work is published, because publishing revision 4 makes the sheet ask
    // again and that request needs this reply.
    harness.core().reply(
        "system.workDetail",
        FakeReply::ok(detailJson(runJson("r1", 4), {stepJson("s1", "r1", 0, "active", "New")})));
    harness.setWork(summaryWork({runJson("r1", 4)}, {stepJson("s1", "r1", 0, "active")}));
    // The second held call shows that the sheet asked again for revision 4 without waiting for the
    // first answer.
    ASSERT_TRUE(spinUntil([&] { return harness.core().heldCount() == 2; }));
    // Settling matters: the checks that follow expect nothing to change, and they would pass
    // without meaning if the reply had not been handled yet.
    ASSERT_TRUE(releaseAndSettle(harness.core())) << "revision 3's details never answered";
    EXPECT_FALSE(detail->detailedSteps()) << "the steps of revision 3 are never kept";
    EXPECT_FALSE(detail->detailsReady());
    // The answer to the second request, for the revision the run now has, is the one that makes
    // the details ready.
    ASSERT_TRUE(harness.core().releaseNext());
    ASSERT_TRUE(spinUntil([&] { return detail->detailsReady(); }));
    EXPECT_EQ(detail->detailRevision(), 4);
    EXPECT_EQ(detail->data().steps.first().instructions, "New");
}

TEST_F(RunDetailTest, AReplyAfterCloseTouchesNothing) {
    harness.core().hold("system.workDetail");
    // The run is at 3 and the reply at 4, which makes an open sheet schedule a refresh. If none
    // follows, the closed sheet took no part in handling the reply.
    harness.core().reply("system.workDetail", FakeReply::ok(detailJson(runJson("r1", 4), {})));
    open();
    ASSERT_TRUE(spinUntil([&] { return harness.core().heldCount() == 1; }));
    detail.reset();
    // Taken after the sheet has gone and before the reply is released, so a difference can come
    // only from what happens after closing.
    const int before = snapshotCalls();
    ASSERT_TRUE(releaseAndSettle(harness.core())) << "the details never answered";
    // The count below sees requests already sent; this looks for a refresh that is scheduled but
    // has not been sent yet. Both are needed to show that nothing follows.
    EXPECT_FALSE(AppModelProbe::refreshScheduled(harness.model()))
        << "a refresh is scheduled for a sheet that is gone";
    EXPECT_EQ(snapshotCalls(), before) << "no refresh is scheduled for a sheet that is gone";
}

TEST_F(RunDetailTest, HistoryOfAnOlderRevisionIsDropped) {
    harness.core().reply("system.workDetail", FakeReply::ok(detailJson(runJson("r1", 3), {})));
    harness.core().reply("task.history", FakeReply::ok(historyJson({"old page"})));
    // History alone is held. The details answer as usual, so the two kinds of loading can be told
    // apart.
    harness.core().hold("task.history");
    open();
    ASSERT_TRUE(spinUntil([&] { return harness.core().count("task.history") == 1; }));
    EXPECT_TRUE(detail->loadingHistory());

    // The run moves on: a new generation asks for the first page again.
    harness.core().reply("system.workDetail", FakeReply::ok(detailJson(runJson("r1", 4), {})));
    // The 7 is the cursor of this page: it says that older events exist and is sent back as
    // beforeId further down.
    harness.core().reply("task.history", FakeReply::ok(historyJson({"new page"}, 7)));
    harness.setWork(summaryWork({runJson("r1", 4)}, {stepJson("s1", "r1", 0, "active")}));
    ASSERT_TRUE(spinUntil([&] { return harness.core().count("task.history") == 2; }));
    // Opening the sheet was generation 1 and the move to revision 4 made it 2. A reply that
    // belongs to generation 1 is no longer wanted.
    EXPECT_EQ(detail->generation(), 2);

    ASSERT_TRUE(releaseAndSettle(harness.core())) << "the older request never answered"; // answers first
    // Had the late reply been kept, "old page" would show here, and the new page would join events
    // of another revision.
    EXPECT_TRUE(detail->history().isEmpty());
    EXPECT_TRUE(detail->loadingHistory()) << "a superseded reply does not end the newest request's loading";

    ASSERT_TRUE(harness.core().releaseNext());
    ASSERT_TRUE(spinUntil([&] { return !detail->loadingHistory(); }));
    ASSERT_EQ(detail->history().size(), 1);
    EXPECT_EQ(detail->history().first().text, "new page");
    EXPECT_EQ(detail->nextBeforeId(), 7);

    // An older page appends and takes the new cursor.
    harness.core().reply("task.history", FakeReply::ok(historyJson({"older page"})));
    // Lifting the hold lets the next page answer by itself, without a release.
    harness.core().hold("task.history", false);
    // True asks for the page after the ones already shown, not for the first page again.
    detail->loadHistory(true);
    ASSERT_TRUE(spinUntil([&] { return detail->history().size() == 2; }));
    // The cursor from the last page is what goes out: "new page" came with 7, so beforeId is 7.
    EXPECT_EQ(harness.core().paramsOf("task.history").last().value("beforeId").toInt(), 7);
    // This page came without a cursor, so the 7 has to be cleared; keeping it would offer the same
    // older page again.
    EXPECT_EQ(detail->nextBeforeId(), std::nullopt);
}

TEST_F(RunDetailTest, AFailedLoadShowsRetryAndTheMessageUntilTheCoreRecovers) {
    harness.core().reply("system.workDetail", FakeReply::failure("The core is busy."));
    open();
    ASSERT_TRUE(spinUntil([&] { return detail->error().has_value(); }));
    EXPECT_EQ(detail->error(), "The core is busy.");
    EXPECT_TRUE(detail->retryButton()->isVisibleTo(detail.get()));
    // The working reply has to be in place before Retry is clicked, since the click sends the
    // request anew.
    harness.core().reply("system.workDetail", FakeReply::ok(detailJson(runJson("r1", 3), {})));
    detail->retryButton()->click();
    ASSERT_TRUE(spinUntil([&] { return detail->detailsReady(); }));
    // A successful load clears the message of the failed one, so the sheet does not show an error
    // beside good details.
    EXPECT_EQ(detail->error(), std::nullopt);
}

TEST_F(RunDetailTest, FeedbackThatFailsKeepsTheTextAndSentFeedbackClearsIt) {
    harness.core().reply("system.workDetail", FakeReply::ok(detailJson(runJson("r1", 3), {})));
    open();
    // Loaded first: a details load that ends after the failed send would clear the message it shows.
    ASSERT_TRUE(spinUntil([&] { return detail->detailsReady(); }));
    EXPECT_FALSE(detail->sendButton()->isEnabled());
    detail->feedbackEditor()->setPlainText("  \n ");
    EXPECT_FALSE(detail->sendButton()->isEnabled()) << "white space alone is nothing to send";
    // The leading spaces are there on purpose: white space decides whether Send is enabled, but
    // the text is sent and kept exactly as typed.
    detail->feedbackEditor()->setPlainText("  Use blue.");
    ASSERT_TRUE(detail->sendButton()->isEnabled());

    harness.core().reply("task.feedback", FakeReply::failure("This task run no longer exists."));
    // Holding the reply keeps the sheet in its sending state long enough to check it.
    harness.core().hold("task.feedback");
    detail->sendButton()->click();
    // Checked right after the click, with no event loop between, so the sheet must mark itself
    // busy within the click.
    EXPECT_TRUE(ui::isBusy(detail->markCompletedButton())) << "no closing while feedback is sent";
    EXPECT_TRUE(detail->sendButton()->isEnabled() && ui::isBusy(detail->sendButton()))
        << "Send waits, keeping the keyboard";
    ASSERT_TRUE(spinUntil([&] { return harness.core().heldCount() == 1; }));
    // Lifts the hold for later calls; the one already held still waits for releaseNext. The second
    // send further down can then answer by itself.
    harness.core().hold("task.feedback", false);
    ASSERT_TRUE(harness.core().releaseNext());
    ASSERT_TRUE(spinUntil([&] { return !detail->saving(); }));
    EXPECT_EQ(detail->error(), "This task run no longer exists.");
    // The owner's words must survive a refusal, spaces included, so that they can be sent again
    // without retyping.
    EXPECT_EQ(detail->feedbackEditor()->toPlainText(), "  Use blue.");

    harness.core().reply("task.feedback", FakeReply::ok("{}"));
    detail->sendButton()->click();
    ASSERT_TRUE(spinUntil([&] { return !detail->saving(); }));
    // Two calls were made, the refused one and this one; last() picks the one that succeeded.
    EXPECT_EQ(harness.core().paramsOf("task.feedback").last(),
              QJsonObject({{"runId", "r1"}, {"text", "  Use blue."}}));
    EXPECT_EQ(detail->error(), std::nullopt);
    EXPECT_EQ(detail->feedbackEditor()->toPlainText(), "");
}

TEST_F(RunDetailTest, TheGoneRunTurnsTheSheetIntoANotice) {
    harness.core().reply("system.workDetail", FakeReply::ok(detailJson(runJson("r1", 3), {})));
    open();
    // The run disappears from the published work. The sheet has to react while the work is being
    // published, since the checks below follow without waiting.
    harness.setWork(summaryWork({}, {}));
    EXPECT_FALSE(detail->markCompletedButton()->isVisibleTo(detail.get()));
    EXPECT_TRUE(detail->findChild<QPushButton *>()->isVisibleTo(detail.get()));
}

TEST_F(RunDetailTest, ThePendingApprovalIsDecidedAtTheTopAndClosingOpensItsSheet) {
    // The approval is in the details but not in the snapshot's step, so the card cannot appear
    // until the loaded steps of revision 3 are in use.
    QJsonObject step = stepJson("s1", "r1", 0, "active");
    step.insert("approval", approvalJson("a1", "r1", "pending"));
    harness.core().reply("system.workDetail", FakeReply::ok(detailJson(runJson("r1", 3), {step})));
    harness.core().reply("task.decideApproval", FakeReply::ok("{}"));
    open();
    ASSERT_TRUE(spinUntil([&] { return detail->decidingCard() != nullptr; }));
    EXPECT_EQ(detail->hintLabel()->text(),
              "Feedback is saved separately. Use Approve or Request changes above to decide.");
    detail->decidingCard()->approveButton()->click();
    // The decision waits for the core, the keyboard staying on the button that made it.
    EXPECT_TRUE(ui::isBusy(detail->decidingCard()->approveButton()));
    EXPECT_TRUE(detail->decidingCard()->approveButton()->isEnabled());
    // The click returns before the call has to reach the core, so the parameters are read only
    // once the call is counted.
    ASSERT_TRUE(spinUntil([&] { return harness.core().count("task.decideApproval") == 1; }));
    // The approval is named by its own id beside the run's, and an empty comment is sent as an
    // empty string rather than left out.
    EXPECT_EQ(harness.core().paramsOf("task.decideApproval").first(),
              QJsonObject({{"runId", "r1"}, {"approvalId", "a1"}, {"decision", "approve"}, {"comment", ""}}));

    detail->cancelTaskButton()->click();
    ASSERT_TRUE(detail->closureSheet());
    // The button chosen fixes the outcome of the request, and the confirm button takes its wording
    // from it.
    EXPECT_EQ(detail->closureSheet()->request().outcome, TaskClosureOutcome::cancelled);
    // The request carries the run as the sheet showed it, at revision 3.
    EXPECT_EQ(detail->closureSheet()->request().run.revision, 3);
    EXPECT_EQ(detail->closureSheet()->confirmButton()->text(), "Cancel task");
}

// The visible label of the pane showing exactly `text`, or null.
QLabel *paneLabel(const RunDetail &detail, const QString &text) {
    for (QLabel *label : detail.findChildren<QLabel *>()) {
        // Hidden labels are passed over, so a text that is still held by a label but no longer
        // shown counts as absent.
        if (label->text() == text && label->isVisibleTo(&detail))
            return label;
    }
    return nullptr;
}

// Finds a section by the text on its toggle and skips hidden ones, returning null if none matches;
// callers have to check before they use it.
DisclosureSection *section(const RunDetail &detail, const QString &title) {
    for (DisclosureSection *found : detail.findChildren<DisclosureSection *>()) {
        if (found->toggle()->text() == title && found->isVisibleTo(&detail))
            return found;
    }
    return nullptr;
}

TEST_F(RunDetailTest, SnapshotsKeepWhatTheOwnerIsDoingAndUpdateTheShownValuesInPlace) {
    // A snapshot arrives every few seconds while an agent works: each used to rebuild the pane.
    const auto work = [](qint64 revision, const QString &checkpoint, const QString &outcome,
                         const QJsonArray &others) {
        QJsonObject run = runJson("r1", revision);
        run.insert("checkpoint", checkpoint);
        QJsonObject step = stepJson("s1", "r1", 0, "active", "Do it");
        step.insert("outcome", outcome);
        QJsonArray runs{run};
        for (const QJsonValue &other : others)
            runs.append(other);
        // Passing false makes the snapshot's own steps complete, so the sheet is ready at each
        // revision without a details reply, and a change in the pane comes from the published work
        // alone.
        return summaryWork(runs, {step}, false);
    };
    harness.setWork(work(3, "Checked the login flow.", "Half done.", {}));
    open();
    detail->activateWindow();
    // A widget has keyboard focus only in the active window, so the focus checks would fail
    // without this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(detail.get()));
    ASSERT_TRUE(detail->detailsReady());
    // A QPointer turns null when its widget is deleted, which is how the test tells a label that
    // was updated from one that was replaced by another with the same text.
    const QPointer<QLabel> checkpoint = paneLabel(*detail, "Checked the login flow.");
    const QPointer<QLabel> outcome = paneLabel(*detail, "Half done.");
    ASSERT_TRUE(checkpoint && outcome);
    DisclosureSection *instructions = section(*detail, "Instructions");
    ASSERT_TRUE(instructions);
    const QPointer<QWidget> focused = instructions->toggle();
    focused->setFocus();
    ASSERT_TRUE(focused->hasFocus());
    // Selects the first seven characters, "Checked". Setting the label's text again would drop the
    // selection, so it reveals a needless update as well as a rebuild.
    checkpoint->setSelection(0, 7);
    detail->feedbackEditor()->setPlainText("Use blue.");

    // Replaced widgets are deleted later: delete them now, so that a replaced one cannot pass for kept.
    const auto publish = [&](const QJsonObject &next) {
        harness.setWork(next);
        // Passing null delivers the waiting deletions of every object, not just those of one
        // widget.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };

    SCOPED_TRACE("the same run, another run beside it");
    // Run r1 is the same in each value, and r2 is not shown by this sheet, so the whole pane
    // should be left alone.
    publish(work(3, "Checked the login flow.", "Half done.", {runJson("r2", 1)}));
    ASSERT_TRUE(checkpoint && outcome && focused) << "nothing the pane shows changed: nothing is replaced";
    EXPECT_TRUE(focused->hasFocus());
    EXPECT_TRUE(checkpoint->isVisibleTo(detail.get()));
    EXPECT_EQ(checkpoint->selectedText(), "Checked");
    EXPECT_EQ(detail->feedbackEditor()->toPlainText(), "Use blue.");

    SCOPED_TRACE("the run moved on");
    // Revision, checkpoint and outcome change together. The labels must take the new texts while
    // the focus and the unsent feedback stay.
    publish(work(4, "Checked the sign-up flow too.", "Done.", {}));
    ASSERT_TRUE(checkpoint && outcome && focused) << "updated in place";
    EXPECT_EQ(checkpoint->text(), "Checked the sign-up flow too.");
    EXPECT_EQ(outcome->text(), "Done.");
    EXPECT_TRUE(checkpoint->isVisibleTo(detail.get()));
    EXPECT_TRUE(focused->hasFocus());
    EXPECT_EQ(detail->feedbackEditor()->toPlainText(), "Use blue.");
    // The pane's texts are searched as a whole, so an old value left behind in a second label
    // would be found too.
    const QStringList texts = detail->paneTexts();
    EXPECT_FALSE(texts.contains("Checked the login flow.")) << texts.join(" | ").toStdString();
    EXPECT_FALSE(texts.contains("Half done."));

    SCOPED_TRACE("a value the run no longer has");
    publish(work(5, "", "", {}));
    EXPECT_FALSE(detail->paneTexts().contains("Checked the sign-up flow too."));
    EXPECT_FALSE(detail->paneTexts().contains("Done."));
    // The heading has to go with its value; an empty checkpoint must not leave "Current summary"
    // standing over nothing.
    EXPECT_FALSE(detail->paneTexts().contains("Current summary"));
}

TEST_F(RunDetailTest, TabIntoTheApprovalCommentScrollsItIntoViewAndTabLeavesIt) {
    // A long summary pushes the card far above the bottom of the pane.
    QJsonObject run = runJson("r1", 3);
    run.insert("checkpoint", QStringList(60, "A line of the agent's summary.").join("\n"));
    QJsonObject step = stepJson("s1", "r1", 0, "active");
    step.insert("approval", approvalJson("a1", "r1", "pending"));
    // With false the approval is taken from the snapshot's step, so the card exists as soon as the
    // sheet is open and needs no details reply.
    harness.setWork(summaryWork({run}, {step}, false));
    open();
    detail->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(detail.get()));
    ASSERT_TRUE(detail->decidingCard());
    QPlainTextEdit *comment = detail->decidingCard()->commentEditor();
    auto *scroll = detail->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    QScrollBar *bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the pane must scroll for the case to mean anything";
    // Scrolling to the bottom moves the card out above the viewport, which is the starting point
    // the test needs.
    bar->setValue(bar->maximum());
    const auto inView = [&] {
        // The comment's place is taken in the viewport's coordinates: scrolled out above, its
        // rectangle has a negative y and does not meet the viewport's. Any overlap counts as in
        // view.
        const QRect shown(comment->mapTo(scroll->viewport(), QPoint(0, 0)), comment->size());
        return scroll->viewport()->rect().intersects(shown);
    };
    // Without this check a pane that happened to show the comment already would pass the test
    // without scrolling.
    ASSERT_FALSE(inView());

    detail->feedbackEditor()->setFocus();
    QTest::keyClick(detail->feedbackEditor(), Qt::Key_Tab);
    ASSERT_TRUE(comment->hasFocus()) << "Tab from the feedback reaches the comment";
    EXPECT_TRUE(inView()) << "the focused comment scrolled into view";

    QTest::keyClicks(comment, "ok");
    QTest::keyClick(comment, Qt::Key_Tab);
    // An editor that took Tab as text would hold "ok" followed by a tab here, and the keyboard
    // could not leave it.
    EXPECT_EQ(comment->toPlainText(), "ok") << "Tab types nothing into the comment";
    EXPECT_FALSE(comment->hasFocus());
}

// ----- Approval card ------------------------------------------------------------------------------------

TEST(StepApprovalReviewTest, ShowsWhatWasSubmittedNotWhatTheStepHoldsNow) {
    RunDetailHarness harness;
    const QJsonArray fields{fieldJson("f1", "Report"), fieldJson("f2", "Link", "link")};
    // Field f1 has two values: "current" on the step and "submitted" on the approval below. The
    // owner decides on the second, so the card must not follow later changes to the step.
    QJsonObject json = stepJson("s1", "r1", 0, "active", {}, {{"f1", "current"}}, fields);
    json.insert("approval", approvalJson("a1", "r1", "pending",
                                         {{"f1", "submitted"}, {"f2", "https://example.com/report"}}));
    const RunStep step = decodeRecord<RunStep>(QJsonDocument(json).toJson());
    // The false says that this card may not decide, so it shows the submission without its buttons
    // even though the approval is pending.
    StepApprovalReview card(harness.model(), step, false);
    const auto *outputs = card.findChild<StepOutputs *>("approvalOutputs");
    ASSERT_TRUE(outputs);
    EXPECT_EQ(outputs->entryTexts(), QStringList({"Report: submitted", "Link: https://example.com/report"}));
    EXPECT_FALSE(card.approveButton()->isVisibleTo(&card)) << "pending but not allowed to decide";
    ASSERT_TRUE(card.findChild<TaskLinks *>());
    // The link shows up twice, once as a reported output and once as something to open, because
    // its field has the type "link".
    EXPECT_EQ(card.findChild<TaskLinks *>()->cellTexts(), QStringList({"https://example.com/report"}));
}

TEST(StepApprovalReviewTest, HeadingsAndAFailedDecisionKeepsTheComment) {
    EXPECT_EQ(StepApprovalReview::heading("pending"), "Approval required");
    EXPECT_EQ(StepApprovalReview::heading("approved"), "Approved");
    EXPECT_EQ(StepApprovalReview::heading("changes_requested"), "Changes requested");
    // A status that is none of the three above, here an empty one, gets the general heading.
    EXPECT_EQ(StepApprovalReview::heading(""), "Previous submission");

    RunDetailHarness harness;
    QJsonObject json = stepJson("s1", "r1", 0, "active");
    json.insert("approval", approvalJson("a1", "r1", "pending"));
    StepApprovalReview card(harness.model(), decodeRecord<RunStep>(QJsonDocument(json).toJson()), true);
    card.commentEditor()->setPlainText("Tighten the copy");
    harness.core().reply("task.decideApproval", FakeReply::failure("The submission was already decided."));
    card.requestChangesButton()->click();
    // This wait would end at once if the click had not already set saving, so it also depends on
    // the card doing that within the click.
    ASSERT_TRUE(spinUntil([&] { return !card.saving(); }));
    EXPECT_EQ(card.error(), "The submission was already decided.");
    // A refused decision keeps the comment, so the owner can act on the message without writing it
    // again.
    EXPECT_EQ(card.commentEditor()->toPlainText(), "Tighten the copy");
    EXPECT_EQ(harness.core().paramsOf("task.decideApproval").first().value("comment").toString(),
              "Tighten the copy");
}

// ----- Outputs and links --------------------------------------------------------------------------------

TEST(TaskOutputsTest, ListsReportedValuesAndOnlyWebLinks) {
    RunDetailHarness harness;
    // Each field stands for one case: a web link, a link field with another scheme, a plain text
    // field that holds a web address, a checkbox and a field with no value.
    const QJsonArray fields{fieldJson("link", "Preview", "link"), fieldJson("ftp", "Mirror", "link"),
                            fieldJson("text", "Notes"), fieldJson("box", "Verified", "checkbox"),
                            fieldJson("none", "Missing")};
    // "none" has a field but no value here, while "stray" has a value but no field. The unticked
    // checkbox is false, which still counts as reported.
    const QJsonObject outputs{{"link", "https://example.com/p"},
                              {"ftp", "ftp://example.com/p"},
                              {"text", "https://example.com/plain"},
                              {"box", false},
                              {"stray", "no field"}};
    const RunStep step = decodeRecord<RunStep>(
        QJsonDocument(stepJson("s", "r", 0, "completed", {}, outputs, fields)).toJson());
    const QList<TaskOutput> made = TaskOutput::make({step});
    // Six names lead to four outputs: link, ftp, text and box. "none" is left out for want of a
    // value and "stray" for want of a field.
    EXPECT_EQ(made.size(), 4);
    EXPECT_EQ(TaskLinks::links(made).size(), 1) << "an FTP address and a text field are no links";
    // With true the field without a value is listed as "Not reported", which makes five entries;
    // with false it is left out and four remain. The false checkbox reads "No".
    EXPECT_EQ(StepOutputs({step}, true).entryTexts(),
              QStringList({"Preview: https://example.com/p", "Mirror: ftp://example.com/p",
                           "Notes: https://example.com/plain", "Verified: No", "Missing: Not reported"}));
    EXPECT_EQ(StepOutputs({step}, false).entryTexts().size(), 4);
    TaskLinks links(harness.model(), "kelm://team/m/c", made, true);
    // The session comes first and then the links. Of the four outputs only "Preview" adds a cell,
    // as the FTP address and the text field are no links.
    EXPECT_EQ(links.cellTexts(), QStringList({"Open conversation", "https://example.com/p"}));
    // The sessions differ in scheme and in upper and lower case, and all four must get the same
    // label. No outputs are passed, so the session is the single cell.
    for (const char *session :
         {"https://example.com/session", "KELM://team/m/c", "Kelm://team/m/c", "codex://session/1"}) {
        SCOPED_TRACE(session);
        TaskLinks web(harness.model(), session, {}, false);
        EXPECT_EQ(web.cellTexts(), QStringList({"Open session"}));
    }
    TaskLinks none(harness.model(), "", {}, false);
    // With no session and no outputs there is nothing to open. The check fails only if the widget
    // is shown and also has a cell.
    EXPECT_FALSE(none.isVisibleTo(nullptr) && !none.cellTexts().isEmpty());
}

} // namespace
} // namespace kelm
