// What the conversation screen shows and allows, computed from plain values so that the rules can be
// checked without a window: the member, this member's conversation state, the Team model's busy marks, the
// recorder and the application's snapshot. The screen gathers a fresh context on every published change.
#pragma once

#include "model/scheduled_task.h"
#include "model/team_conversation_target.h"
#include "model/team_records.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace kelm {

class AppModel;
class TeamModel;

// The recorder as the screen sees it: whether a recording is in progress and what it is for.
struct TeamChatRecorder {
    bool active = false; // any phase but idle
    std::optional<TeamConversationTarget> target;
};

// One entry of the session menu.
struct TeamMenuItem {
    enum class Kind { Action, Toggle, Divider };
    Kind kind = Kind::Action;
    QString title;
    bool enabled = true;
    bool checked = false;
};

// The switch banner: the account it offers and the revision it sends back.
struct TeamSwitchBanner {
    QString accountId;
    QString accountName;
    qint64 expectedAccountRevision = 1;
    bool enabled = true;
    std::optional<QString> waitingFor; // the Team model's action the button waits for
};

// The access notice, connect or sign-in row under the error row.
struct TeamAccessRow {
    enum class Kind { None, Revoked, AgentAccessOff, Connect, SignIn };
    Kind kind = Kind::None;
    QString message;
    QString button; // the connection banners' button
    QString method; // what the button sends
};

// The archive or restore button of the conversation bar.
struct TeamArchiveButton {
    QString label; // "Archive", "Restore worktree", "Archiving…", ...
    QString help;
    bool busy = false; // a workspace operation runs
    bool restore = false;
    bool enabled = true;
    std::optional<QString> waitingFor; // the operation, or the Team model's work, the button waits for
};

struct TeamChatContext {
    TeamMember member;
    // team.state only while the Team model's open member is this member.
    std::optional<TeamState> state;
    std::optional<QString> openMemberID;
    std::optional<QString> openConversationID;
    bool acting = false;
    bool loading = false;
    QSet<TeamConversationKey> stoppingConversations;
    QHash<TeamConversationKey, TeamWorkspaceOperation> workspaceOperations;
    std::optional<QString> teamError;
    bool coreGone = false; // the core ended: nothing here can reconnect it
    bool canManage = true;
    TeamChatRecorder recorder;
    bool agentAccess = false;
    QList<Occurrence> occurrences;
    int loops = 0; // the project's schedules assigned to the member
    std::optional<QString> projectName;

    // Gathers everything from the running application for the member with this id; the member record is
    // the Team model's current one.
    static TeamChatContext from(const AppModel &model, const TeamModel &team, const TeamMember &member);

    // Keeps `candidate` only when the Team model's open member is `member`.
    static std::optional<TeamState> stateOfMember(const std::optional<TeamState> &candidate,
                                                  const std::optional<QString> &openMemberID,
                                                  const QString &memberID);

    std::optional<TeamWorkspaceOperation> workspaceOperation() const;
    bool removed() const; // the state says its worktree was removed
    bool recordingMember() const;
    bool recordingConversation() const;
    bool recordingSelectedAccount() const;
    // The open conversation is being stopped.
    bool stopping() const;
    bool cannotStartConversation() const;
    // What keeps a new conversation from starting besides the Team model's work: a recording for the
    // member, or a member busy without worktrees.
    bool startBlocked() const;
    // A control the Team model's work holds waits for it with the keyboard where it is, rather than being
    // disabled, and says what it waits for: the open conversation being stopped, or an action under way.
    // Nothing while neither runs.
    std::optional<QString> teamWait() const;
    // What Stop waits for: the open conversation being stopped.
    std::optional<QString> stopWait() const;
    QString statusLabel(const TeamState &state) const;
    bool busyStatus() const; // the state's status is a busy one
    bool settingsEnabled() const;
    QList<TeamMenuItem> sessionMenu() const;
    // The acknowledged reminders that "Show reminders again" brings back.
    QList<TeamAttentionItem> acknowledgedReminders() const;
    std::optional<TeamConversation> openConversation() const;

    // Banners.
    std::optional<TeamSwitchBanner> switchBanner() const;
    std::optional<QString> defaultAccountProblem() const;
    std::optional<CodexAccountWarning> accountWarning() const;
    std::optional<Occurrence> loopOccurrence() const;
    std::optional<QString> errorMessage() const;
    TeamAccessRow accessRow() const;
    std::optional<TeamConversationTarget> composerTarget() const;

    // Conversation bar.
    QString switcherTitle() const;
    std::optional<QString> gitBadge() const;
    bool showsArchivedCapsule() const;
    std::optional<QString> worktreeCapsule() const;
    QString worktreeHelp() const;
    std::optional<TeamArchiveButton> archiveButton() const;
    std::optional<QString> contextUsage() const;
    std::optional<QString> accountLabel() const;
};

// "p% context" for tokens of a window: cut towards zero, capped at 100; none without a window of at least
// one token. Never fails, whatever the counts.
std::optional<QString> contextUsageText(std::optional<qint64> tokens, std::optional<qint64> window);

} // namespace kelm
