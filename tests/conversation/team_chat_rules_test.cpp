// The conversation screen's rules as tables: the status words, when a conversation may start, the session
// menu's disabled entries while a recorder serves the member, the conversation or the account, the banners
// and access rows, and the conversation bar's values.
#include "chat_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

using namespace kelm;
using namespace kelm::test;

namespace {

using Change = std::function<void(TeamChatContext &)>;

// Whether the menu entry is shown, and then whether it is enabled.
std::optional<bool> entry(const TeamChatContext &context, const QString &title) {
    // The first entry with this title decides. The result has three values, so the assertion
    // matters: EXPECT_FALSE(entry(...)) passes only when the entry is absent, while
    // EXPECT_EQ(entry(...), false) needs it shown but disabled.
    for (const TeamMenuItem &item : context.sessionMenu()) {
        if (item.title == title)
            return item.enabled;
    }
    // A title that matches nothing reads as a hidden entry, so a title reworded in the menu but
    // not here makes checks for absence pass without testing anything.
    return std::nullopt;
}

// Each row changes one fresh context and names the label it must give. Rows that set two competing
// values fix the precedence between them, so a reordering of the checks in statusLabel shows up
// here.
TEST(TeamChatRulesTest, StatusLabelFollowsOperationThenArchiveThenStatus) {
    struct Case {
        const char *name;
        Change setup;
        const char *label;
    };
    const std::vector<Case> cases{
        {"ready with account", [](TeamChatContext &) {}, "Ready"},
        {"ready without account", [](TeamChatContext &c) { c.state->account.reset(); }, "Sign in to begin"},
        {"working", [](TeamChatContext &c) { c.state->status = "working"; }, "Working"},
        {"waiting", [](TeamChatContext &c) { c.state->status = "waiting"; }, "Needs your input"},
        {"connecting", [](TeamChatContext &c) { c.state->status = "connecting"; }, "Connecting…"},
        {"error", [](TeamChatContext &c) { c.state->status = "error"; }, "Connection needs attention"},
        {"disconnected", [](TeamChatContext &c) { c.state->status = "disconnected"; }, "Offline"},
        {"unknown", [](TeamChatContext &c) { c.state->status = "sleeping"; }, "Offline"},
        {"archiving whatever the status",
         [](TeamChatContext &c) {
             // The status is set to working on purpose: with the operation alone, the row could
             // not tell whether the operation is read before the status.
             c.state->status = "working";
             c.state->workspaceOperation = TeamWorkspaceOperation::Archiving;
         },
         "Archiving…"},
        {"restoring",
         [](TeamChatContext &c) { c.state->workspaceOperation = TeamWorkspaceOperation::Restoring; },
         "Restoring…"},
        {"the model's operation before the state's",
         [](TeamChatContext &c) {
             // An operation can come from two places, the loaded state and the map keyed by member
             // and conversation. Here they disagree, Restoring against Connecting, and the map's
             // entry must win.
             c.state->workspaceOperation = TeamWorkspaceOperation::Restoring;
             c.workspaceOperations.insert({"m1", "c1"}, TeamWorkspaceOperation::Connecting);
         },
         "Connecting…"},
        {"another conversation's operation is not this one's",
         [](TeamChatContext &c) {
             // The open conversation is c1, so an entry under the same member with c2 must be
             // passed over and the label falls through to the status, Ready.
             c.workspaceOperations.insert({"m1", "c2"}, TeamWorkspaceOperation::Archiving);
         },
         "Ready"},
        {"archived and restorable",
         [](TeamChatContext &c) {
             // Archived needs both flags, and it comes before the status: working is set here and
             // must not show.
             c.state->workspaceRemoved = true;
             c.state->workspaceRestorable = true;
             c.state->status = "working";
         },
         "Archived"},
        {"removed but not restorable: the status decides",
         [](TeamChatContext &c) {
             // With removal alone there is nothing to restore, so the label goes on to the status
             // and reads Working. Together with the row above, this shows that the restorable flag
             // makes the difference.
             c.state->workspaceRemoved = true;
             c.state->workspaceRestorable = false;
             c.state->status = "working";
         },
         "Working"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The context is built anew for every row, so a setup cannot leak into the next one. As
        // the expectations here show, the starting point is member m1 with conversation c1 open,
        // ready and signed in.
        TeamChatContext context = chatContext();
        c.setup(context);
        EXPECT_EQ(context.statusLabel(*context.state), QString::fromUtf8(c.label));
    }
}

// A start held by the Team model's work waits for it (New session stays enabled and busy); one held by
// anything else is disabled.
TEST(TeamChatRulesTest, CannotStartConversation) {
    // A row with cannot set and no waitingFor is a start that is refused outright; a row with both
    // is a start that is held until the Team work ends. A null waitingFor stands for no wait.
    struct Case {
        const char *name;
        Change setup;
        bool cannot;
        const char *waitingFor = nullptr;
    };
    const std::vector<Case> cases{
        {"idle", [](TeamChatContext &) {}, false},
        {"acting", [](TeamChatContext &c) { c.acting = true; }, true, "Waiting for Team…"},
        {"the open conversation is being stopped",
         [](TeamChatContext &c) {
             // The key is the member and conversation pair. Only the open pair, m1 with c1, holds
             // the start back; the next row uses c2 and must leave it free.
             c.stoppingConversations.insert({"m1", "c1"});
         },
         true, "Stopping the conversation…"},
        {"another conversation is being stopped",
         [](TeamChatContext &c) {
             c.stoppingConversations.insert({"m1", "c2"});
         },
         false},
        {"recording into another conversation of the member",
         [](TeamChatContext &c) {
             // The first value says whether the recorder is running, the second where it records.
             // The target is c2, not the open c1, so a match on the member is enough to block a
             // new conversation.
             c.recorder = {true, recordingTarget("m1", "c2")};
         },
         true},
        {"recording for another member",
         [](TeamChatContext &c) {
             c.recorder = {true, recordingTarget("m2", "c9")};
         },
         false},
        {"an idle recorder's last target",
         [](TeamChatContext &c) {
             // The target here is the open conversation itself, yet nothing is blocked: a target
             // left over from an earlier recording must not count once the running flag is false.
             c.recorder = {false, recordingTarget("m1", "c1")};
         },
         false},
        {"working without worktrees", [](TeamChatContext &c) { c.member.status = "working"; }, true},
        {"waiting, worktrees off",
         [](TeamChatContext &c) {
             // These rows change the member's status, not the status of the loaded state. Waiting
             // blocks a start just as working does while worktrees are off.
             c.member.status = "waiting";
             c.member.useWorktrees = false;
         },
         true},
        {"working with worktrees",
         [](TeamChatContext &c) {
             // The same working member may start another conversation once worktrees are on, so
             // the block depends on both fields together.
             c.member.status = "working";
             c.member.useWorktrees = true;
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TeamChatContext context = chatContext();
        c.setup(context);
        EXPECT_EQ(context.cannotStartConversation(), c.cannot);
        // The entry is an optional, so this also fails if New conversation is missing from the
        // menu, whichever value the row expects.
        EXPECT_EQ(entry(context, "New conversation"), !c.cannot);
        EXPECT_EQ(context.teamWait(),
                  c.waitingFor ? std::optional<QString>(QString::fromUtf8(c.waitingFor)) : std::nullopt);
        // Blocked means refused with nothing to wait for. For the acting row, cannot is true and
        // there is a wait text, so this is false; for the recording row, cannot is true without a
        // text, so it is true.
        EXPECT_EQ(context.startBlocked(), c.cannot && !c.waitingFor);
    }
}

// The rows check seven entries together, so a rule that disables too much fails as surely as one
// that disables too little.
TEST(TeamChatRulesTest, SessionMenuDisablesWhatARecordingOrABusyTurnForbids) {
    // Expected enabled state of each entry; absent means the entry is not shown.
    struct Expect {
        // The rows fill these by position, so their order must stay in step with the rows: a field
        // inserted in the middle would silently shift the later values, since they share one type.
        std::optional<bool> newConversation, worktrees, compact, connect, disconnect, signOut, rename;
    };
    struct Case {
        const char *name;
        Change setup;
        Expect expect;
    };
    // Selects account acc and gives it a conversation, c9, that belongs to someone other than m1.
    // A recording into c9 then touches the account without touching the shown member.
    const auto account = [](TeamChatContext &c) {
        c.state->codexAccountId = "acc";
        CodexAccountProfile profile;
        profile.id = "acc";
        profile.name = "Work";
        profile.conversations = QList<CodexAccountConversation>{{"c9", "Other", "Bo"}};
        c.state->codexAccounts = QList<CodexAccountProfile>{profile};
    };
    const std::vector<Case> cases{
        {"nothing running", [](TeamChatContext &) {}, {true, true, true, true, true, true, true}},
        {"recording into another conversation of this member",
         [](TeamChatContext &c) {
             // Another conversation of the member is being recorded, so starting one and switching
             // worktrees are off, while the entries that act on the open conversation stay
             // available.
             c.recorder = {true, recordingTarget("m1", "c2")};
         },
         {false, false, true, true, true, true, true}},
        {"recording into the open conversation",
         [](TeamChatContext &c) {
             // Recording into the open conversation also turns off compacting, connecting and
             // disconnecting. Renaming stays enabled.
             c.recorder = {true, recordingTarget("m1", "c1")};
         },
         {false, false, false, false, false, true, true}},
        {"recording into a conversation of the selected account",
         [&](TeamChatContext &c) {
             // The recorder serves m2, so no member rule applies; Sign out alone is disabled,
             // because c9 is listed under the selected account.
             account(c);
             c.recorder = {true, recordingTarget("m2", "c9")};
         },
         {true, true, true, true, true, false, true}},
        {"the selected account's conversations, recorder idle",
         [&](TeamChatContext &c) {
             account(c);
             // Same account and same target as the row above with the recorder stopped: Sign out
             // must come back, so the running flag is what disables it.
             c.recorder = {false, recordingTarget("m2", "c9")};
         },
         {true, true, true, true, true, true, true}},
        {"working",
         [](TeamChatContext &c) {
             // Worktrees are on so that New conversation stays enabled and the row isolates what a
             // running turn forbids: compacting, connecting and signing out. Disconnect remains
             // available during the turn.
             c.state->status = "working";
             c.member.useWorktrees = true;
         },
         {true, true, false, false, true, false, true}},
        {"disconnected",
         [](TeamChatContext &c) { c.state->status = "disconnected"; },
         {true, true, true, true, false, true, true}},
        {"archiving: no Connect",
         [](TeamChatContext &c) { c.state->workspaceOperation = TeamWorkspaceOperation::Archiving; },
         {true, true, false, std::nullopt, true, true, true}},
        {"removed: no Connect",
         [](TeamChatContext &c) { c.state->workspaceRemoved = true; },
         {true, true, false, std::nullopt, true, true, true}},
        {"no messages",
         [](TeamChatContext &c) { c.state->messages.clear(); },
         {true, true, false, true, true, true, true}},
        {"no state",
         [](TeamChatContext &c) { c.state.reset(); },
         {true, true, false, true, true, true, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TeamChatContext context = chatContext();
        c.setup(context);
        EXPECT_EQ(entry(context, "New conversation"), c.expect.newConversation);
        EXPECT_EQ(entry(context, "Use worktrees for new conversations"), c.expect.worktrees);
        EXPECT_EQ(entry(context, "Compact conversation"), c.expect.compact);
        // For the archiving and removed rows the expected value is nullopt, so Connect must be
        // missing from the menu; a disabled Connect would fail.
        EXPECT_EQ(entry(context, "Connect Codex"), c.expect.connect);
        EXPECT_EQ(entry(context, "Disconnect Codex"), c.expect.disconnect);
        EXPECT_EQ(entry(context, "Sign out of ChatGPT"), c.expect.signOut);
        EXPECT_EQ(entry(context, QString::fromUtf8("Rename conversation…")), c.expect.rename);
    }
}

TEST(TeamChatRulesTest, SessionMenuShapeAndWholeMenuAndSettings) {
    TeamChatContext context = chatContext();
    // This passes only because the entry is absent; a disabled one would still hold a value and
    // fail.
    EXPECT_FALSE(entry(context, "Show reminders again")) << "no acknowledged reminder";
    // The two items differ in the flag that follows the empty text: true for r1, false for r2.
    // Only r1 is expected back from acknowledgedReminders, so that flag marks the acknowledgement.
    TeamAttentionItem reminder{"r1", "1", "work", "Review", "", true, std::nullopt, std::nullopt};
    TeamAttentionItem open{"r2", "1", "work", "Open", "", false, std::nullopt, std::nullopt};
    // The unacknowledged item comes first, so the check on first().id below proves filtering and
    // not just position.
    context.state->attentionItems = QList<TeamAttentionItem>{open, reminder};
    EXPECT_EQ(entry(context, "Show reminders again"), true);
    ASSERT_EQ(context.acknowledgedReminders().size(), 1);
    EXPECT_EQ(context.acknowledgedReminders().first().id, "r1");

    EXPECT_EQ(entry(context, QString::fromUtf8("Move to project…")), true);
    // The role takes the move entry out of the menu altogether, unlike the missing right to manage
    // below, which leaves its entries visible but disabled.
    context.member.role = QStringLiteral("chief_of_staff");
    EXPECT_FALSE(entry(context, QString::fromUtf8("Move to project…"))) << "the Chief of Staff stays";
    context.canManage = false;
    EXPECT_EQ(entry(context, QString::fromUtf8("Rename member…")), false);
    EXPECT_EQ(entry(context, QString::fromUtf8("Remove member…")), false);
    EXPECT_FALSE(context.settingsEnabled());

    // Starts over, because the role and the lost right to manage set above would otherwise affect
    // the settings checks that follow.
    context = chatContext();
    context.member.useWorktrees = true;
    const QList<TeamMenuItem> items = context.sessionMenu();
    // The toggle is found by its kind and not by its title, so this part checks that the menu has
    // such an item and that it reflects the member's worktree setting.
    const auto toggle = std::find_if(items.cbegin(), items.cend(), [](const TeamMenuItem &item) {
        return item.kind == TeamMenuItem::Kind::Toggle;
    });
    // Must stay fatal: the next line dereferences the iterator, which is invalid at the end of the
    // list.
    ASSERT_NE(toggle, items.cend());
    EXPECT_TRUE(toggle->checked);

    EXPECT_EQ(context.teamWait(), std::nullopt) << "the menu waits for nothing";
    EXPECT_TRUE(context.settingsEnabled());
    // c5 is not the open conversation, so the member alone decides, as it does for New
    // conversation.
    context.recorder = {true, recordingTarget("m1", "c5")};
    EXPECT_FALSE(context.settingsEnabled()) << "recording into any conversation of the member";
    context.acting = true;
    EXPECT_EQ(context.teamWait(), QString::fromUtf8("Waiting for Team…"));
    EXPECT_EQ(context.stopWait(), std::nullopt) << "Stop waits only for a stop";
    // The acting flag is cleared before the stop is added, so the stopping text below can only
    // come from the stop. Unlike the acting flag, a stop gives both teamWait and stopWait a text.
    context.acting = false;
    context.stoppingConversations.insert({"m1", "c1"});
    EXPECT_EQ(context.teamWait(), QString::fromUtf8("Stopping the conversation…"));
    EXPECT_EQ(context.stopWait(), QString::fromUtf8("Stopping the conversation…"));
}

// Guards against showing one member's conversation on another member's screen. The id passed with
// the loaded state is compared with the member asked for, and a missing id or a missing state both
// give none.
TEST(TeamChatRulesTest, AnotherMembersStateCountsAsNone) {
    const TeamState loaded = chatState("m2", "c7");
    EXPECT_FALSE(TeamChatContext::stateOfMember(loaded, QStringLiteral("m2"), "m1"));
    EXPECT_FALSE(TeamChatContext::stateOfMember(loaded, std::nullopt, "m1"));
    EXPECT_FALSE(TeamChatContext::stateOfMember(std::nullopt, QStringLiteral("m1"), "m1"));
    EXPECT_TRUE(TeamChatContext::stateOfMember(loaded, QStringLiteral("m1"), "m1"));

    TeamChatContext context = chatContext();
    context.state.reset();
    EXPECT_FALSE(context.composerTarget()) << "no composer";
    // Without a state the entry is still listed and only disabled, hence the comparison with false
    // and not EXPECT_FALSE.
    EXPECT_EQ(entry(context, QString::fromUtf8("Rename conversation…")), false);
    EXPECT_EQ(entry(context, "Compact conversation"), false);
    EXPECT_FALSE(context.switchBanner());
    EXPECT_EQ(context.switcherTitle(), "Conversation");
}

// The banner needs a next account plus a sign of the limit, which is either the account warning or
// the latest notice. The helpers set these separately so that rows can leave one out.
TEST(TeamChatRulesTest, SwitchBannerNeedsANextAccountAndALimit) {
    const auto next = [](TeamChatContext &c) {
        CodexAccountProfile profile;
        profile.id = "second";
        profile.name = "Second";
        c.state->nextCodexAccount = profile;
    };
    const auto warning = [](TeamChatContext &c) {
        c.state->accountWarning = CodexAccountWarning{"usage_limit", "Limit reached.", std::nullopt};
    };
    struct Case {
        const char *name;
        Change setup;
        bool shown;
    };
    const std::vector<Case> cases{
        {"warning and next account",
         [&](TeamChatContext &c) {
             next(c);
             warning(c);
         },
         true},
        {"warning without a next account", [&](TeamChatContext &c) { warning(c); }, false},
        {"latest notice reads the limit",
         [&](TeamChatContext &c) {
             // The later message is an agentMessage, not a notice, so the limit notice at 2 is
             // still the latest notice and the banner stays although it is no longer the last
             // message.
             next(c);
             c.state->messages.append(chatMessage(2, "notice", "Usage limit reached"));
             c.state->messages.append(chatMessage(3, "agentMessage"));
         },
         true},
        {"an older limit notice followed by another notice",
         [&](TeamChatContext &c) {
             // The notice at 3 replaces the one at 2 as the latest, so the older limit no longer
             // counts.
             next(c);
             c.state->messages.append(chatMessage(2, "notice", "Usage limit reached"));
             c.state->messages.append(chatMessage(3, "notice", "Context compacted"));
         },
         false},
        {"the label on another kind",
         [&](TeamChatContext &c) {
             // The text is the limit's own wording, but the message kind is error; the kind must
             // match too.
             next(c);
             c.state->messages.append(chatMessage(2, "error", "Usage limit reached"));
         },
         false},
        {"removed",
         [&](TeamChatContext &c) {
             next(c);
             warning(c);
             c.state->workspaceRemoved = true;
         },
         false},
        {"a workspace operation",
         [&](TeamChatContext &c) {
             // Both conditions for the banner hold here, so its absence comes from the operation
             // entered for the open conversation.
             next(c);
             warning(c);
             c.workspaceOperations.insert({"m1", "c1"}, TeamWorkspaceOperation::Restoring);
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TeamChatContext context = chatContext();
        c.setup(context);
        // The rows check presence alone; the contents and the enabled state are checked after the
        // loop.
        EXPECT_EQ(context.switchBanner().has_value(), c.shown);
    }

    TeamChatContext context = chatContext();
    next(context);
    warning(context);
    ASSERT_TRUE(context.switchBanner());
    EXPECT_EQ(context.switchBanner()->accountId, "second");
    EXPECT_EQ(context.switchBanner()->accountName, "Second");
    EXPECT_EQ(context.switchBanner()->expectedAccountRevision, 1) << "absent revision goes back as 1";
    context.state->accountRevision = 7;
    EXPECT_EQ(context.switchBanner()->expectedAccountRevision, 7);
    EXPECT_TRUE(context.switchBanner()->enabled);
    EXPECT_EQ(context.switchBanner()->waitingFor, std::nullopt);
    // A running turn keeps the banner on screen and disables its action, in contrast to removal or
    // a workspace operation, which hide the banner.
    context.state->status = "working";
    EXPECT_FALSE(context.switchBanner()->enabled);
    // The status goes back to ready first; otherwise the enabled check below would fail because of
    // the turn and say nothing about the acting flag.
    context.state->status = "ready";
    context.acting = true;
    EXPECT_TRUE(context.switchBanner()->enabled) << "an action under way is waited for, not disabled";
    EXPECT_EQ(context.switchBanner()->waitingFor, QString::fromUtf8("Waiting for Team…"));
    context.acting = false;
    context.recorder = {true, recordingTarget("m1", "c1")};
    EXPECT_FALSE(context.switchBanner()->enabled);
}

// One context carries every banner at once, and then a single flag is flipped. Whatever disappears
// between the two groups of checks does so because of workspaceRemoved.
TEST(TeamChatRulesTest, RemovedHidesAccountRowsAndConnectionBannersButNotLoopErrorOrNotices) {
    TeamChatContext context = chatContext();
    CodexAccountProfile profile;
    profile.id = "second";
    profile.name = "Second";
    context.state->nextCodexAccount = profile;
    context.state->accountWarning = CodexAccountWarning{"usage_limit", "Limit reached.", std::nullopt};
    context.state->defaultAccountProblem = QStringLiteral("The default account is signed out.");
    context.state->status = "disconnected";
    context.state->error = QStringLiteral("Codex stopped.");
    // The occurrence has to name this member and this conversation and be running, or it would not
    // count as this conversation's loop.
    Occurrence loop;
    loop.assignedMemberId = "m1";
    loop.conversationId = "c1";
    loop.dispatchState = "running";
    loop.title = "Nightly";
    context.occurrences = {loop};

    // These checks come first to show that the rows were there at all; without them the later
    // negative checks could pass on a context that never had them.
    EXPECT_TRUE(context.switchBanner());
    EXPECT_TRUE(context.defaultAccountProblem());
    EXPECT_TRUE(context.accountWarning());
    EXPECT_EQ(context.accessRow().kind, TeamAccessRow::Kind::Connect);

    context.state->workspaceRemoved = true;
    EXPECT_FALSE(context.switchBanner());
    EXPECT_FALSE(context.defaultAccountProblem());
    EXPECT_FALSE(context.accountWarning());
    EXPECT_EQ(context.accessRow().kind, TeamAccessRow::Kind::None);
    EXPECT_TRUE(context.loopOccurrence());
    EXPECT_EQ(context.errorMessage(), "Codex stopped.");
    // Turning agent access off still gives a row after removal, so removal suppresses Connect but
    // not this one.
    context.agentAccess = false;
    EXPECT_EQ(context.accessRow().kind, TeamAccessRow::Kind::AgentAccessOff);
}

// Rows that combine conditions fix the precedence: revoked first, then agent access off, then
// Connect.
TEST(TeamChatRulesTest, AccessRowOrder) {
    struct Case {
        const char *name;
        Change setup;
        TeamAccessRow::Kind kind;
        const char *button;
    };
    const std::vector<Case> cases{
        {"ready with an account", [](TeamChatContext &) {}, TeamAccessRow::Kind::None, ""},
        {"revoked, whatever the access",
         [](TeamChatContext &c) {
             // All three causes are set together, so any other order of the checks would give a
             // different kind.
             c.member.revoked = true;
             c.agentAccess = false;
             c.state->status = "disconnected";
         },
         TeamAccessRow::Kind::Revoked, ""},
        {"revoked before anything loaded",
         [](TeamChatContext &c) {
             // There is no state to read here, so the revoked check must not depend on one. The
             // same holds for agent access off in the later row without a state.
             c.member.revoked = true;
             c.state.reset();
         },
         TeamAccessRow::Kind::Revoked, ""},
        {"agent access off before connect",
         [](TeamChatContext &c) {
             c.agentAccess = false;
             c.state->status = "disconnected";
         },
         TeamAccessRow::Kind::AgentAccessOff, ""},
        {"agent access off before anything loaded",
         [](TeamChatContext &c) {
             c.agentAccess = false;
             c.state.reset();
         },
         TeamAccessRow::Kind::AgentAccessOff, ""},
        {"disconnected", [](TeamChatContext &c) { c.state->status = "disconnected"; },
         TeamAccessRow::Kind::Connect, "Connect"},
        {"error", [](TeamChatContext &c) { c.state->status = "error"; }, TeamAccessRow::Kind::Connect,
         "Connect"},
        {"ready without an account", [](TeamChatContext &c) { c.state->account.reset(); },
         TeamAccessRow::Kind::SignIn, "Sign in with ChatGPT"},
        {"ready without an account while connecting the worktree",
         [](TeamChatContext &c) {
             // Ready without an account would normally offer Sign in; the Connecting operation
             // suppresses it until it is over.
             c.state->account.reset();
             c.state->workspaceOperation = TeamWorkspaceOperation::Connecting;
         },
         TeamAccessRow::Kind::None, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TeamChatContext context = chatContext();
        c.setup(context);
        EXPECT_EQ(context.accessRow().kind, c.kind);
        EXPECT_EQ(context.accessRow().button, QString::fromUtf8(c.button));
    }
    TeamChatContext context = chatContext();
    context.state->status = "disconnected";
    EXPECT_EQ(context.accessRow().method, "team.connect");
    // The status returns to ready before the account is dropped, so the row moves from Connect to
    // Sign in and the method must change with it.
    context.state->status = "ready";
    context.state->account.reset();
    EXPECT_EQ(context.accessRow().method, "team.login");
}

// An occurrence is shown when it is launching or running and belongs to this member and the open
// conversation. The base occurrence satisfies all of this, and most rows break one condition.
TEST(TeamChatRulesTest, LoopOccurrenceOfThisConversation) {
    struct Case {
        const char *name;
        // Takes both objects, since one row has to change the occurrence and the context together.
        std::function<void(Occurrence &, TeamChatContext &)> setup;
        bool shown;
    };
    const std::vector<Case> cases{
        {"running here", [](Occurrence &, TeamChatContext &) {}, true},
        {"launching", [](Occurrence &o, TeamChatContext &) { o.dispatchState = "launching"; }, true},
        {"no dispatch state", [](Occurrence &o, TeamChatContext &) { o.dispatchState.reset(); }, false},
        {"finished", [](Occurrence &o, TeamChatContext &) { o.dispatchState = "completed"; }, false},
        {"another member", [](Occurrence &o, TeamChatContext &) { o.assignedMemberId = "m2"; }, false},
        {"another conversation", [](Occurrence &o, TeamChatContext &) { o.conversationId = "c2"; }, false},
        {"no conversation while one is open",
         [](Occurrence &o, TeamChatContext &) { o.conversationId.reset(); }, false},
        {"no conversation and no state",
         [](Occurrence &o, TeamChatContext &c) {
             // With no state, there is no open conversation to contradict an occurrence that names
             // none, so it is shown. The row above keeps c1 open and must hide the same
             // occurrence.
             o.conversationId.reset();
             c.state.reset();
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TeamChatContext context = chatContext();
        Occurrence occurrence;
        occurrence.assignedMemberId = "m1";
        occurrence.conversationId = "c1";
        occurrence.dispatchState = "running";
        occurrence.title = "Nightly";
        c.setup(occurrence, context);
        // The occurrence is copied into the context only after the setup has run; placed earlier,
        // the rows' changes to it would be lost.
        context.occurrences = {occurrence};
        EXPECT_EQ(context.loopOccurrence().has_value(), c.shown);
    }
}

// The percentage is cut off, not rounded, and held between 0 and 100: 999 of 1000 gives 99, 1999
// of 1000 gives 100, and -5 of 10 gives 0. A zero window or a missing value gives no text.
TEST(TeamChatRulesTest, ContextUsage) {
    // Multiplying this value by 100 would overflow a qint64, so the rows using it fail if the
    // percentage is computed that way.
    const qint64 huge = std::numeric_limits<qint64>::max();
    struct Case {
        std::optional<qint64> tokens, window;
        std::optional<QString> text;
    };
    const std::vector<Case> cases{
        {150, 1000, QStringLiteral("15% context")}, {1999, 1000, QStringLiteral("100% context")},
        {999, 1000, QStringLiteral("99% context")}, {5, 0, std::nullopt},
        {std::nullopt, 1000, std::nullopt},         {5, std::nullopt, std::nullopt},
        {huge, 1, QStringLiteral("100% context")},  {huge, huge, QStringLiteral("100% context")},
        {-5, 10, QStringLiteral("0% context")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.value_or("none").toStdString());
        EXPECT_EQ(contextUsageText(c.tokens, c.window), c.text);
    }
}

TEST(TeamChatRulesTest, ArchiveButtonAndCapsules) {
    // An absent label means no button, and then enabled and waitingFor are not compared. The
    // capsule is separate from the button: a removed worktree can have a capsule and no button.
    struct Case {
        const char *name;
        Change setup;
        std::optional<QString> label;
        bool enabled;
        std::optional<QString> capsule;
        bool archived;
        // What the button waits for, enabled, instead of being disabled.
        const char *waitingFor = nullptr;
    };
    // Sets both mode and path. The row that sets the mode alone still gets an Archive button but
    // no capsule, so the capsule needs the path as well.
    const auto worktree = [](TeamChatContext &c) {
        c.state->workspaceMode = "worktree";
        c.state->workspacePath = "/wt/c1";
    };
    const std::vector<Case> cases{
        {"no worktree", [](TeamChatContext &) {}, std::nullopt, false, std::nullopt, false},
        {"worktree without a path", [](TeamChatContext &c) { c.state->workspaceMode = "worktree"; },
         QStringLiteral("Archive"), true, std::nullopt, false},
        {"worktree", worktree, QStringLiteral("Archive"), true, QStringLiteral("Worktree"), false},
        {"kept",
         [&](TeamChatContext &c) {
             worktree(c);
             c.state->workspaceKept = true;
         },
         QStringLiteral("Archive"), false, QStringLiteral("Worktree"), false},
        {"working",
         [&](TeamChatContext &c) {
             worktree(c);
             c.state->status = "working";
         },
         QStringLiteral("Archive"), false, QStringLiteral("Worktree"), false},
        {"acting",
         [&](TeamChatContext &c) {
             worktree(c);
             c.acting = true;
         },
         QStringLiteral("Archive"), true, QStringLiteral("Worktree"), false, "Waiting for Team…"},
        {"kept, while acting",
         [&](TeamChatContext &c) {
             // Keep disables the button even though there is also something to wait for, so the
             // enabled flag and the wait text are independent and both have to be checked.
             worktree(c);
             c.state->workspaceKept = true;
             c.acting = true;
         },
         QStringLiteral("Archive"), false, QStringLiteral("Worktree"), false, "Waiting for Team…"},
        {"the conversation being stopped",
         [&](TeamChatContext &c) {
             worktree(c);
             c.stoppingConversations.insert({"m1", "c1"});
         },
         QStringLiteral("Archive"), true, QStringLiteral("Worktree"), false, "Stopping the conversation…"},
        {"archiving",
         [&](TeamChatContext &c) {
             // The acting flag is set as well, as a competitor: the wait text must name the
             // archiving and not the general wait for Team.
             worktree(c);
             c.workspaceOperations.insert({"m1", "c1"}, TeamWorkspaceOperation::Archiving);
             c.acting = true;
         },
         QString::fromUtf8("Archiving…"), true, QStringLiteral("Worktree"), false, "Archiving…"},
        {"removed, not restorable",
         [&](TeamChatContext &c) {
             worktree(c);
             c.state->workspaceRemoved = true;
         },
         std::nullopt, false, QStringLiteral("Worktree removed"), false},
        {"removed and restorable, even while working",
         [&](TeamChatContext &c) {
             // Working disables Archive in an earlier row but does not disable Restore. The
             // restorable flag brings the button back under its new label and turns on the
             // archived capsule.
             worktree(c);
             c.state->workspaceRemoved = true;
             c.state->workspaceRestorable = true;
             c.state->status = "working";
         },
         QStringLiteral("Restore worktree"), true, QStringLiteral("Worktree removed"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TeamChatContext context = chatContext();
        c.setup(context);
        const std::optional<TeamArchiveButton> button = context.archiveButton();
        EXPECT_EQ(button ? std::optional<QString>(button->label) : std::nullopt, c.label);
        // Guards the dereferences below, since some rows expect no button.
        if (button) {
            EXPECT_EQ(button->enabled, c.enabled);
            EXPECT_EQ(button->waitingFor,
                      c.waitingFor ? std::optional<QString>(QString::fromUtf8(c.waitingFor)) : std::nullopt);
        }
        EXPECT_EQ(context.worktreeCapsule(), c.capsule);
        EXPECT_EQ(context.showsArchivedCapsule(), c.archived);
    }
    TeamChatContext kept = chatContext();
    worktree(kept);
    kept.state->workspaceKept = true;
    EXPECT_EQ(kept.archiveButton()->help,
              "This worktree is marked Keep. Change this in Storage & automatic cleanup.");
}

// Takes the sources away one at a time, so each step shows the next fallback: the selected
// profile's name, the email, the fixed text, and finally no label.
TEST(TeamChatRulesTest, AccountLabelFallsBack) {
    TeamChatContext context = chatContext();
    CodexAccountProfile work;
    work.id = "acc";
    work.name = "Work account";
    context.state->codexAccounts = QList<CodexAccountProfile>{work};
    context.state->codexAccountId = "acc";
    EXPECT_EQ(context.accountLabel(), "Work account");
    // The id matches no listed profile, so the lookup finds nothing and the email takes over.
    context.state->codexAccountId = "other";
    EXPECT_EQ(context.accountLabel(), "ada@example.com");
    context.state->account->email.reset();
    EXPECT_EQ(context.accountLabel(), "ChatGPT connected");
    context.state->codexAccountId.reset();
    EXPECT_EQ(context.accountLabel(), "ChatGPT connected") << "the name needs a selected account id";
    context.state->account.reset();
    EXPECT_FALSE(context.accountLabel());
}

TEST(TeamChatRulesTest, ComposerTargetNamesProjectAndConversation) {
    TeamChatContext context = chatContext();
    context.projectName = QStringLiteral("Website");
    // Dereferenced without a check, which relies on chatContext() having a loaded state; without
    // one composerTarget() is empty.
    TeamConversationTarget target = *context.composerTarget();
    EXPECT_EQ(target.key, (TeamConversationKey{"m1", "c1"}));
    EXPECT_EQ(target.memberName, "Ada");
    EXPECT_EQ(target.projectName, "Website");
    EXPECT_EQ(target.conversationTitle, "Release plan");
    EXPECT_EQ(target.projectID, QStringLiteral("P1"));
    EXPECT_FALSE(target.note);
    EXPECT_FALSE(target.question);

    // The project name is still Website here, so this shows that the role overrides it.
    context.member.role = QStringLiteral("chief_of_staff");
    EXPECT_EQ(context.composerTarget()->projectName, "Organization");
    // The role has to be cleared before the project name is tested, since it would otherwise keep
    // giving Organization instead of the fallback.
    context.member.role.reset();
    context.projectName.reset();
    EXPECT_EQ(context.composerTarget()->projectName, "Project");
    // An id without a known title must not leave the title empty; the composer and the switcher
    // both fall back to the same word.
    context.state->conversationId = "c-missing";
    EXPECT_EQ(context.composerTarget()->conversationTitle, "Conversation");
    EXPECT_EQ(context.switcherTitle(), "Conversation");
}

} // namespace
