// The storage window's state over a scripted core: loading and the newest-refresh rule, measuring, cleaning
// in chunks with Cancel, Keep, Restore, and editing and saving the clean-up policy.
#include "fake_core_fixture.h"
#include "storage_json.h"
#include "test_support.h"

#include "storage/storage_model.h"
#include "team/model/team_model.h"

#include <gtest/gtest.h>

namespace kelm {
namespace {

using namespace kelm::test;

// Members are built in the order they are declared, and that order is needed: the team model takes
// the core, and the storage model takes the team model. GoogleTest makes a new fixture for each
// test, so scripted replies, selection and policy edits do not carry over.
class StorageModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        core->reply("team.list", FakeReply::ok(R"({"members":[]})"));
        core->reply("team.overview", FakeReply::ok(R"({"members":[]})"));
        // These methods succeed with an empty object unless a test scripts them otherwise.
        // team.storage.clean is not among them, so each test that cleans sets its own reply.
        for (const char *method : {"team.storage.preview", "team.storage.keep", "team.workspace.restore",
                                   "team.storage.configure", "team.storage.cancel"})
            core->reply(method, FakeReply::ok("{}"));
        list({storedWorktreeJson("c1"), storedWorktreeJson("c2")});
        // The fixed time keeps the inactivity filter repeatable. Rows last used on 1 January are
        // 68 days old by then, well past the default five days, so they are listed without further
        // setup.
        storage.setClock([] { return QDateTime::fromString("2026-03-10T12:00:00Z", Qt::ISODate); });
    }

    // Sets what later list requests are answered with. Calling it does not refresh the model; a
    // test still has to await refresh().
    void list(const QJsonArray &worktrees, const QJsonObject &policy = storagePolicyJson()) {
        core->reply("team.storage.list", FakeReply::ok(storageBytes(storageListJson(worktrees, policy))));
    }

    // Gives the rows left after the project, inactivity and freed filters, in shown order, and not
    // everything the core sent.
    QStringList rowIDs() const {
        QStringList ids;
        for (const StoredWorktree &row : storage.rows())
            ids.append(row.id);
        return ids;
    }

    std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>();
    TeamModel team{core};
    StorageModel storage{team, std::nullopt, true};
};

TEST_F(StorageModelTest, OnlyTheNewestRefreshApplies) {
    await(storage.refresh(true));
    ASSERT_EQ(rowIDs(), (QStringList{"c1", "c2"}));

    // A periodic reload sent before a clean answers after the reload that follows it.
    core->hold("team.storage.list");
    // The task is kept and not awaited, because its request is held and awaiting it here would
    // never finish.
    QCoro::Task<void> older = storage.refresh(false);
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; }));
    // Ends holding for new requests only. The one already held stays out until releaseNext(),
    // which lets the newer refresh overtake it.
    core->hold("team.storage.list", false);
    list({storedWorktreeJson("c2")});
    await(storage.refresh(false));
    EXPECT_EQ(rowIDs(), (QStringList{"c2"}));
    // The late reply has to differ from what is shown, or applying it by mistake would go
    // unnoticed.
    list({storedWorktreeJson("c1"), storedWorktreeJson("c2")});
    core->releaseNext();
    await(std::move(older));
    EXPECT_EQ(rowIDs(), (QStringList{"c2"})) << "the older reply does not bring c1 back";
}

// Two refreshes at once, as an action's awaited reload and a periodic one make them: the earlier one shows
// as it ends, though the later one still waits, so the action shows its outcome. The stored policy comes
// only from the refresh that asked for it, never from one started before it.
TEST_F(StorageModelTest, AnEarlierRefreshShowsWhileALaterOneWaits) {
    // Each of the three lists has its own rows and its own revision, so the checks below can tell
    // which reply supplied the rows and which the policy.
    list({storedWorktreeJson("c1"), storedWorktreeJson("c2")}, storagePolicyJson(1));
    await(storage.refresh(true));
    core->hold("team.storage.list");
    list({storedWorktreeJson("c2")}, storagePolicyJson(2));
    QCoro::Task<void> earlier = storage.refresh(false);
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; })) << "the earlier refresh never asked";
    // Set after the earlier request was seen waiting, so the earlier refresh still brings c2 and
    // the later one c3.
    list({storedWorktreeJson("c3")}, storagePolicyJson(3));
    QCoro::Task<void> later = storage.refresh(true);
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 2; })) << "the later refresh never asked";

    ASSERT_TRUE(core->releaseNext());
    await(std::move(earlier));
    EXPECT_EQ(rowIDs(), (QStringList{"c2"}))
        << "the earlier refresh showed nothing while the later one waited";
    // The rows and the policy of one reply are treated apart: c2 is shown, but revision 2 from the
    // same reply is not taken, as that refresh was called with false.
    EXPECT_EQ(storage.policy().revision, 1) << "a refresh started before the reset put its stored policy in";

    ASSERT_TRUE(core->releaseNext());
    await(std::move(later));
    EXPECT_EQ(rowIDs(), (QStringList{"c3"}));
    EXPECT_EQ(storage.policy().revision, 3)
        << "the refresh that asked for the stored policy did not bring it";
}

TEST_F(StorageModelTest, AFailedListKeepsTheLastOneAndNamesTheBadPath) {
    await(storage.refresh(true));
    storage.setSelected("c1", true);
    QJsonObject bad = storedWorktreeJson("c3");
    // One undecodable worktree refuses the whole list. c1 in the same reply is fine, yet the rows
    // stay those of the last good list.
    bad.remove("recoveryBytes");
    list({storedWorktreeJson("c1"), bad});
    await(storage.refresh(false));
    EXPECT_EQ(rowIDs(), (QStringList{"c1", "c2"}));
    EXPECT_TRUE(
        storage.error().value_or("").contains("worktrees[1].recoveryBytes: required value is missing"))
        << storage.error().value_or("").toStdString();
    // The failed load leaves the selection alone too; pruning happens only when a new list is
    // accepted.
    EXPECT_EQ(storage.selected(), (QSet<QString>{"c1"}));

    // A successful list prunes the selection to worktrees that may still be cleaned, listed or not.
    QJsonObject kept = storedWorktreeJson("c1");
    // With canClean false, c1 has to drop out of the selection at the next good list.
    kept.insert("canClean", false);
    list({kept, storedWorktreeJson("c2")});
    storage.setSelected("c2", true);
    // Both worktrees belong to p1, so this filter hides them. c2 staying selected shows that
    // pruning goes by canClean and not by what is visible.
    storage.setProject("p2");
    await(storage.refresh(false));
    EXPECT_EQ(storage.selected(), (QSet<QString>{"c2"}));
    EXPECT_TRUE(storage.error().value_or("").contains("worktrees[1].recoveryBytes"))
        << "a successful refresh does not clear the error";
}

TEST_F(StorageModelTest, CleaningSendsChunksOf500AndCancelStopsBeforeTheNext) {
    QJsonArray worktrees;
    // 1,201 rows give two full chunks of 500 and a rest of 201, so both the full and the partial
    // chunk are covered.
    for (int i = 0; i < 1'201; ++i)
        worktrees.append(storedWorktreeJson(QString("w%1").arg(i)));
    list(worktrees);
    await(storage.refresh(true));
    ASSERT_EQ(storage.eligibleCount(), 1'201);

    // Answers with one cleaned result of 1,000 bytes for each id it was sent. Over all chunks that
    // makes 1,201,000 bytes, shown as 1.2 MB.
    core->on("team.storage.clean", [](const QJsonObject &params) {
        QJsonArray results;
        for (const QJsonValue &id : params.value("conversationIds").toArray())
            results.append(QJsonObject{{"id", id}, {"status", "cleaned"}, {"freedBytes", 1'000}});
        return FakeReply::ok(storageBytes({{"results", results}}));
    });
    await(storage.clean(storage.eligibleTargets()));
    QList<qsizetype> sizes;
    for (const QJsonObject &params : core->paramsOf("team.storage.clean"))
        sizes.append(params.value("conversationIds").toArray().size());
    EXPECT_EQ(sizes, (QList<qsizetype>{500, 500, 201}));
    EXPECT_EQ(storage.result().value_or("").toStdString(),
              "1201 cleaned · 0 kept · approximately 1.2 MB freed");

    core->hold("team.storage.clean");
    // The scripted list still holds all the worktrees, so the reload after the first clean leaves
    // 1,201 targets for this one.
    QCoro::Task<void> cleaning = storage.clean(storage.eligibleTargets());
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; }));
    // The range counts from 1 and describes the chunk now being sent, with thousands grouped.
    EXPECT_EQ(storage.progress(), QString::fromUtf8("Cleaning 1–500 of 1,201"));
    EXPECT_TRUE(storage.busy());
    // Cancel comes while the first chunk is out. That chunk's reply still counts: 500 cleaned at
    // 1,000 bytes each is 500 kB, and the 701 targets never sent are reported as kept.
    storage.cancel();
    core->releaseNext();
    await(std::move(cleaning));
    // Three requests came from the full clean above, so the cancelled one adds exactly one.
    EXPECT_EQ(core->count("team.storage.clean"), 4) << "no request after Cancel";
    EXPECT_GE(core->count("team.storage.cancel"), 1);
    EXPECT_EQ(storage.result().value_or("").toStdString(),
              "500 cleaned · 701 kept · approximately 500 kB freed");
    EXPECT_FALSE(storage.busy());
    EXPECT_TRUE(storage.selected().isEmpty());
}

TEST_F(StorageModelTest, CleanTargetsAreVisibleSelectedRowsAndAFailedChunkKeepsTheSelection) {
    list({storedWorktreeJson("c1"), withField(storedWorktreeJson("c2"), "projectId", "p2"),
          storedWorktreeJson("c3")});
    await(storage.refresh(true));
    for (const char *id : {"c1", "c2", "c3"})
        storage.setSelected(id, true);
    // All three rows stay selected, but only c2 is in p2. Targets are the selected rows that are
    // also visible, so a hidden selection is not cleaned.
    storage.setProject("p2");
    ASSERT_EQ(storage.selectedTargets().size(), 1);

    core->reply("team.storage.clean", FakeReply::failure("The core is busy."));
    // Counted before the clean, so the check below compares against this number and does not
    // depend on how many lists were loaded earlier.
    const int lists = core->count("team.storage.list");
    await(storage.clean(storage.selectedTargets()));
    EXPECT_EQ(core->paramsOf("team.storage.clean").last().value("conversationIds").toArray(),
              (QJsonArray{"c2"}));
    EXPECT_EQ(storage.error(), "The core is busy.");
    EXPECT_FALSE(storage.result());
    // After a failure the selection stays whole, so the owner can try again without selecting
    // anew.
    EXPECT_EQ(storage.selected().size(), 3);
    EXPECT_EQ(core->count("team.storage.list"), lists) << "no refresh after a failed chunk";

    // A successful reply without results means nothing was confirmed as cleaned, so the one target
    // sent is counted as kept.
    core->reply("team.storage.clean", FakeReply::ok("{}"));
    await(storage.clean(storage.selectedTargets()));
    EXPECT_EQ(storage.result(),
              QString::fromUtf8("0 cleaned · 1 kept · approximately ") + formattedBytes(0) + " freed");
    // A clean that succeeds clears the whole selection, including c1 and c3, which the project
    // filter had kept out of the request.
    EXPECT_TRUE(storage.selected().isEmpty());
}

TEST_F(StorageModelTest, MeasuringSkipsFreedAndBusyRowsAndGoesOnPastAFailure) {
    list({storedWorktreeJson("c1"), withField(storedWorktreeJson("c2"), "busy", true),
          withField(storedWorktreeJson("c3"), "removed", true), storedWorktreeJson("c4")});
    // Freed rows are normally hidden. Showing them puts c3 among the rows, so its absence from the
    // requests comes from the measuring rule and not from the filter.
    storage.setShowFreed(true);
    await(storage.refresh(true));
    // Only c1 fails, and it comes first, so a loop that stopped at the first failure would never
    // ask for c4.
    core->on("team.storage.preview", [](const QJsonObject &params) {
        return params.value("conversationId") == "c1" ? FakeReply::failure("The folder is gone.")
                                                      : FakeReply::ok("{}");
    });
    await(storage.measure());
    QStringList measured;
    for (const QJsonObject &params : core->paramsOf("team.storage.preview"))
        measured.append(params.value("conversationId").toString());
    EXPECT_EQ(measured, (QStringList{"c1", "c4"}));
    // The row's title is put before the core's message, since a bare message would not say which
    // of several folders failed.
    EXPECT_EQ(storage.error(), "Chat c1: The folder is gone.");
    EXPECT_FALSE(storage.busy());
}

TEST_F(StorageModelTest, RestoreReportsAndReloadsKeepFailureShowsTheMessage) {
    await(storage.refresh(true));
    // Taken by value, so the same row can be passed to both operations whatever happens to the
    // list in between.
    const StoredWorktree row = storage.rows().first();
    // The team list may have been requested before this point, so the check is for an increase and
    // not for a fixed count.
    const int teamLists = core->count("team.list");
    await(storage.restore(row));
    EXPECT_EQ(storage.result(), "Worktree restored.");
    EXPECT_GT(core->count("team.list"), teamLists) << "the Team model reloads";

    core->reply("team.storage.keep", FakeReply::failure("This worktree is busy."));
    await(storage.keep(row, true));
    // The whole object is compared, so an extra or missing parameter fails as well as a wrong one.
    EXPECT_EQ(core->paramsOf("team.storage.keep").last(),
              (QJsonObject{{"memberId", "m1"}, {"conversationId", "c1"}, {"kept", true}}));
    EXPECT_EQ(storage.error(), "This worktree is busy.");
    EXPECT_FALSE(storage.result()) << "the restore's result does not speak for a later operation";
}

TEST_F(StorageModelTest, PolicyEditsFollowTheRulesAndDaysStayInRange) {
    struct Step {
        const char *what;
        std::function<void()> edit;
        QString project;
        QString mode;
        qint64 days;
    };
    // The steps build on each other and must stay in this order. p2 becomes custom with 5 days,
    // goes to 6, and stays at 6 when the global count becomes 9. p1 took 5 days when switched off
    // and still has 5 after returning to inherit, because its entry is kept. Asking for 0 days
    // gives p2 1.
    const std::vector<Step> steps{
        {"untouched project", [] {}, "p1", "inherit", 5},
        {"off takes the global days", [&] { storage.setProjectMode("p1", "off"); }, "p1", "off", 5},
        {"custom starts at the global days", [&] { storage.setProjectMode("p2", "custom"); }, "p2", "custom",
         5},
        {"stepping up", [&] { storage.setProjectDays("p2", 6); }, "p2", "custom", 6},
        {"global change leaves custom alone", [&] { storage.setPolicyDays(9); }, "p2", "custom", 6},
        {"back to inherit keeps an entry", [&] { storage.setProjectMode("p1", "inherit"); }, "p1", "inherit",
         5},
        {"zero days is refused", [&] { storage.setProjectDays("p2", 0); }, "p2", "custom", 1},
    };
    for (const Step &step : steps) {
        step.edit();
        EXPECT_EQ(storage.projectMode(step.project), step.mode) << step.what;
        EXPECT_EQ(storage.projectDays(step.project), step.days) << step.what;
    }
    // p1 counts although its mode is inherit again: going back changes the entry's mode and does
    // not remove the entry.
    EXPECT_EQ(storage.policy().projects.size(), 2);
    storage.setPolicyDays(0);
    EXPECT_EQ(storage.policy().days, 1) << "0 would clean every worktree at once";
    // Values above the range are brought down to its upper end, as values below are brought up to
    // 1.
    storage.setPolicyDays(100'000);
    EXPECT_EQ(storage.policy().days, 3650);
}

TEST_F(StorageModelTest, SavingSendsThePolicyAndReloadsItWhileRefreshKeepsEdits) {
    QJsonObject stored = storagePolicyJson(3);
    list({storedWorktreeJson("c1")}, stored);
    await(storage.refresh(true));
    EXPECT_EQ(storage.policy().revision, 3);
    storage.setPolicyEnabled(true);
    storage.setPolicyDays(7);
    // The reply to this reload still says disabled and 5 days, so taking its policy would undo
    // both edits.
    await(storage.refresh(false));
    EXPECT_TRUE(storage.policy().enabled) << "a reload keeps unsaved edits";
    EXPECT_EQ(storage.policy().days, 7);

    // What the core stores after the save: the next revision and the time clean-up was switched
    // on. It has to be scripted before save(), because the save loads the list again.
    stored = withField(withField(withField(storagePolicyJson(4), "enabled", true), "days", 7), "enabledAt",
                       "2026-03-10T12:00:00Z");
    list({storedWorktreeJson("c1")}, stored);
    await(storage.save());
    // The request names the revision that was loaded, 3, and not the next one. enabledAt is not
    // sent; it comes back with the reload.
    EXPECT_EQ(
        core->paramsOf("team.storage.configure").last(),
        (QJsonObject{{"expectedRevision", 3}, {"enabled", true}, {"days", 7}, {"projects", QJsonObject{}}}));
    // Nothing else asked for the stored policy after the edits, so revision 4 can only have come
    // from the save's own reload.
    EXPECT_EQ(storage.policy().revision, 4);
    EXPECT_EQ(storage.result(), "Storage settings saved.");
    // The end of the grace period needs clean-up enabled and a readable enabledAt, and both
    // arrived with the reloaded list.
    ASSERT_TRUE(storage.snapshot()->policy.graceEndsAt());

    core->reply("team.storage.configure", FakeReply::failure("The settings changed elsewhere."));
    storage.setPolicyDays(8);
    await(storage.save());
    EXPECT_EQ(storage.error(), "The settings changed elsewhere.");
    EXPECT_EQ(storage.policy().days, 8) << "edits stay after a refusal";
}

TEST_F(StorageModelTest, ChangingTheDayCountMovesTheInactivityFilterAtOnce) {
    // At the fixed time c1 has been unused for exactly 3 days and c2 for 9. With the default 5
    // days only c2 is listed.
    list(
        {storedWorktreeJson("c1", "2026-03-07T12:00:00Z"), storedWorktreeJson("c2", "2026-03-01T12:00:00Z")});
    await(storage.refresh(true));
    EXPECT_EQ(rowIDs(), (QStringList{"c2"}));
    // Three days is c1's exact age, and the limit itself counts as inactive. No refresh follows,
    // so the rows have to be filtered again by the edit itself.
    storage.setPolicyDays(3);
    EXPECT_EQ(rowIDs(), (QStringList{"c1", "c2"}));
}

TEST_F(StorageModelTest, EditsSurviveTheReloadAfterAFailedOrSupersededLoad) {
    // The window asks for the stored policy when it shows; that load fails or is overtaken by a periodic
    // reload, the owner edits, and the next reload that succeeds must not put the stored policy back.
    struct Case {
        const char *what;
        bool failFirst;     // the load that asked for the stored policy fails
        bool overtakeFirst; // or is still out when a newer reload answers
        bool edit;          // the owner edits between the load and the reload
        bool expectEdited;  // the edits are shown after the reload; else the stored policy
    };
    const Case cases[] = {
        {"failed load, then edits", true, false, true, true},
        {"overtaken load, edits meanwhile", false, true, true, true},
        {"failed load, no edits: the stored policy still comes", true, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new model for each case, on the shared team model and core, so a policy loaded or
        // edited in one case cannot decide the next.
        StorageModel window{team, std::nullopt, true};
        // Twelve days differs both from the default 5 and from the edited 30, so the day count
        // alone tells which policy is in place.
        const QJsonObject stored = withField(storagePolicyJson(3), "days", 12);
        // Holds a task only in the overtaken case; the failed load is awaited at once and leaves
        // nothing to finish.
        std::optional<QCoro::Task<void>> first;
        if (c.failFirst) {
            core->reply("team.storage.list", FakeReply::failure("The core is busy."));
            await(window.refresh(true));
            ASSERT_TRUE(window.error());
        } else {
            core->hold("team.storage.list");
            first = window.refresh(true);
            ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; }));
            core->hold("team.storage.list", false);
        }
        if (c.edit) {
            window.setPolicyEnabled(true);
            window.setPolicyDays(30);
            window.setProjectMode("p1", "off");
        }
        // Replaces the scripted failure, if there was one, so the next reload succeeds and carries
        // the stored policy.
        list({storedWorktreeJson("c1")}, stored);
        // This reload does not ask for the stored policy. With no edits it still brings it,
        // because the load that did ask never delivered; after an edit it must not.
        await(window.refresh(false));
        // The overtaken reply comes in last. It belongs to a request for the stored policy, so
        // this is the moment when the edits could be lost. Awaiting it here also ends the task
        // before the model it works on goes out of scope.
        if (first) {
            core->releaseNext();
            await(std::move(*first));
        }
        if (c.expectEdited) {
            EXPECT_TRUE(window.policy().enabled);
            EXPECT_EQ(window.policy().days, 30);
            EXPECT_EQ(window.projectMode("p1"), "off");
        } else {
            EXPECT_EQ(window.policy().revision, 3);
            EXPECT_EQ(window.policy().days, 12);
        }
        // Reverting is loading afresh: the stored policy replaces the edits.
        await(window.refresh(true));
        // The stored policy has no project entries, so p1 returning to inherit shows that the
        // project edits are replaced along with the global ones.
        EXPECT_EQ(window.policy().revision, 3);
        EXPECT_FALSE(window.policy().enabled);
        EXPECT_EQ(window.policy().days, 12);
        EXPECT_EQ(window.projectMode("p1"), "inherit");
    }
}

} // namespace
} // namespace kelm
