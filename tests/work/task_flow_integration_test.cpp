// Two tasks started together on the real stand-in core, as an owner does it: queued from the outline,
// launched with a member, one approved in its run detail and the other cancelled with a reason; the Work
// screen and the core's own work summary then tell the same story.
#include "core/core_client.h"
#include "model/decode_core_response.h"
#include "platform/defaults.h"
#include "state/app_model.h"
#include "test_support.h"
#include "work/run_detail.h"
#include "work/step_approval_review.h"
#include "work/task_batch_review.h"
#include "work/task_batch_sheet.h"
#include "work/task_closure_sheet.h"
#include "work/work_list_model.h"
#include "work/work_view.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "real_core_fixture.h"

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;

namespace {

// Sends a request straight through the client and waits for the reply. A reply that is not a JSON
// object yields an empty object, so a caller reading "id" from it would get an empty string rather
// than an error.
QJsonObject call(AppModel &app, const QString &method, const QJsonObject &params) {
    const QByteArray bytes = await(app.client().call(method, params));
    return QJsonDocument::fromJson(bytes).object();
}

// Finds the first run started from an entry, or null while there is none. The result points into
// the app's snapshot, so the test looks the run up again after each wait and keeps its id instead
// of the pointer.
const TaskRun *runOf(const AppModel &app, const QString &entryID) {
    for (const TaskRun &run : app.snapshot().work.runs)
        if (run.entryId == entryID)
            return &run;
    return nullptr;
}

// A step may have no approval, so that is checked before its status is read. One pending step is
// enough for true; a run that is not in the snapshot gives false.
bool pendingApproval(const AppModel &app, const QString &runID) {
    for (const RunStep &step : app.snapshot().work.steps)
        if (step.runId == runID && step.approval && step.approval->status == QLatin1String("pending"))
            return true;
    return false;
}

TEST(TaskFlowIntegrationTest, QueueLaunchApproveAndCloseOnTheRealCore) {
    KELM_NODE_OR_SKIP(node);
    RealCore real(node);
    const std::shared_ptr<CoreClient> &client = real.client;
    AppModelSettings settings = real.appSettings();
    settings.workSummaryDelay = std::chrono::milliseconds(20);
    AppModel app(client, nullptr, settings);
    await(app.start());

    // A project whose Features collection asks for the owner's approval of its one step, two tasks in its
    // Backlog, and a member allowed to start tasks.
    const QString project = call(app, "project.create", {{"name", "Website"}, {"timezone", "Europe/Berlin"}})
                                .value("id")
                                .toString();
    app.switchProject(project);
    // Both conditions matter: the snapshot must belong to the new project, and it must hold a
    // collection, because first() on an empty list is not allowed.
    ASSERT_TRUE(spinUntil(
        [&] { return app.snapshot().projectId == project && !app.snapshot().collections.isEmpty(); }));
    const Collection features = app.snapshot().collections.first();
    // Both tasks start today: a new collection's daily limit would hold the second one back.
    const qint64 unlimited =
        call(app, "collection.update",
             {{"id", features.id}, {"expectedRevision", features.revision}, {"noDailyLimit", true}})
            .value("revision")
            .toInteger();
    // The single step with requireApproval set is what later makes each run stop with a pending
    // approval. Its instructions are compared again in the run detail.
    call(app, "workflow.save",
         {{"collectionId", features.id},
          {"expectedRevision", unlimited},
          {"groups", QJsonArray{}},
          {"steps", QJsonArray{QJsonObject{{"title", "Build"},
                                           {"instructions", "Build and show it."},
                                           {"requireApproval", true},
                                           {"groupId", QJsonValue::Null},
                                           {"fields", QJsonArray{}}}}}});
    QStringList entries;
    for (const char *title : {"Pricing page", "Changelog"}) {
        // The id is made here and sent along, so the test knows each entry without reading a
        // reply. Order matters from here on: entries[0] is "Pricing page", which gets approved,
        // and entries[1] is "Changelog", which gets cancelled.
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        call(app, "entry.create",
             {{"id", id},
              {"collectionId", features.id},
              {"title", title},
              {"parentId", QJsonValue::Null},
              {"beforeId", QJsonValue::Null},
              {"placement", "backlog"}});
        entries.append(id);
    }
    // The new member is the one the launch sheet is expected to have picked by itself, as the test
    // never chooses one there.
    const QString memberID = saveMember(*real.client, {.projectId = project,
                                                       .name = "Builder",
                                                       .instructions = "Build.",
                                                       .repositoryPath = real.data.path(),
                                                       .capabilities = {"project.read", "work.execute"}});
    ASSERT_FALSE(memberID.isEmpty());
    // The entries and the member were created by direct calls to the core, so the app's snapshot
    // has to be fetched again before the loop below looks for the entries in it.
    await(app.refresh());

    // "Add to session" on both, then the launch sheet.
    for (const QString &id : entries) {
        // An entry missing from the snapshot would be passed over without a word; the size check
        // after the loop is what catches that.
        for (const Entry &entry : app.snapshot().entries)
            if (entry.id == id)
                app.queueForSession(entry);
    }
    ASSERT_EQ(app.sessionQueue().size(), 2);
    TaskBatchSheet sheet(app, app.team());
    sheet.show();
    // The review is asked for under the sheet's current key, and the member and the button text
    // are read after it is ready. If the wait runs out, the error shown in the sheet is printed.
    ASSERT_TRUE(spinUntil([&] { return sheet.review().ready(sheet.reviewKey()); }))
        << sheet.shownError().value_or("").toStdString();
    EXPECT_EQ(sheet.memberID(), memberID);
    EXPECT_EQ(sheet.startButton()->text(), "Start 2 tasks");
    sheet.startButton()->click();
    // The sheet going away is the sign that the start went through. The session queue must then be
    // empty, so the same tasks are not left there to be started twice.
    ASSERT_TRUE(spinUntil([&] { return !sheet.isVisible(); }))
        << sheet.shownError().value_or("").toStdString();
    EXPECT_TRUE(app.sessionQueue().isEmpty());

    // The agent starts both and submits each for approval.
    ASSERT_TRUE(spinUntil(
        [&] {
            // Either run may not be in the snapshot yet, hence the null checks. Waiting until both
            // are pending at once means the second is still undecided when it is cancelled further
            // down. The agent's work gets a longer limit of 30 seconds.
            const TaskRun *first = runOf(app, entries[0]);
            const TaskRun *second = runOf(app, entries[1]);
            return first && second && pendingApproval(app, first->id) && pendingApproval(app, second->id);
        },
        std::chrono::seconds(30)));
    // The ids are copied out because the snapshot the pointers lead into is replaced as the work
    // goes on.
    const QString approved = runOf(app, entries[0])->id;
    const QString cancelled = runOf(app, entries[1])->id;

    // Approve the first in its run detail.
    {
        RunDetail detail(app, approved, std::nullopt);
        detail.show();
        // The card appears after the detail has loaded, and it is dereferenced below, so the test
        // stops here if it never comes.
        ASSERT_TRUE(spinUntil([&] { return detail.decidingCard() != nullptr; }));
        EXPECT_EQ(detail.data().steps.first().instructions, "Build and show it.")
            << "the full steps, not the summary's";
        detail.decidingCard()->approveButton()->click();
        // Two things have to follow the click: the approval stops being pending in the app's
        // snapshot, and the open detail drops its card.
        ASSERT_TRUE(spinUntil([&] { return !pendingApproval(app, approved); }));
        EXPECT_TRUE(spinUntil([&] { return detail.decidingCard() == nullptr; }));
    }
    // Cancel the second with a reason.
    {
        RunDetail detail(app, cancelled, std::nullopt);
        detail.show();
        ASSERT_TRUE(spinUntil([&] { return detail.detailsReady(); }));
        detail.cancelTaskButton()->click();
        // The cancel button opens the closure sheet at once, without a wait. The note and the
        // confirmation go through that sheet, as they would for the owner.
        ASSERT_TRUE(detail.closureSheet());
        detail.closureSheet()->noteEditor()->setPlainText("Not needed this release.");
        detail.closureSheet()->confirmButton()->click();
        ASSERT_TRUE(spinUntil([&] { return runOf(app, entries[1])->status == "cancelled"; }));
        EXPECT_EQ(runOf(app, entries[1])->closureNote, "Not needed this release.");
    }

    // The Work screen shows what the core's work summary says.
    WorkView view(app, std::nullopt, std::nullopt, false);
    // Both filters are switched on so that each run has a row whatever state it has reached: the
    // cancelled one for certain, and the approved one in case it has completed.
    view.setShowCompleted(true);
    view.setShowCancelled(true);
    const WorkSummaryReply core = await(
        callAndDecode<WorkSummaryReply>(app.client(), "system.workSnapshot", QJsonObject{{"summary", true}}));
    // The core's summary was fetched apart from the app's own snapshot, so the two may differ in
    // age. The wait ends when the app's copy of the approved run is at least as new: with revision
    // 7 in the summary, the app must show 7 or later.
    ASSERT_TRUE(spinUntil([&] {
        const TaskRun *shown = runOf(app, entries[0]);
        return shown && std::any_of(core.work.runs.cbegin(), core.work.runs.cend(), [&](const TaskRun &run) {
                   return run.id == shown->id && run.revision <= shown->revision;
               });
    }));
    QMap<QString, QString> onScreen;
    const WorkListModel &rows = *view.listModel();
    // Headers and other rows without a run are skipped. Keying by run id makes the size check
    // below count distinct runs, not rows.
    for (int i = 0; i < rows.rowCount(); ++i)
        if (rows.row(i).run)
            onScreen.insert(rows.row(i).run->run.id, rows.row(i).run->run.status);
    ASSERT_EQ(onScreen.size(), 2);
    EXPECT_EQ(onScreen.value(cancelled), "cancelled");
    for (const TaskRun &run : core.work.runs) {
        if (run.id == cancelled) {
            EXPECT_EQ(run.status, onScreen.value(cancelled));
        }
    }
    // The approved run may still move on after its approval, so its exact status is left open; it
    // just must not have been cancelled along with the other.
    EXPECT_NE(onScreen.value(approved), "cancelled");
    app.stop();
}

} // namespace
