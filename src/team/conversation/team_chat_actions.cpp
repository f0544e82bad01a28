/*
 * Lets ordinary callers start team model operations without awaiting them. Apart from menuTitle(),
 * which only formats text, the public functions pass a private coroutine to detach() with a label
 * and return at once, so an outcome has to be read from the model. The coroutines own copies of
 * their arguments and hold the model through a guarded pointer, since either the caller or the
 * model may be gone before they finish.
 */
#include "team/conversation/team_chat_actions.h"

#include "model/timestamps.h"
#include "platform/detached_task.h"
#include "team/model/team_model.h"
#include "team/model/team_replies.h"

#include <QLocale>

namespace kelm::teamchat {

namespace {

// A model that is already gone makes this a no-op. The bool from the model is dropped, as the
// detached caller has nowhere to receive it.
QCoro::Task<void> runAction(QPointer<TeamModel> team, QString method, QJsonObject extra) {
    if (!team)
        co_return;
    QCoro::Task<bool> acting = team->action(std::move(method), std::move(extra));
    co_await std::move(acting);
}

QCoro::Task<void> runStopWork(QPointer<TeamModel> team) {
    if (team)
        co_await team->stopWork();
}

QCoro::Task<void> runOpen(QPointer<TeamModel> team, QString memberID, std::optional<QString> conversationID,
                          bool agentAccess) {
    if (team)
        co_await team->openConversation(std::move(memberID), std::move(conversationID), agentAccess);
}

QCoro::Task<void> runReminders(QPointer<TeamModel> team, QList<TeamAttentionItem> items,
                               TeamConversationKey target) {
    if (!team)
        co_return;
    QCoro::Task<bool> showing = team->setReminderVisibility(std::move(items), false, std::move(target));
    co_await std::move(showing);
}

QCoro::Task<void> runWorktrees(QPointer<TeamModel> team, TeamMember member, bool enabled) {
    if (!team)
        co_return;
    QCoro::Task<bool> configuring = team->configureWorktrees(std::move(member), enabled);
    co_await std::move(configuring);
}

// Member and conversation come from the caller, the other two IDs from the approval. The object is
// complete before the coroutine starts, so no reference to the approval is kept.
QJsonObject approvalParams(const IntegrationApproval &approval, const QString &memberID,
                           const QString &conversationID) {
    QJsonObject params;
    params.insert(QStringLiteral("connectionId"), approval.connectionId);
    params.insert(QStringLiteral("requestId"), approval.requestId);
    params.insert(QStringLiteral("memberId"), memberID);
    params.insert(QStringLiteral("conversationId"), conversationID);
    return params;
}

QCoro::Task<void> runCheck(QPointer<TeamModel> team, QJsonObject params) {
    if (!team)
        co_return;
    QCoro::Task<std::optional<QString>> call = callForFailure(
        team->sharedClient(), QStringLiteral("team.integrations.approval.read"), std::move(params));
    const std::optional<QString> failure = co_await std::move(call);
    // The model may have been destroyed while the call was pending.
    if (!team)
        co_return;
    // A returned text means failure: it becomes the model's error and the refresh is skipped.
    if (failure) {
        team->setError(failure);
        co_return;
    }
    // Only failure is reported back by the call, so the model is refreshed to pick up the current
    // state.
    co_await team->refresh();
}

} // namespace

void action(QPointer<TeamModel> team, const QString &method, const QJsonObject &extra) {
    detach(runAction(std::move(team), method, extra), "a conversation action");
}

void stopWork(QPointer<TeamModel> team) {
    detach(runStopWork(std::move(team)), "stopping a turn");
}

void openConversation(QPointer<TeamModel> team, const QString &memberID,
                      const std::optional<QString> &conversationID, bool agentAccess) {
    detach(runOpen(std::move(team), memberID, conversationID, agentAccess), "opening a conversation");
}

void showReminders(QPointer<TeamModel> team, const QList<TeamAttentionItem> &items,
                   const TeamConversationKey &target) {
    detach(runReminders(std::move(team), items, target), "showing reminders again");
}

void configureWorktrees(QPointer<TeamModel> team, const TeamMember &member, bool enabled) {
    detach(runWorktrees(std::move(team), member, enabled), "configuring worktrees");
}

void checkApproval(QPointer<TeamModel> team, const IntegrationApproval &approval, const QString &memberID,
                   const QString &conversationID) {
    detach(runCheck(std::move(team), approvalParams(approval, memberID, conversationID)),
           "checking an integration approval");
}

// A conversation created at 23:30 UTC on 4 March 2025 and viewed at UTC+2 reads "05 Mar 2025 | "
// and its title, because the date is taken after conversion to local time. A timestamp that can't
// be parsed leaves the title alone.
QString menuTitle(const TeamConversation &conversation) {
    const std::optional<QDateTime> created = parseTimestamp(conversation.createdAt);
    if (!created)
        return conversation.title;
    // The C locale keeps the month names in English whatever the system language.
    return QLocale::c().toString(created->toLocalTime().date(), QStringLiteral("dd MMM yyyy")) +
           QStringLiteral(" | ") + conversation.title;
}

} // namespace kelm::teamchat
