// Small Team replies read by hand: the workspace check, and replies whose content is not used but which
// must still be JSON; and the parameters that name one conversation.
#pragma once

#include "model/team_conversation_key.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kelm {

class CoreCalling;

struct WorkspaceDisplay {
    std::optional<QString> workspaceBlocker;
    std::optional<QString> workspaceBranch;
};

// Throws CoreError with the parser's message unless the reply's top level is an object or an array: the
// stricter reading of a conversation's actions and of question cards, where a bare value is a failure.
// Everything else reads its reply with readReplyObject.
QJsonObject requireJsonObject(const QByteArray &reply);

enum class ReplyReading {
    AnyJson,       // any JSON value goes through (readReplyObject)
    ObjectOrArray, // a bare value fails (requireJsonObject)
};
// Throws as above, and when a present field is not a string.
WorkspaceDisplay parseWorkspaceDisplay(const QByteArray &reply);

// memberId and conversationId, which most calls about one conversation start from.
QJsonObject conversationParams(const TeamConversationKey &key);

// Sends a call whose reply only has to be JSON: nothing when it went through, else the text to show.
// Holding the client, it outlives whoever started it.
QCoro::Task<std::optional<QString>> callForFailure(std::shared_ptr<CoreCalling> client, QString method,
                                                   QJsonObject params,
                                                   ReplyReading reading = ReplyReading::AnyJson);

} // namespace kelm
