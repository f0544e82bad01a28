// Selecting and loading a conversation, the member list, the overview and the coalesced refresh, over a
// scripted core.
#include "detached_waits.h"
#include "fake_core_fixture.h"
#include "quiet_core.h"
#include "team_json.h"
#include "test_support.h"

#include "team/model/team_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimer>

#include <functional>

namespace kelm {
// Whether the model's scheduled refresh is still to run or running.
class TeamModelProbe {
public:
    // Reads the model's own flag, so a test can wait for the real end of a refresh instead of
    // sleeping for a guessed time.
    static bool refreshScheduled(const TeamModel &team) { return team.m_refreshScheduled; }
};
} // namespace kelm

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

// Spins the loop until `team`'s scheduled refreshes, and what they handed on, have run.
::testing::AssertionResult scheduledRefreshesRan(const TeamModel &team) {
    // The order matters. The flag clears first, then the detached work the refresh started is
    // waited out, then the events posted to the loop. Counting calls before all three have passed
    // could miss a late one.
    if (!spinUntil([&] { return !TeamModelProbe::refreshScheduled(team); }))
        return ::testing::AssertionFailure() << "the scheduled refresh never ended";
    if (!spinPastDetached("the scheduled refresh") || !spinPastPosted())
        return ::testing::AssertionFailure() << "what the scheduled refresh handed on never ran";
    return ::testing::AssertionSuccess();
}

class TeamLoadingTest : public ::testing::Test {
protected:
    // Scripts the two calls a refresh makes besides the state. "team.state" has no default here;
    // tests that load a conversation script it themselves.
    void SetUp() override {
        core->reply("team.list", FakeReply::ok(compact(teamMembersJson({teamMemberJson("m1", "p1")}))));
        core->reply("team.overview", FakeReply::ok(R"({"members":[]})"));
        team.setRefreshDelay(20ms);
    }

    // Answers "team.state" for each conversation with its own record.
    void serveStates(const QMap<QString, QJsonObject> &byConversation, const QJsonObject &current) {
        core->on("team.state", [=](const QJsonObject &params) {
            const QString conversation = params.value("conversationId").toString();
            return FakeReply::ok(compact(byConversation.value(conversation, current)));
        });
    }

    // Empty both without a state and with a state that has no messages, so a test that must tell
    // these apart checks state() as well.
    QList<qint64> shownSeqs() const {
        QList<qint64> seqs;
        if (team.state())
            for (const TeamMessage &message : team.state()->messages)
                seqs.append(message.seq);
        return seqs;
    }

    // Declared before the model because members are built in this order and the model's
    // initializer uses the core.
    std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>();
    TeamModel team{core};
};

TEST_F(TeamLoadingTest, ANewModelIsEmptyAndQuiet) {
    EXPECT_TRUE(team.members().isEmpty());
    EXPECT_FALSE(team.state());
    EXPECT_FALSE(team.loading());
    EXPECT_FALSE(team.overviewLoaded());
    EXPECT_FALSE(team.error());
    EXPECT_TRUE(core->calls().isEmpty());
}

TEST_F(TeamLoadingTest, OnlyTheNewestSelectionIsShown) {
    core->hold("team.state");
    core->on("team.state", [](const QJsonObject &params) {
        const QString member = params.value("memberId").toString();
        // The reply names its conversation after the member asked for, "c-A" or "c-B", so the
        // final check tells whose reply is shown.
        return FakeReply{compact(teamStateJson(member, "c-" + member)), std::nullopt, 0ms, true};
    });
    QCoro::Task<void> first = team.load("A", std::nullopt);
    QCoro::Task<void> second = team.load("B", std::nullopt);
    // Both requests must be at the core before one is released. Held replies leave in the order
    // they came, so the first release is then A's.
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 2; }));
    EXPECT_TRUE(team.loading());
    ASSERT_TRUE(releaseAndSettle(*core)) << "A's reply never came";
    EXPECT_FALSE(team.state()) << "A's reply is dropped";
    EXPECT_TRUE(team.loading()) << "loading belongs to B's load";
    ASSERT_TRUE(core->releaseNext());
    await(std::move(second));
    await(std::move(first));
    ASSERT_TRUE(team.state());
    EXPECT_EQ(team.state()->conversationId, "c-B");
    EXPECT_EQ(team.memberId(), "B");
    EXPECT_FALSE(team.loading());
    // With no conversation chosen, the request leaves the key out altogether.
    const QJsonObject params = core->paramsOf("team.state").first();
    EXPECT_EQ(params.value("historyOnly"), true);
    EXPECT_FALSE(params.contains("conversationId"));
}

// Two reads of the open conversation at once, as an awaited refresh and a scheduled one make them: the
// earlier one shows what it read as it ends, though the later one still waits, so a caller that awaited it
// sees the state it asked after (a switch that applies at once shows its stored value from it).
TEST_F(TeamLoadingTest, AnEarlierReadShowsWhileALaterOneWaits) {
    // The three scripted states hold one, two and three messages, so the number shown tells which
    // read it came from. This first one opens c1, so the two reads that follow are rereads of a
    // shown conversation.
    core->reply("team.state", FakeReply::ok(compact(teamStateJson("m1", "c1", teamMessagesJson(1, 1)))));
    await(team.load("m1", QString("c1")));
    core->hold("team.state");
    core->reply("team.state", FakeReply::ok(compact(teamStateJson("m1", "c1", teamMessagesJson(1, 2)))));
    QCoro::Task<void> earlier = team.load("m1", QString("c1"));
    // Wait before changing the script: a call gets the reply scripted when it arrives, even if it
    // is held. Changing it sooner could hand the earlier read the three messages meant for the
    // later one.
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; })) << "the earlier read never asked";
    core->reply("team.state", FakeReply::ok(compact(teamStateJson("m1", "c1", teamMessagesJson(1, 3)))));
    QCoro::Task<void> later = team.load("m1", QString("c1"));
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 2; })) << "the later read never asked";

    ASSERT_TRUE(core->releaseNext());
    await(std::move(earlier));
    EXPECT_EQ(shownSeqs(), (QList<qint64>{1, 2}))
        << "the earlier read showed nothing while the later one waited";
    // The later read is still held here, yet the model is not loading, because it already shows
    // the conversation being read.
    EXPECT_FALSE(team.loading());

    ASSERT_TRUE(core->releaseNext());
    await(std::move(later));
    EXPECT_EQ(shownSeqs(), (QList<qint64>{1, 2, 3}));
}

// The same two reads ending in the other order: the earlier one, ending last, neither puts back what it read
// nor reports its failure.
TEST_F(TeamLoadingTest, AnEarlierReadThatEndsLastChangesNothing) {
    // Each row is what the earlier read ends with once the later one has already shown its state.
    const struct {
        const char *name;
        FakeReply earlier;
    } cases[] = {
        {"an older state", FakeReply::ok(compact(teamStateJson("m1", "c1", teamMessagesJson(1, 2))))},
        {"a failure", FakeReply::failure("The core is busy.")},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // A core and model of its own for each row, so that no shown state, error or held reply
        // reaches the next one.
        std::shared_ptr<FakeCore> scripted = std::make_shared<FakeCore>();
        TeamModel model{scripted};
        scripted->reply("team.state",
                        FakeReply::ok(compact(teamStateJson("m1", "c1", teamMessagesJson(1, 1)))));
        await(model.load("m1", QString("c1")));
        scripted->hold("team.state");
        scripted->reply("team.state", row.earlier);
        QCoro::Task<void> earlier = model.load("m1", QString("c1"));
        ASSERT_TRUE(spinUntil([&] { return scripted->heldCount() == 1; })) << "the earlier read never asked";

        // Ends the holding for new calls only. The earlier read stays held until releaseNext,
        // which lets the later read overtake it.
        scripted->hold("team.state", false);
        scripted->reply("team.state",
                        FakeReply::ok(compact(teamStateJson("m1", "c1", teamMessagesJson(1, 3)))));
        await(model.load("m1", QString("c1")));
        ASSERT_TRUE(model.state());
        ASSERT_EQ(model.state()->messages.size(), 3);

        // Now the outdated result arrives. If it were applied, the first row would drop back from
        // three messages to two and the second would set the error.
        ASSERT_TRUE(scripted->releaseNext());
        await(std::move(earlier));
        ASSERT_TRUE(model.state());
        EXPECT_EQ(model.state()->messages.size(), 3) << "the earlier read put back what it read";
        EXPECT_FALSE(model.error()) << "the earlier read reported its failure";
    }
}

TEST_F(TeamLoadingTest, PagesJoinOnlyWhenTheyOverlap) {
    // One load of `shown` followed by one of `reloaded`. In the first row 1 to 10 and 6 to 12
    // share i6 to i10, so 1 to 5 stay in front of the reload. In the second, joining 1 to 5 with
    // 20 to 22 would hide a gap from 6 to 19, so the old page goes, and its cursor with it. In the
    // last, i6 joins the pages and "moved" is kept at 7, not at 2, which gives 1, 3, 6, 7.
    struct Case {
        const char *name;
        QJsonArray shown;
        std::optional<qint64> shownNextBefore;
        QJsonArray reloaded;
        QList<qint64> expected;
        std::optional<qint64> nextBefore;
    } cases[] = {
        {"overlap keeps the older messages and the cursor",
         teamMessagesJson(1, 10),
         1,
         teamMessagesJson(6, 12),
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         1},
        {"no shared item: only the new page",
         teamMessagesJson(1, 5),
         1,
         teamMessagesJson(20, 22),
         {20, 21, 22},
         std::nullopt},
        {"empty reload", teamMessagesJson(1, 5), 1, QJsonArray{}, {}, std::nullopt},
        // An item the reload carries under a newer seq leaves the older page from where it was.
        {"a moved item in the middle of the older page",
         QJsonArray{teamMessageJson(1, "i1"), teamMessageJson(2, "moved"), teamMessageJson(3, "i3"),
                    teamMessageJson(6, "i6")},
         1,
         QJsonArray{teamMessageJson(6, "i6"), teamMessageJson(7, "moved")},
         {1, 3, 6, 7},
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new model per row, so the first load has no earlier page to join with.
        TeamModel model{core};
        QJsonObject shown = teamStateJson("m1", "c1", c.shown);
        // The cursor goes into the first record and never into the reload, so an expected cursor
        // of 1 can only have been kept from the older page.
        if (c.shownNextBefore)
            shown.insert("nextBefore", *c.shownNextBefore);
        core->reply("team.state", FakeReply::ok(compact(shown)));
        await(model.load("m1", QString("c1")));
        core->reply("team.state", FakeReply::ok(compact(teamStateJson("m1", "c1", c.reloaded))));
        await(model.load("m1", QString("c1")));
        QList<qint64> seqs;
        for (const TeamMessage &message : model.state()->messages)
            seqs.append(message.seq);
        EXPECT_EQ(seqs, c.expected);
        EXPECT_EQ(model.state()->nextBefore, c.nextBefore);
    }
}

TEST_F(TeamLoadingTest, LeftConversationsAreParkedAndUsedOnReturn) {
    QJsonObject first = teamStateJson("m1", "c0", teamMessagesJson(1, 10));
    first.insert("nextBefore", 1);
    core->reply("team.state", FakeReply::ok(compact(first)));
    await(team.load("m1", QString("c0")));

    // Leave it for ten others: the eleventh departure empties the cache first.
    for (int i = 1; i <= 10; ++i) {
        // Loading c1 parks c0, loading c2 parks c1, and so on: the load of ci is the i-th
        // departure. After c10 the cache holds ten pages, c0 to c9.
        core->reply("team.state", FakeReply::ok(compact(
                                      teamStateJson("m1", QString("c%1").arg(i), teamMessagesJson(1, 2)))));
        await(team.load("m1", QString("c%1").arg(i)));
        EXPECT_EQ(team.historyPages().size(), i) << i;
    }
    core->reply("team.state", FakeReply::ok(compact(teamStateJson("m1", "c11"))));
    // This departure leaves c10 while ten pages are parked, so those are dropped and c10 becomes
    // the only entry.
    await(team.load("m1", QString("c11")));
    EXPECT_EQ(team.historyPages().size(), 1) << "emptied before the eleventh page was stored";
    EXPECT_TRUE(team.historyPages().contains("c10"));

    // Back to c10: its parked page joins and leaves the cache.
    core->reply("team.state", FakeReply::ok(compact(teamStateJson("m1", "c10", teamMessagesJson(2, 3)))));
    // Selecting takes effect before the core is asked: the old state goes and loading begins at
    // once. The parked page is not shown by itself; it waits for the read to join with.
    team.prepareSelection("m1", QString("c10"));
    EXPECT_TRUE(team.loading());
    EXPECT_FALSE(team.state());
    await(team.load("m1", QString("c10")));
    // The parked page held 1 and 2 and the read brings 2 and 3. They share i2, so 1 is kept in
    // front.
    EXPECT_EQ(shownSeqs(), (QList<qint64>{1, 2, 3}));
    EXPECT_FALSE(team.historyPages().contains("c10"));
}

// Another member's conversation and back: what the first member showed shows again at once, however long
// the core takes to read it again, and the read then brings it up to date. A conversation other than the
// one it showed waits for its read.
TEST_F(TeamLoadingTest, AMemberChosenAgainShowsWhatItShowedWhileItIsReadAgain) {
    core->reply("team.state", FakeReply::ok(compact(teamStateJson("m1", "c1", teamMessagesJson(1, 3)))));
    await(team.load("m1", std::nullopt));
    core->reply("team.state", FakeReply::ok(compact(teamStateJson("m2", "c2", teamMessagesJson(1, 1)))));
    await(team.load("m2", std::nullopt));

    // The two ways back to the first member. Each is a function, not a started task, so that the
    // reply can be scripted and held before the load begins.
    struct Case {
        const char *way;
        std::function<QCoro::Task<void>()> back;
    };
    const Case cases[] = {
        {"load", [&] { return team.load("m1", std::nullopt); }},
        {"selection prepared first",
         [&] {
             team.prepareSelection("m1", QString("c1"));
             return team.load("m1", QString("c1"));
         }},
    };
    // The number of messages c1 last showed. The first pass scripts 4, so 3 are expected while the
    // read is held and 4 after it; the second pass scripts 5 and expects 4, then 5.
    int served = 3;
    for (const Case &c : cases) {
        core->hold("team.state");
        core->reply("team.state",
                    FakeReply::ok(compact(teamStateJson("m1", "c1", teamMessagesJson(1, ++served)))));
        QCoro::Task<void> back = c.back();
        ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; })) << c.way;
        EXPECT_FALSE(team.loading()) << c.way;
        ASSERT_TRUE(team.state()) << c.way;
        EXPECT_EQ(team.state()->conversationId, "c1") << c.way;
        EXPECT_EQ(shownSeqs().size(), served - 1) << c.way << ": what it showed when left";
        // Switched off before the release so that the load of m2 at the end of the pass is not
        // held as well.
        core->hold("team.state", false);
        ASSERT_TRUE(core->releaseNext());
        await(std::move(back));
        EXPECT_EQ(shownSeqs().size(), served) << c.way << ": brought up to date";

        // Goes back to m2, so that the next way also starts from another member's conversation.
        core->reply("team.state", FakeReply::ok(compact(teamStateJson("m2", "c2", teamMessagesJson(1, 1)))));
        await(team.load("m2", std::nullopt));
    }

    // What m1 last showed is c1, so asking for c3 finds nothing to show at once: the state is
    // empty and the model is loading until the read ends.
    core->hold("team.state");
    core->reply("team.state", FakeReply::ok(compact(teamStateJson("m1", "c3", teamMessagesJson(1, 1)))));
    QCoro::Task<void> other = team.load("m1", QString("c3"));
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; }));
    EXPECT_TRUE(team.loading()) << "another conversation of the member";
    EXPECT_FALSE(team.state());
    core->hold("team.state", false);
    ASSERT_TRUE(core->releaseNext());
    await(std::move(other));
}

TEST_F(TeamLoadingTest, OneWorkspaceCheckWhoseBlockerOutlivesReloads) {
    QJsonObject checking = teamStateJson("m1", "c1");
    checking.insert("workspaceChecking", true);
    // A record that says the workspace is still being checked makes the model ask for the result
    // itself, with "team.workspace.display". That reply is held so that a reload can fall in the
    // middle of the check.
    core->reply("team.state", FakeReply::ok(compact(checking)));
    core->hold("team.workspace.display");
    core->reply("team.workspace.display",
                FakeReply{R"({"workspaceBlocker":"The folder is gone.","workspaceBranch":null})",
                          std::nullopt, 0ms, true});
    await(team.load("m1", QString("c1")));
    EXPECT_TRUE(team.workspaceCheckRunning());
    await(team.load("m1", QString("c1")));
    EXPECT_EQ(core->count("team.workspace.display"), 1) << "a reload during the check starts no second";
    ASSERT_TRUE(core->releaseNext());
    // The result arrives outside any task the test could await, so the loop is spun until the flag
    // in the shown state turns false.
    ASSERT_TRUE(spinUntil([&] { return team.state()->workspaceChecking == false; }));
    EXPECT_EQ(team.state()->workspaceBlocker, "The folder is gone.");
    EXPECT_FALSE(team.state()->acceptsComposerInput());

    await(team.load("m1", QString("c1"))); // the core still says "checking"
    // The finished result wins over the record just read: otherwise this reload would set the flag
    // back to true, lose the blocker and start a second check.
    EXPECT_EQ(team.state()->workspaceChecking, false);
    EXPECT_EQ(team.state()->workspaceBlocker, "The folder is gone.");
    EXPECT_EQ(core->count("team.workspace.display"), 1);

    // A failed check becomes the blocker, never the model's error.
    TeamModel other{core};
    // The finished check belongs to the first model. This one has none for c1, so it asks again
    // and gets the failure.
    core->reply("team.state", FakeReply::ok(compact(checking)));
    core->hold("team.workspace.display", false);
    core->reply("team.workspace.display", FakeReply::failure("Git is not installed."));
    await(other.load("m1", QString("c1")));
    ASSERT_TRUE(spinUntil([&] { return other.state()->workspaceChecking == false; }));
    EXPECT_EQ(other.state()->workspaceBlocker, "Git is not installed.");
    EXPECT_FALSE(other.error());
}

TEST_F(TeamLoadingTest, ReconnectsOnceAndOnlyWithAgentAccess) {
    // Reconnecting needs the member in the list, so the list is read before the conversation is
    // opened.
    await(team.refreshMembers());
    // Counts the reads of one scenario: the first finds the conversation disconnected, later ones
    // find it ready. It is set back to 0 before each further open, so that each model meets a
    // disconnected conversation first.
    int loads = 0;
    core->on("team.state", [&](const QJsonObject &) {
        ++loads;
        return FakeReply::ok(compact(teamStateJson("m1", "c1", {}, loads == 1 ? "disconnected" : "ready")));
    });
    core->reply("team.connect", FakeReply::ok("{}"));
    QSignalSpy opened(&team, &TeamModel::conversationOpened);

    // With access off the conversation still opens and is announced once; it just stays
    // disconnected.
    await(team.openConversation("m1", QString("c1"), false));
    EXPECT_EQ(core->count("team.connect"), 0) << "agent access is off";
    EXPECT_EQ(opened.count(), 1);

    loads = 0;
    TeamModel allowed{core};
    await(allowed.refreshMembers());
    QCoro::Task<void> a = allowed.openConversation("m1", QString("c1"), true);
    await(std::move(a));
    EXPECT_EQ(core->count("team.connect"), 1);
    EXPECT_EQ(core->paramsOf("team.connect").first().value("conversationId"), "c1");
    // Ready is served from the second read on, so this status proves that the model read the state
    // again after the connect.
    EXPECT_EQ(allowed.state()->status, "ready") << "reloaded after connecting";
    await(allowed.connectLoadedConversation("m1", true));
    EXPECT_EQ(core->count("team.connect"), 1) << "a ready conversation is not reconnected";

    // A member the list does not hold, or a blocked folder, is not reconnected either.
    TeamModel stranger{core};
    // This model never read the member list, so it does not know m1 even though access is allowed.
    // The count is shared by all models on this core and therefore stays at the 1 from before.
    loads = 0;
    await(stranger.openConversation("m1", QString("c1"), true));
    EXPECT_EQ(core->count("team.connect"), 1);

    // A failed connect is the model's error.
    TeamModel failing{core};
    await(failing.refreshMembers());
    loads = 0;
    core->reply("team.connect", FakeReply::failure("Sign in to Codex first."));
    await(failing.openConversation("m1", QString("c1"), true));
    EXPECT_EQ(failing.error(), "Sign in to Codex first.");
}

TEST_F(TeamLoadingTest, FailuresLandInErrorOnlyWhileCurrent) {
    // A reply that arrives but lacks a required field counts as a failure too. The error names the
    // field, and loading ends as it does after a good reply.
    core->reply("team.state", FakeReply::ok(R"({"codexExecutable":"codex"})"));
    await(team.load("m1", std::nullopt));
    ASSERT_TRUE(team.error());
    EXPECT_TRUE(team.error()->contains("conversations")) << team.error()->toStdString();
    EXPECT_FALSE(team.loading());

    core->reply("team.state", FakeReply::ok(compact(teamStateJson("m1", "c1"))));
    await(team.load("m1", std::nullopt));
    EXPECT_EQ(team.conversationId(), "c1");
    // Unlike the first failure, this one meets a conversation already shown. The core's message
    // becomes the error and the record stays beside it.
    core->reply("team.state", FakeReply::failure("This Team member no longer exists."));
    await(team.load("m1", QString("c1")));
    EXPECT_EQ(team.error(), "This Team member no longer exists.");
    EXPECT_TRUE(team.state()) << "a failed reload keeps the record";
}

// A conversation that no longer exists is read again by each refresh. Choosing its member again opens the
// member's own conversation, also while such a read is on its way.
TEST_F(TeamLoadingTest, ChoosingTheMemberAgainLeavesAMissingConversationEvenWhileARefreshRereadsIt) {
    const QString missing =
        "This conversation no longer exists. Open the member again to see its conversations.";
    // Fails for "gone" alone. A request without a conversation reads as an empty string here and
    // gets "current", the member's own conversation.
    core->on("team.state", [=](const QJsonObject &params) {
        if (params.value("conversationId").toString() == "gone")
            return FakeReply::failure(missing);
        return FakeReply::ok(compact(teamStateJson("m1", "current")));
    });
    // Both passes use the same model, so the second starts with "current" shown and has to lose it
    // to the failed load of "gone" again.
    for (const bool rereading : {false, true}) {
        SCOPED_TRACE(rereading ? "while a refresh reads it again" : "with nothing on its way");
        await(team.load("m1", QString("gone")));
        ASSERT_EQ(team.error(), missing);
        // Optional because one pass has no refresh. It is declared out here so that the task lives
        // on across reopenMember and can be awaited after it.
        std::optional<QCoro::Task<void>> refresh;
        if (rereading) {
            core->hold("team.state");
            refresh.emplace(team.refresh());
            ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; }));
            ASSERT_TRUE(team.loading());
            // The refresh's read stays held, while the read that reopenMember makes goes straight
            // through and ends first.
            core->hold("team.state", false);
        }
        await(team.reopenMember("m1", false));
        if (refresh) {
            // The failure for "gone" arrives after "current" is shown. The checks below would find
            // its message in the error if it still counted.
            ASSERT_TRUE(core->releaseNext());
            await(std::move(*refresh));
        }
        ASSERT_TRUE(team.state()) << "choosing the member again shows \""
                                  << team.error().value_or("no message").toStdString()
                                  << "\" and no conversation";
        EXPECT_EQ(team.state()->conversationId, "current");
        EXPECT_FALSE(team.error());
        EXPECT_FALSE(team.loading());
    }
}

TEST_F(TeamLoadingTest, FirstLoadSeedsDraftImagesOnce) {
    const QJsonObject image{{"id", "x1"},       {"name", "a.png"}, {"mimeType", "image/png"},
                            {"path", "/a.png"}, {"byteCount", 3},  {"width", 1},
                            {"height", 1}};
    QJsonObject state = teamStateJson("m1", "c1");
    state.insert("draftAttachments", QJsonArray{image});
    core->reply("team.state", FakeReply::ok(compact(state)));
    await(team.load("m1", QString("c1")));
    const TeamConversationKey key{"m1", "c1"};
    ASSERT_EQ(team.draft(key).images.size(), 1);
    // Adds text, so the next load is tested against a draft the user has changed.
    team.editDraft(key, "Hello");

    // The core now offers two images, x1 and x2. The draft keeps the one it was seeded with: a
    // later load neither adds x2 nor doubles x1, nor does it touch the text.
    state.insert("draftAttachments", QJsonArray{image, withValue(image, "id", "x2")});
    core->reply("team.state", FakeReply::ok(compact(state)));
    await(team.load("m1", QString("c1")));
    EXPECT_EQ(team.draft(key).images.size(), 1) << "later loads leave the images alone";
    EXPECT_EQ(team.draft(key).text, "Hello");
}

TEST_F(TeamLoadingTest, ProjectSwitchUsesTheMemberCache) {
    // Scripts a list of one member whose id carries the project, "m-A" for A, so a check can tell
    // which project's list is shown.
    auto members = [&](const QString &project) {
        core->reply("team.list",
                    FakeReply::ok(compact(teamMembersJson({teamMemberJson("m-" + project, project)}))));
    };
    members("A");
    team.selectProject(QString("A"));
    await(team.refreshMembers());
    team.selectProject(QString("B"));
    // B has not been read yet, so its list is empty at once; A's members must not remain on screen
    // under another project.
    EXPECT_TRUE(team.members().isEmpty());
    team.selectProject(QString("A"));
    ASSERT_EQ(team.members().size(), 1) << "shown before team.list returns";
    EXPECT_EQ(team.members().first().id, "m-A");

    // These projects are selected without reading their lists, yet they take places in the cache.
    // It holds three at most, so four push A out.
    for (const char *other : {"C", "D", "E", "F"})
        team.selectProject(QString(other));
    team.selectProject(QString("A"));
    EXPECT_TRUE(team.members().isEmpty()) << "A fell out after four other projects";
    EXPECT_LE(team.memberCacheOrder().size(), 3);

    // With no project selected the list still has a place in the cache, under the key
    // "organization".
    team.selectProject(std::nullopt);
    team.selectProject(QString("B"));
    EXPECT_TRUE(team.memberCacheOrder().contains("organization"));

    // A reply for a project left meanwhile, or from before a member mutation, is ignored.
    core->hold("team.list");
    members("B");
    // B's list is asked for and held, then C is selected. When the reply comes it belongs to a
    // project no longer shown, so C stays empty.
    QCoro::Task<void> stale = team.refreshMembers();
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; }));
    team.selectProject(QString("C"));
    core->releaseNext();
    await(std::move(stale));
    EXPECT_TRUE(team.members().isEmpty());

    QCoro::Task<void> renamed = team.refreshMembers();
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; }));
    // The project stays C this time. The mutation alone makes the request outdated, since its
    // reply may describe the members as they were before the change.
    team.noteMemberMutation();
    core->releaseNext();
    await(std::move(renamed));
    EXPECT_TRUE(team.members().isEmpty());
}

TEST_F(TeamLoadingTest, RefreshesCoalesce) {
    for (int i = 0; i < 10; ++i)
        team.scheduleRefresh();
    // Waits for the first overview call before waiting for the end, so the counts below are taken
    // after a refresh has really run.
    ASSERT_TRUE(spinUntil([&] { return core->count("team.overview") == 1; }));
    ASSERT_TRUE(scheduledRefreshesRan(team));
    EXPECT_EQ(core->count("team.list"), 1);
    EXPECT_EQ(core->count("team.overview"), 1);
    EXPECT_TRUE(team.overviewLoaded());

    // Holding the member list stops the second refresh halfway, so the two requests that follow
    // arrive while it runs.
    core->hold("team.list");
    team.scheduleRefresh();
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; }));
    team.scheduleRefresh();
    team.scheduleRefresh();
    core->hold("team.list", false);
    core->releaseNext();
    // One overview from the first part, one from the held refresh and one for both requests made
    // during it: 3. Running each request by itself would give 4, and dropping them would give 2.
    ASSERT_TRUE(spinUntil([&] { return core->count("team.overview") == 3; }));
    ASSERT_TRUE(scheduledRefreshesRan(team));
    EXPECT_EQ(core->count("team.overview"), 3) << "exactly one more refresh";

    // Released while a refresh waits: no call afterwards.
    const int before = int(core->calls().size());
    {
        TeamModel gone{core};
        gone.setRefreshDelay(20ms);
        gone.scheduleRefresh();
    }
    // A timer started after the gone model's, and longer, fires after it would have.
    bool past = false;
    // The destroyed model's delay was 20ms. This timer starts later and runs for 40ms, so once it
    // has fired the other would have been due, and a call it made would be in the count.
    QTimer::singleShot(40ms, Qt::PreciseTimer, &team, [&] { past = true; });
    ASSERT_TRUE(spinUntil([&] { return past; })) << "the later timer never fired";
    ASSERT_TRUE(spinPastPosted()) << "what the timers handed on never ran";
    EXPECT_EQ(core->calls().size(), before);
}

// Two refreshes at once, as screens ask for them: the earlier one's overview, ending last, neither replaces
// the later one's nor reports its failure.
TEST_F(TeamLoadingTest, AnEarlierOverviewThatEndsLastChangesNothing) {
    // The name is the one part of the record that differs, so it tells which refresh the shown
    // overview came from.
    const auto overviewOf = [](const char *name) {
        return FakeReply::ok(QByteArray(R"({"members":[{"id":"m1","name":")") + name +
                             R"(","status":"ready","revoked":false,"unreadCount":0,"needsInputCount":0,)"
                             R"("conversations":[]}]})");
    };
    const struct {
        const char *name;
        FakeReply earlier;
    } cases[] = {
        {"an older overview", overviewOf("Before")},
        {"a failure", FakeReply::failure("The core is busy.")},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // Core and model hide the fixture's of the same names, so each row starts without an
        // overview or an error. SetUp did not script this core, hence the member list on the next
        // line.
        std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>();
        core->reply("team.list", FakeReply::ok(compact(teamMembersJson({teamMemberJson("m1", "p1")}))));
        TeamModel team{core};
        core->reply("team.overview", row.earlier);
        // Holds the overview alone; the refresh's other calls go through.
        core->hold("team.overview");
        QCoro::Task<void> earlier = team.refresh();
        ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; })) << "the earlier refresh never asked";

        // New calls are answered at once from here, so the second refresh ends while the first
        // still waits for its overview.
        core->hold("team.overview", false);
        core->reply("team.overview", overviewOf("After"));
        await(team.refresh());
        ASSERT_EQ(team.overviewMembers().size(), 1);
        ASSERT_EQ(team.overviewMembers().first().name, "After");

        // Lets out the older result last. The first row would bring back "Before", the second
        // would set overviewError, if order of arrival decided.
        ASSERT_TRUE(core->releaseNext());
        await(std::move(earlier));
        ASSERT_EQ(team.overviewMembers().size(), 1);
        EXPECT_EQ(team.overviewMembers().first().name, "After")
            << "the earlier refresh put back its overview";
        EXPECT_FALSE(team.overviewError()) << "the earlier refresh reported its failure";
    }
}

// Two refreshes at once that end in the order they started: the earlier one shows what it read as soon as it
// ends, though the later one still waits, so a caller that awaited it sees its overview.
TEST_F(TeamLoadingTest, AnEarlierOverviewShowsWhileALaterOneWaits) {
    const auto overviewOf = [](const char *name) {
        return FakeReply::ok(QByteArray(R"({"members":[{"id":"m1","name":")") + name +
                             R"(","status":"ready","revoked":false,"unreadCount":0,"needsInputCount":0,)"
                             R"("conversations":[]}]})");
    };
    // The hold stays on for both refreshes, so the test decides when each of them ends.
    core->hold("team.overview");
    core->reply("team.overview", overviewOf("First"));
    QCoro::Task<void> earlier = team.refresh();
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; })) << "the earlier refresh never asked";
    // Changed only after the first call has arrived, since that call keeps "First" as its reply.
    // The second then gets "Second".
    core->reply("team.overview", overviewOf("Second"));
    QCoro::Task<void> later = team.refresh();
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 2; })) << "the later refresh never asked";

    // Lets out the first refresh alone. Its overview must show now and not be passed over because
    // a newer request exists.
    ASSERT_TRUE(core->releaseNext());
    await(std::move(earlier));
    ASSERT_EQ(team.overviewMembers().size(), 1)
        << "the earlier refresh showed nothing while the later one waited";
    EXPECT_EQ(team.overviewMembers().first().name, "First");

    ASSERT_TRUE(core->releaseNext());
    await(std::move(later));
    ASSERT_EQ(team.overviewMembers().size(), 1);
    EXPECT_EQ(team.overviewMembers().first().name, "Second");
}

TEST_F(TeamLoadingTest, OverviewFailureKeepsTheLastList) {
    // Nothing has been read before this failure, so the overview still counts as not loaded, and
    // the core's message goes to overviewError.
    core->reply("team.overview", FakeReply::failure("The core is busy."));
    await(team.refresh());
    EXPECT_FALSE(team.overviewLoaded());
    EXPECT_EQ(team.overviewError(), "The core is busy.");
    core->reply("team.overview", FakeReply::ok(R"({"members":[{"id":"m1","name":"Ada","status":"ready",)"
                                               R"("revoked":false,"unreadCount":2,"needsInputCount":0,)"
                                               R"("conversations":[]}]})"));
    // Created after the failed refresh, so it counts the signals of the good one alone.
    QSignalSpy updated(&team, &TeamModel::overviewUpdated);
    await(team.refresh());
    EXPECT_TRUE(team.overviewLoaded());
    EXPECT_FALSE(team.overviewError());
    EXPECT_EQ(updated.count(), 1);
    // A member without a name makes the whole reply unusable. The list from the refresh before
    // stays, and the error gives the path of the missing field.
    core->reply("team.overview", FakeReply::ok(R"({"members":[{"id":"m1"}]})"));
    await(team.refresh());
    EXPECT_EQ(team.overviewMembers().size(), 1);
    ASSERT_TRUE(team.overviewError());
    EXPECT_TRUE(team.overviewError()->contains("members[0].name")) << team.overviewError()->toStdString();
}

} // namespace
