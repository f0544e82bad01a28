// The refresh machinery: coalesced passes, discarded fetches, failures, debounce, timers, the work
// summary and the project cache limit.
#include "app_model_fixture.h"
#include "app_model_probe.h"
#include "platform/detached_task.h"

#include "team/model/team_model.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <list>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

// Calls refresh() and notes when it returns.
QCoro::Task<void> refreshNoting(AppModel &model, bool &returned) {
    // After the await only the flag is touched, never the model, so the model may be destroyed
    // while this coroutine is suspended. The flag is held by reference and must outlive the
    // coroutine.
    co_await model.refresh();
    returned = true;
}

// Googletest builds a new object of this class for each test, so core, defaults and model start
// fresh. Tests that loop over a table create a further AppModelFixture per row, so that call
// counts and stored settings do not leak from one row to the next.
class RefreshTest : public ::testing::Test, public AppModelFixture {};

TEST_F(RefreshTest, OneCallWithNoPassRunningMakesOnePass) {
    const ProjectJson alpha("Alpha");
    serve(alpha.snapshot());
    AppModel &app = make();

    await(app.refresh());

    EXPECT_EQ(core->count("system.snapshot"), 1);
    EXPECT_EQ(app.snapshot().projectId, alpha.id);
    EXPECT_TRUE(app.connected());
    EXPECT_FALSE(app.loading());
    EXPECT_FALSE(app.refreshing());
}

// A caller is served only by a pass that starts after its call. The first call gets pass one; the
// second and third arrive while that pass is fetching, so they share pass two. Three calls
// therefore cost two fetches.
TEST_F(RefreshTest, CallsDuringAPassAreServedByExactlyOneMorePass) {
    const ProjectJson alpha("Alpha");
    serve(alpha.snapshot());
    core->hold("system.snapshot");
    AppModel &app = make();

    bool first = false, second = false, third = false;
    auto t1 = refreshNoting(app, first);
    // The first pass must already have its fetch out before the next calls are made; otherwise
    // they would not be calls during a pass.
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; }));
    auto t2 = refreshNoting(app, second);
    auto t3 = refreshNoting(app, third);
    EXPECT_EQ(core->count("system.snapshot"), 1) << "a call during a pass starts no pass of its own";

    core->releaseNext();
    // Finishing the first pass returns its own caller alone. The other two stay suspended until
    // the second fetch, which is held as well, is released below.
    ASSERT_TRUE(spinUntil([&] { return first; }));
    EXPECT_FALSE(second);
    EXPECT_FALSE(third);
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; }));
    EXPECT_EQ(core->count("system.snapshot"), 2);

    core->releaseNext();
    ASSERT_TRUE(spinUntil([&] { return second && third; }));
    // The count is already two when the callers return, so a surplus pass would show only later.
    // Posted work is run first to give such a pass the chance to start before the final count.
    ASSERT_TRUE(spinPastPosted()) << "what the pass handed on never ran";
    EXPECT_EQ(core->count("system.snapshot"), 2);
    EXPECT_FALSE(app.refreshing());
}

// The selection moves from Alpha to Beta while Alpha's reply is held. When the reply comes it no
// longer matches the selection, so the pass drops it and fetches again, and the caller from before
// the change returns only once Beta is applied.
TEST_F(RefreshTest, SnapshotForAnOldSelectionIsDiscardedAndFetchedAgainWithItsCallersWaiting) {
    const ProjectJson alpha("Alpha"), beta("Beta");
    const QJsonArray projects{alpha.project(), beta.project()};
    // The reply follows the project asked for, so the snapshot shown proves which request was
    // applied. A request without a project gets Alpha, which is what the very first refresh relies
    // on.
    core->on("system.snapshot", [&](const QJsonObject &params) {
        const bool wantsBeta = params.value("projectId").toString() == beta.id;
        return FakeReply::ok((wantsBeta ? beta : alpha).snapshot(projects).bytes());
    });
    AppModel &app = make();
    await(app.refresh());
    ASSERT_EQ(app.snapshot().projectId, alpha.id);

    core->hold("system.snapshot");
    bool returned = false;
    auto task = refreshNoting(app, returned);
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; }));
    // The request for Alpha has already gone out, so only the check made when its reply arrives
    // can notice the new selection.
    app.setSelectedProjectID(beta.id);
    core->releaseNext();

    // The hold is still in force, so the repeated fetch stops here too. This leaves a moment in
    // which the old reply has been handled and the new one has not, where the discard can be
    // observed.
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; })) << "the fetch is repeated at once";
    EXPECT_FALSE(returned) << "the caller waits for the repeated fetch";
    EXPECT_EQ(app.snapshot().projectId, alpha.id) << "the stale snapshot is not shown";
    EXPECT_EQ(core->paramsOf("system.snapshot").last().value("projectId").toString(), beta.id);

    core->releaseNext();
    ASSERT_TRUE(spinUntil([&] { return returned; }));
    EXPECT_EQ(app.snapshot().projectId, beta.id);
    // One fetch for the setup, one that was discarded and one repeated make three.
    EXPECT_EQ(core->count("system.snapshot"), 3);
}

TEST_F(RefreshTest, SnapshotFetchedWhileTheOutlineWriterChangedEntriesIsFetchedAgain) {
    const ProjectJson alpha("Alpha");
    serve(alpha.snapshot());
    core->hold("system.snapshot");
    AppModel &app = make();

    bool returned = false;
    auto task = refreshNoting(app, returned);
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; }));
    // The selection stays the same here. The raised generation alone must make the pass treat the
    // held reply as outdated, because it was requested before the entries changed.
    AppModelProbe::raiseOutlineGeneration(app);
    core->releaseNext();

    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; }));
    EXPECT_FALSE(returned);
    // This is the model's first fetch, so loading can end only through an applied snapshot or a
    // failure. A discarded reply is neither, and the flag stays set until the repeated fetch is
    // applied.
    EXPECT_TRUE(app.loading()) << "nothing was applied";
    core->releaseNext();
    ASSERT_TRUE(spinUntil([&] { return returned; }));
    EXPECT_EQ(app.snapshot().projectId, alpha.id);
    EXPECT_EQ(core->count("system.snapshot"), 2);
}

TEST_F(RefreshTest, FailedFetchReportsOnlyForTheSelectionItFetched) {
    struct Case {
        const char *name;
        bool selectionChanges;
        bool connectedAfter;
        std::optional<QString> errorAfter;
    };
    const Case cases[] = {
        {"selection unchanged", false, false, QStringLiteral("The local core is unavailable.")},
        {"selection changed", true, true, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppModelFixture fixture;
        const ProjectJson alpha("Alpha");
        fixture.serve(alpha.snapshot());
        AppModel &app = fixture.make();
        // A successful pass first makes the model connected, so the failure that follows is
        // reported through errorMessage and not through coreFailure, which serves a failure before
        // anything was shown.
        await(app.refresh());

        // The last field holds this one reply until it is released: the wait below sees a held
        // call although hold() was not used. That gives the time to change the selection while the
        // failure is pending.
        fixture.core->reply("system.snapshot",
                            FakeReply{{}, QStringLiteral("The local core is unavailable."), {}, true});
        bool returned = false;
        auto task = refreshNoting(app, returned);
        ASSERT_TRUE(spinUntil([&] { return fixture.core->heldCount() == 1; }));
        // After this change the pending failure belongs to a selection that is gone, so it must
        // leave both the connection state and the message alone.
        if (c.selectionChanges)
            app.setSelectedProjectID(newID());
        fixture.core->releaseNext();

        ASSERT_TRUE(spinUntil([&] { return returned; })) << "the waiting caller returns either way";
        EXPECT_EQ(app.connected(), c.connectedAfter);
        EXPECT_FALSE(app.loading());
        EXPECT_EQ(app.errorMessage(), c.errorAfter);
        ASSERT_TRUE(spinPastPosted()) << "what the failed pass handed on never ran";
        // The setup fetch and the failed one make two. Unlike an outdated snapshot, an outdated
        // failure does not lead to another fetch, so the count is the same in both rows.
        EXPECT_EQ(fixture.core->count("system.snapshot"), 2) << "a failure is not retried";
    }
}

// Before the workspace opened the screen says why, in place of the workspace; an alert would say it twice.
TEST_F(RefreshTest, FirstFailedFetchEndsLoadingAndShowsTheMessage) {
    core->reply("system.snapshot", FakeReply::failure("Kelm could not start its core."));
    AppModel &app = make();
    await(app.refresh());
    EXPECT_FALSE(app.loading());
    EXPECT_FALSE(app.connected());
    // Compare the failure after a successful pass, which goes to errorMessage. The two must not be
    // set together for one failure.
    EXPECT_EQ(app.coreFailure(), QStringLiteral("Kelm could not start its core."));
    EXPECT_EQ(app.errorMessage(), std::nullopt);
}

TEST_F(RefreshTest, UndecodableSnapshotShowsThePathOfTheBadValue) {
    const ProjectJson alpha("Alpha");
    QJsonObject broken = alpha.snapshot().object();
    // The insert replaces the number under this key with a string. The call itself still succeeds,
    // so the error can come only from decoding, and it has to end in the same state as a failed
    // first fetch.
    broken.insert("seq", "seven");
    core->reply("system.snapshot", FakeReply::ok(QJsonDocument(broken).toJson()));
    AppModel &app = make();
    await(app.refresh());
    ASSERT_TRUE(app.coreFailure());
    EXPECT_TRUE(app.coreFailure()->contains("seq: expected an integer")) << app.coreFailure()->toStdString();
    EXPECT_FALSE(app.connected());
}

TEST_F(RefreshTest, AppliedSnapshotAdoptsItsProjectAndStoresIt) {
    const ProjectJson alpha("Alpha");
    serve(alpha.snapshot());
    AppModel &app = make();
    await(app.refresh());

    // Nothing is selected yet, so the request names no project and the model adopts the one in the
    // reply.
    EXPECT_FALSE(core->paramsOf("system.snapshot").first().contains("projectId"));
    // The fallback of true makes a missing key fail the check as well: the request has to carry
    // the key with the value false.
    EXPECT_FALSE(core->paramsOf("system.snapshot").first().value("includeOrganizationWork").toBool(true));
    EXPECT_FALSE(core->paramsOf("system.snapshot").first().value("includeRunDetails").toBool(true));
    EXPECT_EQ(app.selectedProjectID(), alpha.id);
    EXPECT_EQ(defaults->string("selectedProject"), alpha.id);
    EXPECT_EQ(app.navigation(), "collections:" + alpha.collections.first()) << "the first collection opens";

    // A snapshot without a project clears the selection again, so the stored setting and the
    // navigation that came from Alpha have to go with it.
    SnapshotJson none;
    serve(none);
    await(app.refresh());
    EXPECT_EQ(app.selectedProjectID(), std::nullopt);
    EXPECT_FALSE(defaults->contains("selectedProject"));
    EXPECT_EQ(app.navigation(), std::nullopt) << "no collection to open";
    // A second Defaults object on the same file reads what was written, not what the first object
    // holds in memory.
    EXPECT_EQ(Defaults(defaults->filePath()).string("selectedProject"), std::nullopt)
        << "removed on disk too";
}

// A destination is kept when it still exists or does not depend on the project's collections. A
// missing collection leads to the first one left, or to none, and a missing organization project
// leads to the "all" page of its own section.
TEST_F(RefreshTest, NavigationIsRepairedAfterEachAppliedSnapshot) {
    const ProjectJson alpha("Alpha", 2);
    const QString otherProject = newID();
    struct Case {
        const char *name;
        std::optional<QString> before;
        bool emptyProject;
        std::optional<QString> after;
    };
    const QString first = "collections:" + alpha.collections.first();
    const QString member = "team:" + newID();
    // The two repairs differ in the prefix. A gone "roadmap:" collection becomes "collections:"
    // plus the first id, so the section changes, while "orgWork:" with an unknown project becomes
    // "orgWork:all" and stays in its section.
    const Case cases[] = {
        {"gone collection", "roadmap:" + newID(), false, first},
        {"gone collection, none left", "collections:" + newID(), true, std::nullopt},
        {"collection still there", "roadmap:" + alpha.collections.last(), false,
         "roadmap:" + alpha.collections.last()},
        {"team area stays", member, false, member},
        {"work overview stays", "work:all", false, "work:all"},
        {"gone organization project", "orgWork:" + otherProject, false, "orgWork:all"},
        {"organization all stays", "orgTeam:all", false, "orgTeam:all"},
        {"listed organization project stays", "orgTeam:" + alpha.id, false, "orgTeam:" + alpha.id},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppModelFixture fixture;
        SnapshotJson snapshot = alpha.snapshot();
        if (c.emptyProject)
            snapshot.collections = {};
        fixture.serve(snapshot);
        AppModel &app = fixture.make();
        // The destination is set before the first snapshot. It must therefore survive the step
        // that otherwise opens the first collection, or be repaired by it.
        app.setNavigation(c.before);
        await(app.refresh());
        EXPECT_EQ(app.navigation(), c.after);
    }
}

TEST_F(RefreshTest, WorkDataComesOnlyFromTheWorkSummaryAndIsCarriedOver) {
    const ProjectJson alpha("Alpha");
    SnapshotJson snapshot = alpha.snapshot();
    // This queued item has another id than the one in the work summary below, so the test can tell
    // which of the two sources is being shown.
    snapshot.work = workJson(QJsonArray{queuedJson(newID(), alpha.id)});
    serve(snapshot);
    core->hold("system.workSnapshot");
    const QString queued = newID();
    core->reply("system.workSnapshot",
                FakeReply{workSummaryJson(workJson(QJsonArray{queuedJson(queued, alpha.id)}),
                                          velocityJson("Europe/Oslo")),
                          {},
                          {},
                          true});
    AppModel &app = make();

    await(app.refresh());
    // The refresh returns while the work fetch is still held, which shows that callers of
    // refresh() do not wait for the work summary.
    EXPECT_FALSE(app.snapshot().work.queued) << "the snapshot's own work part is not shown";
    EXPECT_FALSE(app.workLoaded());

    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; }));
    core->releaseNext();
    ASSERT_TRUE(spinUntil([&] { return app.workLoaded(); }));
    ASSERT_TRUE(app.snapshot().work.queued);
    EXPECT_EQ(app.snapshot().work.queued->first().id, queued);
    ASSERT_TRUE(app.snapshot().velocity);
    EXPECT_EQ(app.snapshot().velocity->timezone, "Europe/Oslo");

    // Work fetches are still held and only one was released, so no second summary can have
    // arrived. What is shown after this refresh can come only from the earlier one.
    await(app.refresh());
    ASSERT_TRUE(app.snapshot().work.queued) << "the next snapshot carries the work summary over";
    EXPECT_EQ(app.snapshot().work.queued->first().id, queued);
    EXPECT_TRUE(app.snapshot().velocity);
}

TEST_F(RefreshTest, WorkSummaryWithoutVelocityShowsTheDecodingError) {
    const ProjectJson alpha("Alpha");
    serve(alpha.snapshot());
    core->reply("system.workSnapshot", FakeReply::ok(workSummaryJson(workJson(), std::nullopt)));
    AppModel &app = make();
    await(app.refresh());
    // The work summary is fetched apart from the pass that was awaited, so its decoding error may
    // arrive after refresh() has returned and has to be waited for.
    ASSERT_TRUE(spinUntil([&] { return app.errorMessage().has_value(); }));
    EXPECT_TRUE(app.errorMessage()->contains("velocity")) << app.errorMessage()->toStdString();
    EXPECT_FALSE(app.workLoaded());
    EXPECT_FALSE(app.snapshot().velocity);
    EXPECT_TRUE(app.connected()) << "the work summary does not touch the connection";
}

// The snapshots that arrive during a running cycle are remembered as one request. The held fetch
// is the first, and the three refreshes after it together add one more, which gives two and not
// four.
TEST_F(RefreshTest, SnapshotsAppliedDuringAWorkCycleCostOneMoreWorkFetch) {
    const ProjectJson alpha("Alpha");
    serve(alpha.snapshot());
    AppModelSettings settings = fastSettings(*defaults);
    settings.workSummaryDelay = 60ms;
    AppModel &app = make(settings);
    // The first work fetch is held, so the snapshots after it apply while its cycle runs however slowly
    // the machine goes.
    core->hold("system.workSnapshot");
    await(app.refresh());
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; }));
    for (int i = 0; i < 3; ++i)
        await(app.refresh());
    // The hold is lifted before the release so that the follow-up fetch is answered by itself. In
    // the other order it could be held as well, and the loop would not end.
    core->hold("system.workSnapshot", false);
    ASSERT_TRUE(core->releaseNext());
    ASSERT_TRUE(spinUntil([&] { return app.workLoaded() && core->count("system.workSnapshot") == 2; }));
    // The count may reach two while the loop is still running. Waiting for its end makes sure that
    // a third fetch, if the loop asked for one, is included in the check below.
    ASSERT_TRUE(spinUntil([&] { return !AppModelProbe::workLoopRunning(app); }))
        << "the work summary's loop never ended";
    EXPECT_EQ(core->count("system.workSnapshot"), 2)
        << "three snapshots during one cycle cost more than one fetch";
}

// Each change event restarts the wait. With events at 0, 100, 200, 300 and 400 ms and a debounce
// of 400 ms, the one refresh comes at about 800 ms, not at 400.
TEST_F(RefreshTest, FiveChangeEventsAHundredMillisecondsApartCauseOneRefresh) {
    const ProjectJson alpha("Alpha");
    serve(alpha.snapshot());
    AppModelSettings settings = fastSettings(*defaults);
    // Far longer than the events' spacing, so that a loaded machine that stretches a gap does not let the
    // refresh come between two of them.
    settings.changeDebounce = 400ms;
    // A periodic pass would add to the count, so its period is put far beyond the length of the
    // test.
    settings.periodicRefresh = 1h;
    AppModel &app = make(settings);
    await(app.start());
    const int before = core->count("system.snapshot");
    int passes = 0;
    QObject::connect(&app, &AppModel::refreshPassEnded, &app, [&] { ++passes; });

    QElapsedTimer sinceLast;
    for (int i = 0; i < 5; ++i) {
        if (i > 0)
            spinFor(100ms); // the spacing of the events is what is tested, not a wait for them
        core->emitChange();
        // Restarted with each event, so that in the end it measures from the last one. Were the
        // debounce counted from the first event, the value would be near zero when the refresh
        // comes.
        sinceLast.start();
    }
    ASSERT_TRUE(spinUntil([&] { return passes > 0; }, 3s)) << "the changes brought no refresh";
    // The bound lies 20 ms below the debounce to allow for a timer that fires slightly early.
    EXPECT_GE(sinceLast.elapsed(), 380);
    ASSERT_TRUE(spinPastPosted()) << "what the refresh handed on never ran";
    EXPECT_FALSE(AppModelProbe::refreshScheduled(app)) << "another refresh is on its way";
    EXPECT_EQ(core->count("system.snapshot"), before + 1);
}

// A failed fetch, whether the first or a later one, does not end the periodic refresh, since the
// core may answer again. The exit of the core does end it: the timer still ticks, but its ticks no
// longer fetch.
TEST_F(RefreshTest, PeriodicRefreshRunsUntilTheCoreEnds) {
    enum class Core { Answers, Fails, FailsOnceAfterStart, ExitsAfterStart };
    struct Case {
        const char *name;
        Core core;
        bool refreshesAgain;
    };
    const Case cases[] = {
        {"connected", Core::Answers, true},
        {"first fetch failed", Core::Fails, true},
        {"a fetch failed after connecting, and the core answers again", Core::FailsOnceAfterStart, true},
        {"core exited after connecting", Core::ExitsAfterStart, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppModelFixture fixture;
        if (c.core == Core::Fails)
            fixture.core->reply("system.snapshot", FakeReply::failure("The local core is unavailable."));
        else
            fixture.serve(ProjectJson("Alpha").snapshot());
        AppModel &app = fixture.make();
        await(app.start());
        if (c.core == Core::FailsOnceAfterStart) {
            ASSERT_TRUE(app.connected());
            // A core too busy to answer in time, then itself again: nothing but the periodic refresh asks.
            fixture.core->reply(
                "system.snapshot",
                FakeReply::failure("The local core did not respond. Refresh before retrying."));
            await(app.refresh());
            ASSERT_FALSE(app.connected());
            // The good reply is put back before the ticks are counted, and the test makes no
            // further call to refresh(). Only a periodic pass can bring the connection back.
            fixture.serve(ProjectJson("Alpha").snapshot());
        }
        if (c.core == Core::ExitsAfterStart) {
            ASSERT_TRUE(app.connected());
            // As with the real client, every call after the exit fails.
            fixture.core->reply("system.snapshot", FakeReply::failure("The local core stopped."));
            fixture.core->emitExit("The local core stopped.");
            ASSERT_TRUE(spinUntil([&] { return !app.connected(); }));
            // A pass already under way settles.
            ASSERT_TRUE(spinUntil([&] { return !app.refreshing(); })) << "the pass under way never ended";
            ASSERT_TRUE(spinPastPosted()) << "what the pass handed on never ran";
            ASSERT_FALSE(app.connected());
        }
        const int before = fixture.core->count("system.snapshot");
        int periods = 0;
        // Ticks are counted instead of time. Three of them prove that the periodic refresh had its
        // chances, so an unchanged count after the exit means that it declined to fetch and not
        // that the wait was too short.
        QObject::connect(&AppModelProbe::periodicTimer(app), &QTimer::timeout, &app, [&] { ++periods; });
        ASSERT_TRUE(spinUntil([&] { return periods >= 3; })) << "the periodic refresh's timer stopped";
        EXPECT_EQ(fixture.core->count("system.snapshot") > before, c.refreshesAgain);
        if (c.core == Core::FailsOnceAfterStart) {
            EXPECT_TRUE(spinUntil([&] { return app.connected(); })) << "\"Core unavailable\" stayed";
        }
        ASSERT_TRUE(spinUntil([&] { return !app.refreshing(); })) << "a periodic refresh never ended";
        app.stop();
    }
}

TEST_F(RefreshTest, AFollowerThatThrowsStopsNeitherTheRefreshesNorTheWorkSummary) {
    const ScopedDetachFailureHandler goesOn(&reportDetachFailure); // the throw is on purpose
    // A follower of the snapshot throws once, from a periodic pass or from the work summary's update. The
    // throw is reported, and the loop it ended starts again when next asked.
    struct Case {
        const char *name;
        bool duringRefresh;
        const char *goesOn; // called again afterwards
    };
    const Case cases[] = {
        {"refresh pass", true, "system.snapshot"},
        {"work summary", false, "system.workSnapshot"},
    };
    // A list keeps its elements in place as it grows, so the references held by coroutines from
    // earlier rows stay valid.
    std::list<bool> returns; // outlive their case: a caller left waiting may return later
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppModelFixture fixture;
        fixture.serve(ProjectJson("Alpha").snapshot());
        AppModel &app = fixture.make();
        await(app.start());
        // The first work summary has to be in before the follower is connected, so that the throw
        // hits a model whose two loops have each completed a round.
        ASSERT_TRUE(spinUntil([&] { return app.workLoaded(); }));
        bool thrown = false;
        QObject::connect(&app, &AppModel::snapshotChanged, &app, [&] {
            // The same signal comes from both sources, and refreshing() tells them apart: it is
            // true when a pass applies a snapshot and false when the work summary updates it. The
            // flag is set before the throw, so later signals pass through untouched.
            if (thrown || app.refreshing() != c.duringRefresh)
                return;
            thrown = true;
            throw std::runtime_error("the follower failed");
        });
        testing::internal::CaptureStderr();
        const bool threw = spinUntil([&] { return thrown; }, 2s);
        // Fetching the text also ends the capture, so it comes before the assertion, which could
        // otherwise leave the test with stderr still redirected.
        const std::string report = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(threw);
        EXPECT_NE(report.find("the follower failed"), std::string::npos) << report;

        bool &returned = returns.emplace_back(false);
        auto task = refreshNoting(app, returned);
        EXPECT_TRUE(spinUntil([&] { return returned; }, 2s)) << "a refresh after the throw returns";
        // The baseline is taken after the explicit refresh has been waited for, so further growth
        // comes from the model's own loops.
        const int before = fixture.core->count(c.goesOn);
        EXPECT_TRUE(spinUntil([&] { return fixture.core->count(c.goesOn) > before; }, 2s))
            << "the periodic refresh and the work summary go on";
        app.stop();
    }
}

TEST_F(RefreshTest, ReplySizeDecidesWhetherTheSnapshotMayBeCached) {
    const ProjectJson alpha("Alpha"), beta("Beta");
    const QJsonArray projects{alpha.project(), beta.project()};
    // The limit is inclusive: a reply of exactly cacheableReplyBytes may be cached, and one byte
    // more may not.
    for (const qsizetype size : {AppModel::cacheableReplyBytes, AppModel::cacheableReplyBytes + 1}) {
        SCOPED_TRACE(size);
        AppModelFixture fixture;
        const QByteArray bytes = alpha.snapshot(projects).bytes(size);
        // The row is meaningful only if the reply has exactly the requested size, so this is
        // checked before the model sees it.
        ASSERT_EQ(bytes.size(), size);
        fixture.core->reply("system.snapshot", FakeReply::ok(bytes));
        AppModel &app = fixture.make();
        await(app.refresh());
        const bool cacheable = size <= AppModel::cacheableReplyBytes;
        EXPECT_EQ(app.snapshotCacheable(), cacheable);

        fixture.core->reply("system.snapshot", FakeReply::ok(beta.snapshot(projects).bytes()));
        app.switchProject(beta.id);
        // Nothing is awaited after the switch. Whether the project being left goes into the cache
        // is settled by the time switchProject() returns.
        EXPECT_EQ(app.projectCache().contains(alpha.id), cacheable);
    }
}

TEST_F(RefreshTest, AppliedSnapshotTellsTheTeamModelItsProject) {
    const ProjectJson alpha("Alpha");
    serve(alpha.snapshot());
    AppModel &app = make();
    await(app.refresh());
    EXPECT_EQ(app.team().projectID(), alpha.id);
    // The project id is set within the pass, but the Team fetch runs on its own and has to be
    // waited for.
    ASSERT_TRUE(spinUntil([&] { return core->count("team.list") > 0; })) << "a Team refresh follows";
}

TEST_F(RefreshTest, CallersWaitingWhenTheModelGoesAwayStillReturn) {
    serve(ProjectJson("Alpha").snapshot());
    core->hold("system.snapshot");
    make();
    bool returned = false;
    auto task = refreshNoting(*model, returned);
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; }));
    // The model is destroyed with a caller suspended in refresh() and its fetch unanswered. The
    // held reply is released only afterwards, and the caller must still resume instead of staying
    // suspended for good.
    model.reset();
    core->releaseNext();
    EXPECT_TRUE(spinUntil([&] { return returned; }));
}

} // namespace
