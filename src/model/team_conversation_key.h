// The identity of one member conversation and the small keys and values built on it.
#pragma once

#include "model/json_decoder.h"

#include <QHashFunctions>
#include <QString>

namespace kelm {

struct TeamConversationKey {
    QString memberID;
    QString conversationID;

    QString tabID() const { return memberID + QLatin1Char('/') + conversationID; }
    bool operator==(const TeamConversationKey &) const = default;
};

inline size_t qHash(const TeamConversationKey &key, size_t seed = 0) {
    return qHashMulti(seed, key.memberID, key.conversationID);
}

// One typed answer: the question of a card in a conversation.
struct TeamQuestionDraftKey {
    TeamConversationKey conversation;
    QString approvalID;
    QString questionID;

    bool operator==(const TeamQuestionDraftKey &) const = default;
};

inline size_t qHash(const TeamQuestionDraftKey &key, size_t seed = 0) {
    return qHashMulti(seed, key.conversation.memberID, key.conversation.conversationID, key.approvalID,
                      key.questionID);
}

// A long-running operation on a conversation's working folder.
enum class TeamWorkspaceOperation { Archiving, Restoring, Connecting };

QString rawValue(TeamWorkspaceOperation operation);
// Any text but the three raw values fails, naming the path.
void decode(const JsonValue &value, TeamWorkspaceOperation &out);

} // namespace kelm
