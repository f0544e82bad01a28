/*
 * Decides what the conversation screen offers, as plain values computed from a snapshot.
 * TeamChatContext::from() copies what it needs out of the app and Team models, and the const
 * methods derive labels, menus, banners and button states from that copy without going back to the
 * models. A few predicates carry most of the rules: whether the worktree is removed, which
 * workspace operation runs, whether dictation is recording here and what the Team model is waiting
 * for. The state is optional throughout, so each rule has to give an answer when no conversation
 * is loaded.
 */
#include "team/conversation/team_chat_rules.h"

#include "dictation/team_dictation.h"
#include "state/app_model.h"
#include "team/conversation/team_sidebar.h"
#include "team/model/team_model.h"

#include <algorithm>
#include <cmath>

namespace kelm {

namespace {

// A flag that was not reported counts as false.
bool isTrue(const std::optional<bool> &flag) {
    return flag.value_or(false);
}

TeamMenuItem item(const QString &title, bool enabled = true) {
    TeamMenuItem entry;
    entry.title = title;
    entry.enabled = enabled;
    return entry;
}

TeamMenuItem divider() {
    TeamMenuItem entry;
    entry.kind = TeamMenuItem::Kind::Divider;
    return entry;
}

// The switch has no default, so a compiler can point out an operation added without a label; a
// value outside the enumeration gives an empty string.
QString operationLabel(TeamWorkspaceOperation operation) {
    switch (operation) {
    case TeamWorkspaceOperation::Archiving:
        return QString::fromUtf8("Archiving…");
    case TeamWorkspaceOperation::Restoring:
        return QString::fromUtf8("Restoring…");
    case TeamWorkspaceOperation::Connecting:
        return QString::fromUtf8("Connecting…");
    }
    return {};
}

} // namespace

// The percentage is truncated, so 100% appears only once the window is full: 1999 of 2000 tokens
// is 99.95 and shows 99, 50000 of 200000 shows 25, and 300 of 200 is capped at 100. A negative
// count shows 0.
std::optional<QString> contextUsageText(std::optional<qint64> tokens, std::optional<qint64> window) {
    // A zero or negative window gives no text, which also keeps the division below from dividing
    // by zero.
    if (!tokens || !window || *window < 1)
        return std::nullopt;
    // In double precision, so that no count overflows; the cap keeps absurd ratios on screen as 100%.
    const double ratio = std::trunc(double(*tokens) / double(*window) * 100.0);
    const double shown = std::clamp(std::isfinite(ratio) ? ratio : 100.0, 0.0, 100.0);
    return QString::number(int(shown)) + QStringLiteral("% context");
}

// Takes a copy at one moment. Later model changes do not reach it, so a caller wanting current
// answers builds a new context.
TeamChatContext TeamChatContext::from(const AppModel &model, const TeamModel &team,
                                      const TeamMember &member) {
    TeamChatContext context;
    context.member = member;
    // The Team model's state describes the member it has open. Filtering it keeps one member's
    // conversation from appearing under another's name while the two differ.
    context.state = stateOfMember(team.state(), team.memberId(), member.id);
    context.openMemberID = team.memberId();
    context.openConversationID = team.conversationId();
    context.acting = team.acting();
    context.loading = team.loading();
    context.stoppingConversations = team.stoppingConversations();
    context.workspaceOperations = team.workspaceOperations();
    context.teamError = team.error();
    context.coreGone = team.coreGone();
    context.canManage = team.canManage(member);
    // Every dictation phase except Idle counts as active, not just the capture of sound.
    context.recorder.active = team.dictation().phase() != TeamDictation::Phase::Idle;
    context.recorder.target = team.dictation().target();
    const Snapshot &snapshot = model.snapshot();
    context.agentAccess = snapshot.agentAccess;
    context.occurrences = snapshot.occurrences;
    // Counts the schedules assigned to this member, whether or not one is running; running ones
    // are found through occurrences in loopOccurrence().
    context.loops =
        int(std::count_if(snapshot.schedules.cbegin(), snapshot.schedules.cend(),
                          [&](const ScheduledTask &task) { return task.assignedMemberId == member.id; }));
    if (const std::optional<Project> project = model.project())
        context.projectName = project->name;
    return context;
}

// Returns nothing when no state is loaded, no member is open or a different member is open.
std::optional<TeamState> TeamChatContext::stateOfMember(const std::optional<TeamState> &candidate,
                                                        const std::optional<QString> &openMemberID,
                                                        const QString &memberID) {
    if (!candidate || !openMemberID || *openMemberID != memberID)
        return std::nullopt;
    return candidate;
}

// An operation tracked by the Team model for this member and conversation wins over the one
// reported in the state, which serves as the fallback.
std::optional<TeamWorkspaceOperation> TeamChatContext::workspaceOperation() const {
    if (!state)
        return std::nullopt;
    const auto found = workspaceOperations.constFind(TeamConversationKey{member.id, state->conversationId});
    if (found != workspaceOperations.constEnd())
        return *found;
    return state->workspaceOperation;
}

// True implies that a state is loaded; showsArchivedCapsule() relies on this when it dereferences
// state after the call.
bool TeamChatContext::removed() const {
    return state && isTrue(state->workspaceRemoved);
}

// True for a recording aimed at any of this member's conversations, while recordingConversation()
// narrows it to the loaded one.
bool TeamChatContext::recordingMember() const {
    return recorder.active && recorder.target && recorder.target->key.memberID == member.id;
}

bool TeamChatContext::recordingConversation() const {
    // recordingMember() comes first because it establishes that recorder.target holds a value.
    return recordingMember() && state && recorder.target->key.conversationID == state->conversationId;
}

// Asks whether the recording belongs to a conversation listed under the selected Codex account.
// The match is by conversation id alone, so it can be true while a different conversation is on
// screen.
bool TeamChatContext::recordingSelectedAccount() const {
    if (!recorder.active || !recorder.target || !state || !state->codexAccountId)
        return false;
    for (const CodexAccountProfile &account : state->codexAccounts.value_or(QList<CodexAccountProfile>{})) {
        if (account.id != *state->codexAccountId)
            continue;
        const QList<CodexAccountConversation> conversations =
            account.conversations.value_or(QList<CodexAccountConversation>{});
        return std::any_of(conversations.cbegin(), conversations.cend(),
                           [&](const CodexAccountConversation &conversation) {
                               return conversation.id == recorder.target->key.conversationID;
                           });
    }
    return false;
}

// Uses the open ids instead of the state, so a stop is recognised even when no state is loaded.
bool TeamChatContext::stopping() const {
    return openMemberID && openConversationID &&
           stoppingConversations.contains(TeamConversationKey{*openMemberID, *openConversationID});
}

bool TeamChatContext::cannotStartConversation() const {
    return teamWait().has_value() || startBlocked();
}

// Recording blocks a new conversation in either mode. A busy member blocks it only without
// worktrees; with them a new conversation may start beside the running one.
bool TeamChatContext::startBlocked() const {
    if (recordingMember())
        return true;
    return !member.worktrees() && isBusyStatus(member.status);
}

// Stopping is reported ahead of a general wait, so when both apply the user sees the more specific
// reason.
std::optional<QString> TeamChatContext::teamWait() const {
    if (const std::optional<QString> stop = stopWait())
        return stop;
    if (acting)
        return QStringLiteral("Waiting for Team\u2026");
    return std::nullopt;
}

std::optional<QString> TeamChatContext::stopWait() const {
    if (stopping())
        return QStringLiteral("Stopping the conversation\u2026");
    return std::nullopt;
}

// The order matters: a running operation hides everything else, then a restorable removed worktree
// reads as Archived, and only then does the status count. The operation is looked up in the
// context's own state, so the argument should be that same state.
QString TeamChatContext::statusLabel(const TeamState &shown) const {
    if (const std::optional<TeamWorkspaceOperation> operation = workspaceOperation())
        return operationLabel(*operation);
    if (isTrue(shown.workspaceRemoved) && isTrue(shown.workspaceRestorable))
        return QStringLiteral("Archived");
    const QString &status = shown.status;
    if (status == QLatin1String("working"))
        return QStringLiteral("Working");
    if (status == QLatin1String("waiting"))
        return QStringLiteral("Needs your input");
    if (status == QLatin1String("connecting"))
        return QString::fromUtf8("Connecting…");
    // A ready connection without an account is not usable yet, so it asks for a sign-in.
    if (status == QLatin1String("ready"))
        return shown.account ? QStringLiteral("Ready") : QStringLiteral("Sign in to begin");
    if (status == QLatin1String("error"))
        return QStringLiteral("Connection needs attention");
    // Covers "disconnected" and any status not listed above.
    return QStringLiteral("Offline");
}

bool TeamChatContext::busyStatus() const {
    return state && isBusyStatus(state->status);
}

bool TeamChatContext::settingsEnabled() const {
    return canManage && !recordingMember();
}

// Keeps just the reminders already acknowledged; when there are none, the session menu leaves out
// the item that shows them again.
QList<TeamAttentionItem> TeamChatContext::acknowledgedReminders() const {
    QList<TeamAttentionItem> items;
    if (!state)
        return items;
    for (const TeamAttentionItem &reminder : state->attentionItems.value_or(QList<TeamAttentionItem>{})) {
        if (reminder.acknowledged)
            items.append(reminder);
    }
    return items;
}

// The open id can be absent from the list, so callers need a fallback title even when a state is
// loaded.
std::optional<TeamConversation> TeamChatContext::openConversation() const {
    if (!state)
        return std::nullopt;
    for (const TeamConversation &conversation : state->conversations) {
        if (conversation.id == state->conversationId)
            return conversation;
    }
    return std::nullopt;
}

// Some items disappear when they do not apply and others stay but are disabled, so the result's
// length varies. It holds no callbacks, just titles, kinds and flags.
QList<TeamMenuItem> TeamChatContext::sessionMenu() const {
    const bool operation = workspaceOperation().has_value();
    QList<TeamMenuItem> items;
    items.append(item(QString::fromUtf8("Unread replies…")));
    if (!acknowledgedReminders().isEmpty())
        items.append(item(QStringLiteral("Show reminders again")));
    items.append(item(QString::fromUtf8("Rename conversation…"), state && !state->conversations.isEmpty()));
    items.append(item(QStringLiteral("New conversation"), !cannotStartConversation()));
    TeamMenuItem worktrees = item(QStringLiteral("Use worktrees for new conversations"), !recordingMember());
    worktrees.kind = TeamMenuItem::Kind::Toggle;
    worktrees.checked = member.worktrees();
    items.append(worktrees);
    items.append(item(QString::fromUtf8("Set up Git…")));
    items.append(item(QString::fromUtf8("Storage & automatic cleanup…")));
    // Compacting needs a loaded, idle conversation with messages, whose worktree is present and
    // not being worked on, and no recording into it.
    const bool compactable = state && !removed() && !operation && !recordingConversation() && !busyStatus() &&
                             !state->messages.isEmpty();
    items.append(item(QStringLiteral("Compact conversation"), compactable));
    items.append(divider());
    // Left out entirely for a removed worktree or during an operation. With no state loaded it is
    // offered and enabled, since each of these tests is then false.
    if (!removed() && !operation)
        items.append(item(QStringLiteral("Connect Codex"), !recordingConversation() && !busyStatus()));
    // Stays available while the conversation is busy, unlike connecting; it is disabled during
    // recording or when already disconnected.
    items.append(
        item(QStringLiteral("Disconnect Codex"),
             !recordingConversation() && !(state && state->status == QLatin1String("disconnected"))));
    items.append(item(QString::fromUtf8("Codex setup…")));
    items.append(item(QString::fromUtf8("Codex accounts…")));
    // Signing out affects the account, so a recording into any conversation listed under it blocks
    // this, not just one into the conversation shown.
    items.append(item(QStringLiteral("Sign out of ChatGPT"), !recordingSelectedAccount() && !busyStatus()));
    items.append(divider());
    items.append(TeamSidebar::memberMenuItems(member, canManage));
    return items;
}

// Needs a next account and a sign that the current one is limited: either a standing account
// warning or the latest notice in the transcript.
std::optional<TeamSwitchBanner> TeamChatContext::switchBanner() const {
    if (removed() || workspaceOperation() || !state || !state->nextCodexAccount)
        return std::nullopt;
    bool limited = state->accountWarning.has_value();
    if (!limited) {
        // Searches from the end and stops at the first notice, whatever it says. If a different
        // notice follows "Usage limit reached", the limit no longer counts; ordinary messages in
        // between are skipped.
        for (auto it = state->messages.crbegin(); it != state->messages.crend(); ++it) {
            if (it->kind == QLatin1String("notice")) {
                limited = it->label == QLatin1String("Usage limit reached");
                break;
            }
        }
    }
    if (!limited)
        return std::nullopt;
    TeamSwitchBanner banner;
    banner.accountId = state->nextCodexAccount->id;
    banner.accountName = state->nextCodexAccount->name;
    // A state without a revision is sent as revision 1.
    banner.expectedAccountRevision = state->accountRevision.value_or(1);
    banner.enabled = !busyStatus() && !recordingConversation();
    if (acting)
        banner.waitingFor = QStringLiteral("Waiting for Team\u2026");
    return banner;
}

std::optional<QString> TeamChatContext::defaultAccountProblem() const {
    if (removed() || workspaceOperation() || !state)
        return std::nullopt;
    return state->defaultAccountProblem;
}

std::optional<CodexAccountWarning> TeamChatContext::accountWarning() const {
    if (removed() || workspaceOperation() || !state)
        return std::nullopt;
    return state->accountWarning;
}

// With no state loaded the conversation is empty too, and it then equals the id of a run that has
// no conversation yet. The first match in the snapshot's order is returned.
std::optional<Occurrence> TeamChatContext::loopOccurrence() const {
    static const QStringList active{QStringLiteral("connecting"), QStringLiteral("launching"),
                                    QStringLiteral("running"), QStringLiteral("waiting")};
    const std::optional<QString> conversation =
        state ? std::optional<QString>(state->conversationId) : std::nullopt;
    for (const Occurrence &occurrence : occurrences) {
        if (occurrence.assignedMemberId != member.id)
            continue;
        if (occurrence.conversationId != conversation)
            continue;
        // A missing dispatch state becomes an empty string, which is not in the list, so such a
        // run is not treated as active.
        if (active.contains(occurrence.dispatchState.value_or(QString())))
            return occurrence;
    }
    return std::nullopt;
}

// An error from the Team model covers the conversation's own, which shows again once the former is
// cleared.
std::optional<QString> TeamChatContext::errorMessage() const {
    if (teamError)
        return teamError;
    return state ? state->error : std::nullopt;
}

// The checks run from the most final obstacle down, so a revoked member sees that message even
// with agent access off. The first two need no state.
TeamAccessRow TeamChatContext::accessRow() const {
    TeamAccessRow row;
    if (member.revoked) {
        row.kind = TeamAccessRow::Kind::Revoked;
        row.message =
            QString::fromUtf8("This member’s connection was revoked. Add a new member to continue.");
        return row;
    }
    if (!agentAccess) {
        row.kind = TeamAccessRow::Kind::AgentAccessOff;
        row.message = QStringLiteral("Enable Agent access in the sidebar to work with your team.");
        return row;
    }
    // Nothing is offered while the core is gone or the worktree is removed or in transition; the
    // row keeps its default kind.
    if (removed() || workspaceOperation() || !state || coreGone)
        return row;
    if (state->status == QLatin1String("disconnected") || state->status == QLatin1String("error")) {
        row.kind = TeamAccessRow::Kind::Connect;
        row.message = QStringLiteral("Connect Codex to continue this conversation.");
        row.button = QStringLiteral("Connect");
        row.method = QStringLiteral("team.connect");
    } else if (!state->account && state->status == QLatin1String("ready")) {
        // Reached when the connection is ready but has no account. A working, waiting or
        // connecting conversation falls through without a row.
        row.kind = TeamAccessRow::Kind::SignIn;
        row.message = QStringLiteral("Use your ChatGPT account to work with this teammate.");
        row.button = QStringLiteral("Sign in with ChatGPT");
        row.method = QStringLiteral("team.login");
    }
    return row;
}

// Bundles the key with readable names, falling back to "Project" and "Conversation" when those are
// unknown. The chief_of_staff role is labelled Organization even if a project is open.
std::optional<TeamConversationTarget> TeamChatContext::composerTarget() const {
    if (!state)
        return std::nullopt;
    TeamConversationTarget target;
    target.key = TeamConversationKey{member.id, state->conversationId};
    target.memberName = member.name;
    if (member.role == QStringLiteral("chief_of_staff"))
        target.projectName = QStringLiteral("Organization");
    else
        target.projectName = projectName.value_or(QStringLiteral("Project"));
    const std::optional<TeamConversation> conversation = openConversation();
    target.conversationTitle = conversation ? conversation->title : QStringLiteral("Conversation");
    target.projectID = member.projectId;
    return target;
}

QString TeamChatContext::switcherTitle() const {
    const std::optional<TeamConversation> conversation = openConversation();
    return conversation ? conversation->title : QStringLiteral("Conversation");
}

std::optional<QString> TeamChatContext::gitBadge() const {
    if (!state || !state->git)
        return std::nullopt;
    return state->git->badge();
}

bool TeamChatContext::showsArchivedCapsule() const {
    return removed() && isTrue(state->workspaceRestorable) && !workspaceOperation();
}

// Needs both the worktree mode and a non-empty path.
std::optional<QString> TeamChatContext::worktreeCapsule() const {
    if (!state || state->workspaceMode != QStringLiteral("worktree") ||
        state->workspacePath.value_or(QString()).isEmpty())
        return std::nullopt;
    return removed() ? QStringLiteral("Worktree removed") : QStringLiteral("Worktree");
}

QString TeamChatContext::worktreeHelp() const {
    if (!state)
        return {};
    // The base is cut to its first eight characters; a shorter one is shown whole.
    return QStringLiteral("Changes & integration target: ") + state->workspacePath.value_or(QString()) +
           QStringLiteral("\nBranch: ") + state->workspaceBranch.value_or(QString()) +
           QStringLiteral("\nBase: ") + state->workspaceBase.value_or(QString()).left(8);
}

// One button serves both directions: it archives a worktree that is present and restores one that
// was removed. A removed worktree that cannot be restored gets no button.
std::optional<TeamArchiveButton> TeamChatContext::archiveButton() const {
    if (!state || state->workspaceMode != QStringLiteral("worktree"))
        return std::nullopt;
    const bool isRemoved = removed();
    if (isRemoved && !isTrue(state->workspaceRestorable))
        return std::nullopt;
    TeamArchiveButton button;
    const std::optional<TeamWorkspaceOperation> operation = workspaceOperation();
    button.restore = isRemoved;
    button.busy = operation.has_value();
    // A running operation replaces the label, so during a restore the button reads "Restoring…"
    // and not "Restore worktree".
    button.label = operation   ? operationLabel(*operation)
                   : isRemoved ? QStringLiteral("Restore worktree")
                               : QStringLiteral("Archive");
    if (isRemoved)
        button.help =
            QStringLiteral("Restore saved source changes and reconnect Codex to continue this conversation.");
    else if (isTrue(state->workspaceKept))
        button.help =
            QStringLiteral("This worktree is marked Keep. Change this in Storage & automatic cleanup.");
    else
        button.help =
            QStringLiteral("Archive now: keep chat and source changes; remove the checkout and all ignored "
                           "files, including dependencies, builds and .env. Ignored files are not restored.");
    // Recording blocks both directions; a busy status or the Keep mark blocks archiving alone. A
    // kept worktree that is present is therefore disabled, while a removed one with the same mark
    // can be restored.
    button.enabled =
        !recordingConversation() && !(!isRemoved && (busyStatus() || isTrue(state->workspaceKept)));
    // The worktree's own operation is named first; otherwise the button waits for whatever the
    // Team model is doing.
    button.waitingFor = operation ? std::optional<QString>(operationLabel(*operation)) : teamWait();
    return button;
}

std::optional<QString> TeamChatContext::contextUsage() const {
    if (!state)
        return std::nullopt;
    return contextUsageText(state->contextTokens, state->contextWindow);
}

// Prefers the name of the selected profile, then the account's email, then a generic text. Without
// a signed-in account there is no label, even if a profile is selected.
std::optional<QString> TeamChatContext::accountLabel() const {
    if (!state || !state->account)
        return std::nullopt;
    if (state->codexAccountId) {
        for (const CodexAccountProfile &account :
             state->codexAccounts.value_or(QList<CodexAccountProfile>{})) {
            if (account.id == *state->codexAccountId)
                return account.name;
        }
    }
    if (state->account->email)
        return *state->account->email;
    return QStringLiteral("ChatGPT connected");
}

} // namespace kelm
