// Construction, start(), stop(), the client callbacks and the derived values of the application state.
#include "app_model_fixture.h"
#include "app_model_probe.h"
#include "quiet_core.h"

#include "dictation/team_dictation.h"
#include "knowledge/knowledge_model.h"
#include "team/model/team_model.h"
#include "team/model/team_tabs.h"

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

class AppModelStartTest : public ::testing::Test, public AppModelFixture {};

TEST_F(AppModelStartTest, NewModelStartsEmptyAndLoading) {
    AppModel &app = make();
    EXPECT_TRUE(app.loading());
    EXPECT_FALSE(app.connected());
    EXPECT_TRUE(app.snapshot().agentAccess);
    EXPECT_TRUE(app.snapshot().mcp.stdioEnabled);
    EXPECT_EQ(app.snapshot().mcp.http.host, "127.0.0.1");
    EXPECT_EQ(app.snapshot().mcp.http.port, 37375);
    EXPECT_EQ(app.organizationTeamDestination(), "orgTeam:all");
    EXPECT_EQ(app.section(), "collections");
    EXPECT_EQ(core->calls().size(), 0) << "construction does not start the core";
    // The two calls are compared by address, so a model built anew on each call would fail here.
    EXPECT_EQ(&app.knowledge(), &app.knowledge()) << "built once";
}

TEST_F(AppModelStartTest, SavedProjectDecidesWhetherStartSwitches) {
    const ProjectJson alpha("Alpha"), beta("Beta");
    const QJsonArray projects{alpha.project(), beta.project()};
    struct Case {
        const char *name;
        std::optional<QString> saved;
        // One request is enough when the core's own choice stands. A second is needed only when
        // the saved project is listed and differs from that choice.
        int snapshotRequests;
        QString shownAfter;
    };
    const Case cases[] = {
        {"nothing saved", std::nullopt, 1, alpha.id},
        {"saved is the core's choice", alpha.id, 1, alpha.id},
        {"saved is listed but different", beta.id, 2, beta.id},
        {"saved is no longer listed", newID(), 1, alpha.id},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppModelFixture fixture;
        if (c.saved)
            fixture.defaults->setValue("selectedProject", *c.saved);
        // Beta is given only to a request that names it. With beta saved, the first answer is
        // therefore alpha, and the second request, with beta's id, brings beta.
        fixture.core->on("system.snapshot", [&](const QJsonObject &params) {
            const bool wantsBeta = params.value("projectId").toString() == beta.id;
            return FakeReply::ok((wantsBeta ? beta : alpha).snapshot(projects).bytes());
        });
        // Only the start's own fetches are counted: no periodic refresh may land in between.
        AppModelSettings settings = fastSettings(*fixture.defaults);
        settings.periodicRefresh = std::chrono::hours(1);
        AppModel &app = fixture.make(std::move(settings));
        await(app.start());
        ASSERT_TRUE(spinUntil([&] { return app.snapshot().projectId == c.shownAfter && !app.refreshing(); }));
        // Counting before all calls have ended could miss a request that is still to come, and a
        // surplus fetch would go unnoticed.
        ASSERT_TRUE(quiesce(app, *fixture.core)) << "the start left calls unanswered";
        EXPECT_EQ(fixture.core->count("system.snapshot"), c.snapshotRequests);
        // The saved value follows what is shown, so an id that is no longer listed is replaced by
        // alpha's.
        EXPECT_EQ(fixture.defaults->string("selectedProject"), c.shownAfter);
        app.stop();
    }
}

TEST_F(AppModelStartTest, StartingTwiceRunsTheStartOnce) {
    serve(ProjectJson("Alpha").snapshot());
    // Holding the first fetch keeps the first start unfinished, so that the second one really
    // overlaps with it.
    core->hold("system.snapshot");
    AppModel &app = make();
    bool firstDone = false, secondDone = false;
    // The model and the flag are passed as parameters and not captured, because a coroutine keeps
    // its parameters in its frame, while captures stay in the lambda object.
    auto first = [](AppModel &model, bool &done) -> QCoro::Task<void> {
        co_await model.start();
        done = true;
    };
    // A QCoro task runs at once up to its first suspension, so both starts are under way after
    // these two lines.
    auto t1 = first(app, firstDone);
    auto t2 = first(app, secondDone);
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; }));
    // Without running the posted events first, a held count of one could merely mean that the
    // second start had not got round to sending.
    ASSERT_TRUE(spinPastPosted()) << "what the second start handed on never ran";
    EXPECT_EQ(core->heldCount(), 1) << "the second start sends nothing of its own";
    core->hold("system.snapshot", false);
    core->releaseNext();
    ASSERT_TRUE(spinUntil([&] { return firstDone && secondDone; }));

    await(app.start()); // already started: returns at once
    const int before = core->count("system.snapshot");
    // Fetches are measured against the timer's own timeouts and not against elapsed time, so a
    // slow machine doesn't change the result. Three periods allow three fetches; a doubled round
    // would come to about six.
    int periods = 0;
    QObject::connect(&AppModelProbe::periodicTimer(app), &QTimer::timeout, &app, [&] { ++periods; });
    ASSERT_TRUE(spinUntil([&] { return periods >= 3; })) << "the periodic refresh's timer stopped";
    ASSERT_TRUE(quiesce(app, *core)) << "a periodic refresh never ended";
    // One fetch a period at most: a second start would have set a second round of them going.
    EXPECT_LE(core->count("system.snapshot") - before, periods);
    app.stop();
}

TEST_F(AppModelStartTest, BothStartCallersReturnWhenTheModelGoesAwayMidStart) {
    serve(ProjectJson("Alpha").snapshot());
    core->hold("system.snapshot");
    make();
    bool firstDone = false, secondDone = false;
    auto starting = [](AppModel &model, bool &done) -> QCoro::Task<void> {
        // The model may be gone when this resumes, so nothing but the flag, which belongs to the
        // test, is touched afterwards.
        co_await model.start();
        done = true;
    };
    auto t1 = starting(*model, firstDone);
    auto t2 = starting(*model, secondDone);
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; }));
    // At this point one start waits for the held snapshot and the other for the first start. The
    // answer is released only after the model is destroyed, so both must come back without it.
    model.reset();
    core->hold("system.snapshot", false);
    core->releaseNext();
    EXPECT_TRUE(spinUntil([&] { return firstDone && secondDone; })) << "neither is left hanging";
}

TEST_F(AppModelStartTest, StartReopensTheActiveConversationTab) {
    const QString member = newID(), conversation = newID();
    const QJsonObject tab{{"memberID", member},
                          {"conversationID", conversation},
                          {"memberName", "Ada"},
                          {"title", "Plans"},
                          {"projectName", "Alpha"}};
    // The saved tabs have to be there before the model is made. A recent entry is the member and
    // conversation joined by a slash, and here it names the one saved tab.
    defaults->setValue("team.tabs.normal", QJsonObject{{"tabs", QJsonArray{tab}},
                                                       {"recent", QJsonArray{member + "/" + conversation}}});
    serve(ProjectJson("Alpha").snapshot());
    core->reply("team.locate", FakeReply::ok("{}"));
    AppModel &app = make();
    await(app.start());
    EXPECT_EQ(app.navigation(), "team:" + member);
    // The navigation is set when start() returns, but the request to locate the conversation may
    // go out later and is waited for.
    ASSERT_TRUE(spinUntil([&] { return core->count("team.locate") == 1; }));
    EXPECT_EQ(core->paramsOf("team.locate").first().value("conversationId").toString(), conversation);
    app.stop();
}

TEST_F(AppModelStartTest, GivenTabsAreUsedAsTheyAre) {
    Defaults other(folder.filePath("other.json"));
    TeamTabs tabs(other, "elsewhere");
    // The model uses the tabs through a pointer, so it is declared after them and is destroyed
    // before them.
    AppModel app(core, &tabs, fastSettings(*defaults));
    EXPECT_EQ(&app.conversationTabs(), &tabs);
    EXPECT_EQ(app.conversationTabs().key(), "team.tabs.elsewhere");
}

// At quit the application stops its core itself: the core's end is no error to show anyone.
TEST_F(AppModelStartTest, TheApplicationsOwnStopOfItsCoreIsNoError) {
    serve(ProjectJson("Alpha").snapshot());
    AppModel &app = make();
    await(app.start());
    ASSERT_TRUE(app.connected());

    // The order is the point of the test: the same exit without a stop() before it would be shown
    // as an error.
    app.stop();
    core->emitExit("The local core stopped (0).");
    ASSERT_TRUE(spinUntil([&] { return !app.connected(); }));
    EXPECT_EQ(app.errorMessage(), std::nullopt) << "the application's own stop of its core was reported";
}

TEST_F(AppModelStartTest, CoreExitDisconnectsAndShowsTheMessageButKeepsLoading) {
    serve(ProjectJson("Alpha").snapshot());
    AppModel &app = make();
    await(app.start());
    ASSERT_TRUE(app.connected());

    core->emitExit("The local core stopped (exit status 1).");
    ASSERT_TRUE(spinUntil([&] { return !app.connected(); }));
    EXPECT_EQ(app.errorMessage(), QStringLiteral("The local core stopped (exit status 1)."));
    EXPECT_FALSE(app.loading());
    EXPECT_EQ(app.team().dictation().phase(), TeamDictation::Phase::Idle);

    // A second model, on a core of its own, covers the case where the exit comes before any
    // snapshot has been read. The first model has already shown one.
    AppModelFixture early;
    AppModel &fresh = early.make();
    // start() has to return even though the core gives no usable answer; otherwise this would wait
    // forever.
    await(fresh.start()); // nothing answers
    early.core->emitExit("gone");
    // Never opened: the screen says it in place of the workspace, not an alert.
    ASSERT_TRUE(spinUntil([&] { return fresh.coreEnded() && fresh.coreFailure().has_value(); }));
    EXPECT_EQ(fresh.errorMessage(), std::nullopt);
    app.stop();
    fresh.stop();
}

TEST_F(AppModelStartTest, TeamChangeEventsReachTheTeamModel) {
    serve(ProjectJson("Alpha").snapshot());
    AppModel &app = make();
    await(app.start());
    ASSERT_TRUE(
        spinUntil([&] { return app.team().refreshCount() >= 1 && core->count("team.overview") >= 1; }));
    // The count is taken after the refresh that belongs to the start, so a later rise can be put
    // down to the team event.
    const int before = app.team().refreshCount();
    core->emitTeamChange();
    EXPECT_TRUE(spinUntil([&] { return app.team().refreshCount() > before; }));
    app.stop();
}

TEST_F(AppModelStartTest, CallbacksAfterTheModelIsGoneDoNothing) {
    serve(ProjectJson("Alpha").snapshot());
    make();
    await(model->start());
    // The core outlives the model and still holds the callbacks registered with it, so each event
    // below calls into code whose model no longer exists.
    model.reset();
    core->emitChange();
    core->emitTeamChange();
    core->emitExit("gone");
    EXPECT_TRUE(spinPastPosted()) << "what the callbacks handed on never ran";
}

TEST_F(AppModelStartTest, StopBeforeStartStopsTheClientOnly) {
    AppModel &app = make();
    app.stop();
    EXPECT_TRUE(core->stopped());
    // A refresh might be armed from a posted event, so those are run before the timer is looked
    // at.
    ASSERT_TRUE(spinPastPosted()) << "what the stop handed on never ran";
    EXPECT_FALSE(AppModelProbe::refreshTimerArmed(app)) << "a refresh is still to come";
    EXPECT_EQ(core->calls().size(), 0);
}

TEST_F(AppModelStartTest, StopEndsThePeriodicAndWorkRefreshes) {
    serve(ProjectJson("Alpha").snapshot());
    AppModel &app = make();
    await(app.start());
    app.stop();
    const auto systemCalls = [&] {
        return core->count("system.snapshot") + core->count("system.workSnapshot");
    };
    // Calls are counted when they are sent, so one that was already under way at the stop is
    // included and its end changes nothing.
    const int calls = systemCalls();
    // What was under way as it stopped ends, and arms nothing again.
    ASSERT_TRUE(quiesce(app, *core)) << "a call under way at the stop never ended";
    EXPECT_FALSE(AppModelProbe::refreshTimerArmed(app)) << "a refresh is still to come";
    EXPECT_EQ(systemCalls(), calls);
}

TEST_F(AppModelStartTest, ProjectAndProjectLoadingFollowTheSnapshot) {
    const ProjectJson alpha("Alpha"), beta("Beta");
    serve(alpha.snapshot(QJsonArray{alpha.project(), beta.project()}));
    AppModel &app = make();
    EXPECT_FALSE(app.projectLoading()) << "no selected project";
    EXPECT_FALSE(app.project());

    await(app.refresh());
    ASSERT_TRUE(app.project());
    EXPECT_EQ(app.project()->name, "Alpha");
    EXPECT_FALSE(app.projectLoading()) << "the selected project's snapshot is shown";

    // This changes the selection alone. The snapshot still describes alpha, and the mismatch
    // between the two is what counts as loading.
    app.setSelectedProjectID(beta.id);
    EXPECT_TRUE(app.projectLoading()) << "the snapshot shows another project";

    // The snapshot still names alpha as its project but lists only beta, so the lookup of the
    // current project finds nothing.
    SnapshotJson unlisted = alpha.snapshot(QJsonArray{beta.project()});
    serve(unlisted);
    await(app.refresh());
    EXPECT_FALSE(app.project()) << "a projectId that projects do not list";

    SnapshotJson none;
    serve(none);
    await(app.refresh());
    app.setSelectedProjectID(alpha.id);
    EXPECT_TRUE(app.projectLoading()) << "a snapshot without projectId counts as different";
}

TEST_F(AppModelStartTest, DraftEditedKeepsTheConversationTab) {
    AppModel &app = make();
    const QString member = newID(), conversation = newID();
    // The draft is edited before its tab exists. The tab opened below has the same member and
    // conversation, and so it is kept although it isn't opened as a kept one.
    app.team().draftEdited(TeamConversationKey{member, conversation});
    TeamTab tab{member, conversation, "Ada", "Plans", std::nullopt, "Organization"};
    app.conversationTabs().open(tab, false);
    EXPECT_EQ(app.conversationTabs().previewID(), std::nullopt) << "the edited draft's tab opens kept";
}

// QCoro's waitFor never returns from a task that throws, so the failure is caught inside a coroutine.
QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<bool> task) {
    // Only a CoreError is turned into a message, and a task that ends normally gives no value. An
    // exception of another type would pass on to the waiting caller.
    try {
        co_await std::move(task);
    } catch (const CoreError &error) {
        co_return error.message();
    }
    co_return std::nullopt;
}

TEST_F(AppModelStartTest, NoteSaveFailsOnceTheModelIsGone) {
    // A save waiting for the outline writer when the model goes away.
    make();
    AppModelProbe::queueOutlineChange(*model, newID());
    // With a change queued and the writer marked as running, the save has to wait, which keeps it
    // pending until the model is destroyed.
    AppModelProbe::setWriterRunning(*model, true);
    QCoro::Task<std::optional<QString>> pending = failureOf(model->team().requestNoteSave(TeamNoteTarget{}));
    model.reset(); // the Team model goes with it
    EXPECT_EQ(await(std::move(pending)), QStringLiteral("The note editor is no longer available."));

    // A Team model that no application state answers any more.
    TeamModel orphan(core);
    // Nothing is connected to this team model to carry out the save, so the request must fail by
    // itself and not wait for an answer.
    EXPECT_EQ(await(failureOf(orphan.requestNoteSave(TeamNoteTarget{}))),
              QStringLiteral("The note editor is no longer available."));
}

} // namespace
