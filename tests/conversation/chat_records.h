// Team records built in code for the conversation screen's tests.
#pragma once

#include "model/team_records.h"
#include "team/conversation/team_chat_rules.h"

namespace kelm::test {

inline TeamMember chatMember(const QString &id = QStringLiteral("m1"),
                             const QString &status = QStringLiteral("ready")) {
    TeamMember member;
    member.id = id;
    member.projectId = QStringLiteral("P1");
    member.name = QStringLiteral("Ada");
    member.repositoryPath = QStringLiteral("/src/kelm");
    member.status = status;
    member.revision = 1;
    member.capabilities = {QStringLiteral("project.read")};
    return member;
}

inline TeamMessage chatMessage(qint64 seq, const QString &kind, const QString &label = {},
                               const QString &text = QStringLiteral("Hi")) {
    TeamMessage message;
    message.seq = seq;
    message.itemId = QStringLiteral("i%1").arg(seq);
    message.kind = kind;
    message.label = label;
    message.text = text;
    message.status = QStringLiteral("completed");
    message.createdAt = QStringLiteral("2025-01-01T00:00:00Z");
    return message;
}

inline TeamState chatState(const QString &memberID = QStringLiteral("m1"),
                           const QString &conversationID = QStringLiteral("c1"),
                           const QString &status = QStringLiteral("ready")) {
    TeamState state;
    state.conversationId = conversationID;
    TeamConversation conversation;
    conversation.id = conversationID;
    conversation.memberId = memberID;
    conversation.title = QStringLiteral("Release plan");
    conversation.createdAt = QStringLiteral("2025-01-01T00:00:00Z");
    state.conversations = {conversation};
    state.status = status;
    state.account = TeamAccount{QStringLiteral("chatgpt"), QStringLiteral("ada@example.com"), std::nullopt};
    state.messages = {chatMessage(1, QStringLiteral("userMessage"))};
    return state;
}

// A context of member m1 with its conversation c1 open, agent access on and nothing running.
inline TeamChatContext chatContext() {
    TeamChatContext context;
    context.member = chatMember();
    context.state = chatState();
    context.openMemberID = QStringLiteral("m1");
    context.openConversationID = QStringLiteral("c1");
    context.agentAccess = true;
    return context;
}

inline TeamConversationTarget recordingTarget(const QString &memberID, const QString &conversationID) {
    TeamConversationTarget target;
    target.key = TeamConversationKey{memberID, conversationID};
    return target;
}

} // namespace kelm::test
