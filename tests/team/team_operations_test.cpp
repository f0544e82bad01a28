// Conversation actions, history pages, read reports, member management and worktrees, over a scripted core.
#include "fake_core_fixture.h"
#include "team_json.h"
#include "test_support.h"

#include "team/model/team_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

// Sets one page of history on a state reply. The state comes in by value, so the caller's object
// stays as it was. An empty nextBefore removes the key instead of writing null, and that is how a
// reply says there is nothing older to fetch.
QJsonObject withMessages(QJsonObject state, const QJsonArray &messages, std::optional<qint64> nextBefore) {
    state.insert("messages", messages);
    if (nextBefore)
        state.insert("nextBefore", *nextBefore);
    else
        state.remove("nextBefore");
    return state;
}

// Runs a real TeamModel against a FakeCore. SetUp scripts a successful default for the methods the
// tests lean on; a test scripts a method again to change its answer, then checks both the model's
// state and the requests the core counted.
class TeamOperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        core->reply("team.list", FakeReply::ok(compact(teamMembersJson(
                                     {teamMemberJson("m1", "p1"), teamMemberJson("m2", "p1", "Grace")}))));
        core->reply("team.overview", FakeReply::ok(R"({"members":[]})"));
        // Echoes the requested member and conversation, so loading c2 yields a state for c2; a
        // request without a conversation id gets c1. The page holds messages 201 to 300 and its
        // cursor is 201, the lowest seq on it, so older() has something to ask for.
        core->on("team.state", [this](const QJsonObject &params) {
            const QString conversation = params.value("conversationId").toString("c1");
            return FakeReply::ok(
                compact(withMessages(teamStateJson(params.value("memberId").toString(), conversation),
                                     teamMessagesJson(201, 300), 201)));
        });
        // An empty object is enough for these calls to count as successful. Tests that need a
        // failure or an id in the reply script the method again.
        for (const char *method :
             {"team.new", "team.compact", "team.connect", "team.stop", "team.login", "team.read",
              "team.readAll", "team.remove", "team.rename", "team.attention.setHidden",
              "team.workspace.archive", "team.workspace.restore", "team.worktrees.configure"})
            core->reply(method, FakeReply::ok("{}"));
        core->reply("team.worktrees.inspect", FakeReply::ok(R"({"status":"ready"})"));
        // Collects the addresses instead of launching a browser, so a test can count what would
        // have been opened.
        team.openExternalURL = [this](const QUrl &url) { opened.append(url); };
    }

    // Loads the member list before the conversation, because member() and the management checks
    // read from that list. A failed ASSERT here returns from this helper only, not from the test
    // that called it.
    void open(const QString &member = "m1", const QString &conversation = "c1") {
        await(team.refreshMembers());
        await(team.load(member, conversation));
        ASSERT_TRUE(team.state());
    }

    // The id has to be in the loaded list already, since the search result is dereferenced
    // directly; run open() or refreshMembers() first. The reference points at the model's own
    // entry, so a test that wants to alter a field takes a copy.
    const TeamMember &member(const QString &id) const {
        return *std::find_if(team.members().cbegin(), team.members().cend(),
                             [&](const TeamMember &m) { return m.id == id; });
    }

    // Has to stay above team: members are initialised in declaration order, and the model is built
    // from this pointer.
    std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>();
    TeamModel team{core};
    QList<QUrl> opened;
};

TEST_F(TeamOperationsTest, ActionsSendTheOpenConversationWithExtrasOnTop) {
    // Without an open conversation there are no ids to send, so the action reports false and no
    // request reaches the core.
    EXPECT_FALSE(await(team.action("team.compact"))) << "nothing is open";
    EXPECT_EQ(core->count("team.compact"), 0);
    open();
    EXPECT_TRUE(await(team.action("team.compact")));
    EXPECT_EQ(core->paramsOf("team.compact").last(),
              (QJsonObject{{"memberId", "m1"}, {"conversationId", "c1"}}));
    // Extras are laid over the open conversation's ids key by key: conversationId c7 replaces c1,
    // accountId is added, and memberId stays m1 because nothing overrides it.
    EXPECT_TRUE(await(team.action("team.compact", {{"conversationId", "c7"}, {"accountId", "second"}})));
    EXPECT_EQ(core->paramsOf("team.compact").last(),
              (QJsonObject{{"memberId", "m1"}, {"conversationId", "c7"}, {"accountId", "second"}}));
    EXPECT_FALSE(team.acting());

    core->reply("team.compact", FakeReply::failure("Nothing to compact."));
    // Taken after the successful actions, so the comparison below isolates the failed one.
    const int lists = core->count("team.list");
    EXPECT_FALSE(await(team.action("team.compact")));
    EXPECT_EQ(team.error(), "Nothing to compact.");
    EXPECT_EQ(core->count("team.list"), lists) << "no refresh follows a failure";
    EXPECT_FALSE(team.acting());

    // The text is valid JSON, yet the action fails because the value is neither an object nor an
    // array. An empty array does pass, as the sign-in cases show.
    core->reply("team.compact", FakeReply::ok("true"));
    EXPECT_FALSE(await(team.action("team.compact"))) << "a bare value is not a reply";
}

TEST_F(TeamOperationsTest, SignInOpensOnlyHttpsPages) {
    open();
    // The address must begin with https in lower case. QUrl lower-cases a scheme while parsing, so
    // a check on the parsed URL would let the HTTPS row through; the test expects that row to stay
    // closed. A number, a missing key or an array in place of the object opens nothing either.
    struct Case {
        const char *reply;
        bool opens;
    } cases[] = {
        {R"({"authUrl":"https://auth.example.com/x"})", true},
        {R"({"authUrl":"http://auth.example.com"})", false},
        {R"({"authUrl":"HTTPS://auth.example.com"})", false},
        {R"({"authUrl":"ftp://auth.example.com"})", false},
        {R"({"authUrl":42})", false},
        {R"({})", false},
        {R"([])", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        opened.clear();
        core->reply("team.login", FakeReply::ok(c.reply));
        // The action succeeds in every case: an address that is not opened does not turn the
        // sign-in request into a failure.
        EXPECT_TRUE(await(team.action("team.login")));
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0);
    }
}

TEST_F(TeamOperationsTest, ANewConversationOpensAfterTheWorktreeCheck) {
    open();
    // The id in this reply decides which conversation is loaded next, and the default state
    // handler then answers for c2.
    core->reply("team.new", FakeReply::ok(R"({"id":"c2"})"));
    core->reply("team.connect", FakeReply::ok("{}"));
    await(team.newConversation(true));
    EXPECT_EQ(team.conversationId(), "c2");
    ASSERT_TRUE(team.state());
    EXPECT_EQ(team.state()->conversationId, "c2");
    EXPECT_EQ(core->count("team.worktrees.inspect"), 0) << "the member does not use worktrees";

    // Without an id in the reply the member's current conversation is reopened.
    core->reply("team.new", FakeReply::ok("{}"));
    EXPECT_TRUE(await(team.action("team.new")));
    EXPECT_EQ(team.conversationId(), "c2");

    // The model learns about useWorktrees from the member list, so the changed member has to be
    // served and refreshed before the next start. From here on the list holds m1 alone.
    QJsonObject worktrees = teamMemberJson("m1", "p1");
    worktrees.insert("useWorktrees", true);
    core->reply("team.list", FakeReply::ok(compact(teamMembersJson({worktrees}))));
    await(team.refreshMembers());
    // Any start must now wait for the inspection. This status stops it: no team.new is sent, and
    // the member is put forward for Git set-up instead.
    core->reply("team.worktrees.inspect", FakeReply::ok(R"({"status":"needsRepository"})"));
    const int starts = core->count("team.new");
    await(team.newConversation(true));
    EXPECT_EQ(core->count("team.new"), starts);
    ASSERT_TRUE(team.gitSetupMember());
    EXPECT_EQ(team.gitSetupMember()->id, "m1");

    // When the inspection itself fails, its message becomes the model's error and the conversation
    // is not started either, so the count of starts stays at the same baseline.
    core->reply("team.worktrees.inspect", FakeReply::failure("Git is not installed."));
    await(team.newConversation(true));
    EXPECT_EQ(team.error(), "Git is not installed.");
    EXPECT_EQ(core->count("team.new"), starts);
}

TEST_F(TeamOperationsTest, StoppingReconnectsOnceAndAlwaysRefreshes) {
    open();
    // Holding the reply freezes the stop halfway, which makes the in-between state observable.
    core->hold("team.stop");
    QCoro::Task<void> stopping = team.stopWork();
    // Wait until the request has reached the core; only then do the checks below describe a stop
    // in progress.
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; }));
    EXPECT_TRUE(team.stoppingConversations().contains(TeamConversationKey{"m1", "c1"}));
    EXPECT_FALSE(team.canManage(member("m2"))) << "no member changes while the open turn stops";
    // This await must finish while the first reply is still held, so the second call has to return
    // at once instead of queueing behind the first.
    await(team.stopWork());
    EXPECT_EQ(core->count("team.stop"), 1) << "a second stop is ignored";
    // Lift the hold first so that later stops are answered directly; releaseNext then answers the
    // one that is already waiting.
    core->hold("team.stop", false);
    core->releaseNext();
    await(std::move(stopping));
    EXPECT_EQ(core->count("team.connect"), 1);
    EXPECT_TRUE(team.stoppingConversations().isEmpty());

    core->reply("team.stop", FakeReply::failure("The turn already ended."));
    // Baseline for the refresh: a failed stop skips the reconnect but still has to reload the
    // state, since the turn may have changed meanwhile.
    const int states = core->count("team.state");
    await(team.stopWork());
    EXPECT_EQ(core->count("team.connect"), 1) << "no reconnect after a failed stop";
    EXPECT_EQ(team.error(), "The turn already ended.");
    EXPECT_GT(core->count("team.state"), states) << "the refresh still runs";
}

TEST_F(TeamOperationsTest, OlderPagesGoInFrontWithoutDuplicates) {
    open();
    ASSERT_EQ(team.state()->messages.size(), 100);
    // The older page runs from 150 to 205 and overlaps the loaded one by five messages, 201 to
    // 205. Of its 56 messages 51 are new, so the total is 100 + 51 = 151, and seq 201 moves from
    // index 0 to index 51.
    core->on("team.state", [](const QJsonObject &params) {
        // The request must carry the cursor of the page loaded first, which is 201.
        EXPECT_EQ(params.value("before").toInteger(), 201);
        return FakeReply::ok(
            compact(withMessages(teamStateJson("m1", "c1"), teamMessagesJson(150, 205), 150)));
    });
    await(team.older());
    EXPECT_EQ(team.state()->messages.size(), 151);
    EXPECT_EQ(team.state()->messages.first().seq, 150);
    EXPECT_EQ(team.state()->messages.at(51).seq, 201);
    EXPECT_EQ(team.state()->nextBefore, 150);

    // All of 150 to 160 is loaded already and the reply has no cursor. Nothing is added, but the
    // cursor must still be cleared, or older() would keep asking for the same page.
    core->on("team.state", [](const QJsonObject &) {
        return FakeReply::ok(
            compact(withMessages(teamStateJson("m1", "c1"), teamMessagesJson(150, 160), {})));
    });
    await(team.older());
    EXPECT_EQ(team.state()->messages.size(), 151) << "only the cursor changes";
    EXPECT_FALSE(team.state()->nextBefore);
    const int pages = core->count("team.state");
    await(team.older());
    EXPECT_EQ(core->count("team.state"), pages) << "a complete transcript asks for nothing";
}

TEST_F(TeamOperationsTest, APageForAConversationTheOwnerLeftIsDropped) {
    open();
    // Only the request for the older page may be held. The hold is lifted again before c2 is
    // loaded, otherwise that load would wait as well.
    core->hold("team.state");
    QCoro::Task<void> paging = team.older();
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; }));
    core->hold("team.state", false);
    core->on("team.state", [](const QJsonObject &) {
        return FakeReply::ok(compact(withMessages(teamStateJson("m1", "c2"), teamMessagesJson(1, 3), {})));
    });
    await(team.load("m1", "c2"));
    // The page for c1 arrives after c2 has opened. It must neither bring c1 back nor change the
    // three messages of c2.
    core->releaseNext();
    await(std::move(paging));
    EXPECT_EQ(team.state()->conversationId, "c2");
    EXPECT_EQ(team.state()->messages.size(), 3);
}

TEST_F(TeamOperationsTest, ReadReportsCarryTheNewestFiveHundredInOrder) {
    // Built by hand and never opened: markRead works on the state it is given. Because open() is
    // not called, the count of list requests starts at zero, which the refresh check further down
    // relies on.
    TeamState state;
    state.conversationId = "c1";
    qint64 seq = 0;
    // Numbers the messages from 1 upwards. seq is captured by reference, so after the last call it
    // holds the highest number, 655, and serves as the expected value below.
    const auto add = [&](const char *kind, const char *status, std::optional<qint64> content,
                         std::optional<qint64> read) {
        TeamMessage message;
        message.seq = ++seq;
        message.kind = kind;
        message.status = status;
        message.contentRevision = content;
        message.readRevision = read;
        state.messages.append(message);
    };
    add("agentMessage", "completed", 2, 2);             // read
    add("agentMessage", "inProgress", 3, std::nullopt); // still being written
    add("userMessage", "completed", 1, std::nullopt);   // the owner's own
    add("agentMessage", "completed", std::nullopt, 0);  // nothing to read
    for (int i = 0; i < 650; ++i)
        add("agentMessage", "completed", 1, std::nullopt);
    // A failed message is finished too, so it counts. It was read at revision 1 and now stands at
    // 4, which makes it unread again.
    add("agentMessage", "failed", 4, 1);

    await(team.markRead(state, "m1"));
    ASSERT_EQ(core->count("team.read"), 1);
    const QJsonObject params = core->paramsOf("team.read").first();
    EXPECT_EQ(params.value("memberId").toString(), "m1");
    EXPECT_EQ(params.value("conversationId").toString(), "c1");
    const QJsonArray messages = params.value("messages").toArray();
    // Messages 1 to 4 are skipped, which leaves 5 to 655, or 651 unread. Only the newest 500 fit
    // in a report, so it starts at 655 - 500 + 1 = 156 and drops the older 151. The order stays
    // ascending, with the failed message last.
    ASSERT_EQ(messages.size(), 500);
    EXPECT_EQ(messages.first().toObject(), (QJsonObject{{"seq", 156}, {"contentRevision", 1}}));
    EXPECT_EQ(messages.last().toObject(), (QJsonObject{{"seq", seq}, {"contentRevision", 4}}));
    EXPECT_EQ(core->count("team.list"), 0) << "reporting does not refresh";

    // Holds just the first message, whose read and content revisions are both 2. With nothing left
    // to report no request is sent, and the count stays at 1.
    TeamState allRead;
    allRead.conversationId = "c1";
    allRead.messages = state.messages.mid(0, 1);
    await(team.markRead(allRead, "m1"));
    EXPECT_EQ(core->count("team.read"), 1);

    core->reply("team.read", FakeReply::failure("Too many."));
    await(team.markRead(state, "m1"));
    EXPECT_EQ(team.error(), "Too many.");

    // Marking everything read sends one upper bound, the highest seq, in place of a list, so the
    // limit of 500 does not apply.
    await(team.markAllRead(state, "m1"));
    EXPECT_EQ(core->paramsOf("team.readAll").last().value("throughSeq").toInteger(), seq);
    EXPECT_GT(core->count("team.list"), 0) << "marking all read refreshes";
    // A state without messages has no seq to send, so no request follows.
    await(team.markAllRead(TeamState{}, "m1"));
    EXPECT_EQ(core->count("team.readAll"), 1);
}

TEST_F(TeamOperationsTest, WhoCanBeManaged) {
    open();
    // A copy, so its status can be varied without touching the model's list. canManage judges the
    // member it is handed.
    TeamMember busy = member("m2");
    struct Case {
        const char *status;
        bool manageable;
    } cases[] = {{"ready", true},    {"disconnected", true}, {"error", true},
                 {"working", false}, {"waiting", false},     {"connecting", false}};
    for (const Case &c : cases) {
        busy.status = c.status;
        EXPECT_EQ(team.canManage(busy), c.manageable) << c.status;
    }

    core->hold("team.send");
    core->reply("team.send", FakeReply::ok("{}"));
    TeamConversationTarget target;
    target.key = {"m2", "c5"};
    // The message goes to m2 in c5, although m1 has the open conversation. A send in progress
    // blocks only the member it is addressed to.
    QCoro::Task<bool> sending = team.sendMessage(TeamDraft{"Hi", {}, {}, {}}, target, false);
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; }));
    EXPECT_FALSE(team.canManage(member("m2")));
    EXPECT_TRUE(team.canManage(member("m1")));
    core->hold("team.send", false);
    core->releaseNext();
    EXPECT_TRUE(await(std::move(sending)));

    core->hold("team.rename");
    QCoro::Task<void> renaming = team.renameMember(member("m2"), " New name ");
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; }));
    EXPECT_FALSE(team.canManage(member("m1"))) << "nobody while one member changes";
    // Refused at once while the rename is held; if it waited for its turn, this await could not
    // finish before the release below.
    EXPECT_FALSE(await(team.changeWorkspace(TeamWorkspaceOperation::Archiving, {"m1", "c1"}, false)));
    EXPECT_EQ(core->count("team.workspace.archive"), 0);
    core->hold("team.rename", false);
    core->releaseNext();
    await(std::move(renaming));
    // The name goes out exactly as passed, outer spaces included. expectedRevision comes from the
    // listed member, so the core can refuse a change based on outdated data.
    EXPECT_EQ(core->paramsOf("team.rename").first(),
              (QJsonObject{{"memberId", "m2"}, {"expectedRevision", 1}, {"name", " New name "}}));
    EXPECT_TRUE(team.canManage(member("m1")));
}

TEST_F(TeamOperationsTest, RemovingAMemberCleansUpAfterIt) {
    open("m1", "c1");
    // The local open hides the fixture's open() from here on, so the conversation has to be loaded
    // before this line. The other key belongs to m2, whose drafts must survive the removal.
    const TeamConversationKey open{"m1", "c1"}, other{"m2", "c9"};
    TeamConversationTarget target;
    target.key = open;
    team.editDraft(open, "Unsent");
    team.editDraft(other, "Keep");
    team.editQuestionDraft({open, "a1", "q1"}, "Answer");
    team.editQuestionDraft({other, "a2", "q1"}, "Other answer");
    team.setComposerNotice(TeamComposerNotice{QUuid::createUuid(), target, "Failed", true});
    // An error from before the removal tells the two outcomes apart: a refusal leaves it in place,
    // a successful removal clears it.
    team.setError("Old failure");
    team.dictation().setTarget(target);
    team.dictation().setError("Recording failed");

    // A refusal changes nothing and reaches the sheet.
    core->reply("team.remove", FakeReply::failure("This member was changed elsewhere."));
    // Unlike the other actions, a refused removal arrives as an exception and leaves error()
    // alone, so the caller has to catch it.
    EXPECT_THROW(await(team.removeMember(member("m1"))), CoreError);
    EXPECT_EQ(team.members().size(), 2);
    EXPECT_EQ(team.draft(open).text, "Unsent");
    EXPECT_EQ(team.error(), "Old failure");
    EXPECT_FALSE(team.acting());

    core->reply("team.remove", FakeReply::ok("{}"));
    // The list has to lose m1 as well, or a refresh after the removal would bring the member back.
    core->reply("team.list", FakeReply::ok(compact(teamMembersJson({teamMemberJson("m2", "p1", "Grace")}))));
    await(team.removeMember(member("m1")));
    EXPECT_EQ(core->paramsOf("team.remove").last(),
              (QJsonObject{{"memberId", "m1"}, {"expectedRevision", 1}}));
    EXPECT_EQ(team.members().size(), 1);
    EXPECT_FALSE(team.drafts().contains(open));
    EXPECT_EQ(team.draft(other).text, "Keep");
    // Of the two question drafts only one remains, just as the text draft is dropped for m1 and
    // kept for m2.
    EXPECT_EQ(team.questionDrafts().size(), 1);
    EXPECT_FALSE(team.loadedImageDrafts().contains(open));
    EXPECT_FALSE(team.composerNotice());
    EXPECT_FALSE(team.dictation().error()) << "the recording for the member is cancelled";
    EXPECT_FALSE(team.memberId());
    EXPECT_FALSE(team.state());
    EXPECT_FALSE(team.error());
    EXPECT_FALSE(team.loading());
    EXPECT_EQ(team.imageDraftGeneration("m1"), 1);
    // m2 was never loaded, so once m1 is gone no cached member is left.
    EXPECT_TRUE(team.memberCacheOrder().isEmpty());
    EXPECT_FALSE(team.acting());
}

TEST_F(TeamOperationsTest, RemovingAnotherMemberKeepsTheOpenConversation) {
    open("m1", "c1");
    // Clearing the open conversation depends on whose member is removed: m2 goes, and m1 with c1
    // stays on screen.
    await(team.removeMember(member("m2")));
    EXPECT_EQ(team.memberId(), "m1");
    ASSERT_TRUE(team.state());
    EXPECT_EQ(team.state()->conversationId, "c1");
}

TEST_F(TeamOperationsTest, ForgettingMembersKeepsARunningRecording) {
    open("m1", "c1");
    TeamConversationTarget target;
    target.key = {"m1", "c1"};
    team.dictation().setTarget(target);
    team.editDraft(target.key, "Unsent");
    team.setError("Shown");
    // Local clean-up only, for members that are already gone: no request is sent. It drops the
    // drafts, the open state and the list entry, but unlike removeMember it keeps the shown error
    // and the dictation target.
    team.forgetRemovedMembers({"m1"});
    EXPECT_FALSE(team.memberId());
    EXPECT_FALSE(team.state());
    EXPECT_EQ(team.error(), "Shown");
    EXPECT_TRUE(team.dictation().target());
    EXPECT_FALSE(team.drafts().contains(target.key));
    EXPECT_EQ(team.members().size(), 1);
    EXPECT_EQ(core->count("team.remove"), 0);
}

TEST_F(TeamOperationsTest, ReminderVisibility) {
    const TeamConversationKey key{"m1", "c1"};
    // An empty list counts as done and sends nothing. The key is passed in, so no conversation has
    // to be open.
    EXPECT_TRUE(await(team.setReminderVisibility({}, true, key)));
    EXPECT_EQ(core->count("team.attention.setHidden"), 0);

    const QList<TeamAttentionItem> items{{"r1", "v1", "work", "A", "", false, {}, {}},
                                         {"r2", "v7", "question", "B", "", false, {}, {}}};
    EXPECT_TRUE(await(team.setReminderVisibility(items, true, key)));
    // Each item is reduced to its id and version. The version ties the change to the reminder as
    // the owner saw it, so the core can refuse it if the reminder has changed since.
    EXPECT_EQ(core->paramsOf("team.attention.setHidden").last(),
              (QJsonObject{{"memberId", "m1"},
                           {"conversationId", "c1"},
                           {"items", QJsonArray{QJsonObject{{"id", "r1"}, {"version", "v1"}},
                                                QJsonObject{{"id", "r2"}, {"version", "v7"}}}},
                           {"hidden", true}}));

    core->reply("team.attention.setHidden", FakeReply::failure("This reminder changed."));
    // Baseline for the refresh, which here follows a failure too, whereas a failed action() leaves
    // the list alone.
    const int lists = core->count("team.list");
    EXPECT_FALSE(await(team.setReminderVisibility(items, false, key)));
    EXPECT_EQ(team.error(), "This reminder changed.");
    EXPECT_GT(core->count("team.list"), lists) << "refreshed either way";
}

TEST_F(TeamOperationsTest, WorkspaceChangesOneAtATime) {
    open("m1", "c1");
    const TeamConversationKey key{"m1", "c1"};
    core->hold("team.workspace.archive");
    // Connected before the archive starts, so the first change is caught. Two signals are
    // expected, one when the entry is added and one when it is removed; the refused second call
    // must not emit any.
    QSignalSpy operations(&team, &TeamModel::workspaceOperationsChanged);
    QCoro::Task<bool> archiving = team.changeWorkspace(TeamWorkspaceOperation::Archiving, key, true);
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; }));
    EXPECT_EQ(team.workspaceOperations().value(key), TeamWorkspaceOperation::Archiving);
    // Refused immediately instead of waiting for the held archive, and without a second request.
    EXPECT_FALSE(await(team.changeWorkspace(TeamWorkspaceOperation::Archiving, key, false)));
    EXPECT_EQ(core->count("team.workspace.archive"), 1);
    core->hold("team.workspace.archive", false);
    core->releaseNext();
    EXPECT_TRUE(await(std::move(archiving)));
    EXPECT_EQ(core->count("team.connect"), 0) << "reconnecting follows only a restore";
    EXPECT_TRUE(team.workspaceOperations().isEmpty());
    EXPECT_FALSE(team.acting());
    EXPECT_EQ(operations.size(), 2);

    // The last argument asks for a reconnect after a restore; with false the restore ends without
    // one.
    EXPECT_TRUE(await(team.changeWorkspace(TeamWorkspaceOperation::Restoring, key, false)));
    EXPECT_EQ(core->count("team.connect"), 0);
    EXPECT_EQ(core->paramsOf("team.workspace.restore").last(),
              (QJsonObject{{"memberId", "m1"}, {"conversationId", "c1"}}));

    core->reply("team.connect", FakeReply::failure("Sign in first."));
    // The restore itself succeeds here, but the failed reconnect makes the whole call report
    // false. The error names both halves, so the owner does not try to restore again.
    EXPECT_FALSE(await(team.changeWorkspace(TeamWorkspaceOperation::Restoring, key, true)));
    EXPECT_EQ(team.error(), "Worktree restored, but Codex could not connect: Sign in first.");

    // A failure about a conversation the owner has left is not shown on the new one.
    core->hold("team.workspace.archive");
    core->reply("team.workspace.archive", FakeReply::failure("The worktree has changes."));
    QCoro::Task<bool> leaving = team.changeWorkspace(TeamWorkspaceOperation::Archiving, key, false);
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; }));
    // Leaving c1 while its archive is still held means the failure arrives when c2 is open. The
    // earlier reconnect message must be gone by then too, since error() has to be empty.
    await(team.load("m1", "c2"));
    core->hold("team.workspace.archive", false);
    core->releaseNext();
    EXPECT_FALSE(await(std::move(leaving)));
    EXPECT_FALSE(team.error());
}

TEST_F(TeamOperationsTest, TurningWorktreesOnChecksTheRepositoryFirst) {
    open();
    core->reply("team.worktrees.inspect", FakeReply::ok(R"({"status":"noRepository"})"));
    // A missing repository is not treated as an error: the call returns false, error() stays empty
    // and the member is offered for Git set-up, with no configure request sent.
    EXPECT_FALSE(await(team.configureWorktrees(member("m1"), true))) << "not turned on: Git set-up instead";
    EXPECT_EQ(core->count("team.worktrees.configure"), 0);
    EXPECT_FALSE(team.error());
    ASSERT_TRUE(team.gitSetupMember());
    // Cleared by hand, so the last check of this test can show that turning worktrees off does not
    // ask for Git set-up again.
    team.setGitSetupMember(std::nullopt);

    core->reply("team.worktrees.inspect", FakeReply::ok(R"({"status":"ready"})"));
    EXPECT_TRUE(await(team.configureWorktrees(member("m1"), true)));
    EXPECT_EQ(core->paramsOf("team.worktrees.configure").last(),
              (QJsonObject{{"memberId", "m1"}, {"enabled", true}, {"expectedRevision", 1}}));

    // Turning worktrees off needs no repository, so this count must not move even though the
    // configure request then fails.
    const int inspections = core->count("team.worktrees.inspect");
    core->reply("team.worktrees.configure", FakeReply::failure("This member was changed elsewhere."));
    EXPECT_FALSE(await(team.configureWorktrees(member("m1"), false)));
    EXPECT_EQ(core->count("team.worktrees.inspect"), inspections) << "turning off skips the check";
    EXPECT_EQ(team.error(), "This member was changed elsewhere.");
    EXPECT_FALSE(team.gitSetupMember());
}

} // namespace
