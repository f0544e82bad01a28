// The conversation screen's buttons start these and return at once: each runs on the main thread on its
// own, acts on the Team model (never on the screen, which may be gone by then) and reports failures
// through the model's error.
#pragma once

#include "model/team_records.h"

#include <QJsonObject>
#include <QPointer>

namespace kelm {

class TeamModel;

namespace teamchat {

void action(QPointer<TeamModel> team, const QString &method, const QJsonObject &extra = {});
void stopWork(QPointer<TeamModel> team);
void openConversation(QPointer<TeamModel> team, const QString &memberID,
                      const std::optional<QString> &conversationID, bool agentAccess);
void showReminders(QPointer<TeamModel> team, const QList<TeamAttentionItem> &items,
                   const TeamConversationKey &target);
void configureWorktrees(QPointer<TeamModel> team, const TeamMember &member, bool enabled);
// Reads the result of an integration approval decided elsewhere, then refreshes.
void checkApproval(QPointer<TeamModel> team, const IntegrationApproval &approval, const QString &memberID,
                   const QString &conversationID);

// "dd MMM yyyy | title" from the conversation's creation time, or the title alone.
QString menuTitle(const TeamConversation &conversation);

} // namespace teamchat

} // namespace kelm
