// A recipient of text the owner writes or dictates, and the composer draft of one conversation.
#pragma once

#include "model/team_conversation_key.h"
#include "model/team_note_target.h"
#include "model/team_state_parts.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace kelm {

struct TeamConversationTarget {
    // Present when the text is a note on an entry rather than a chat message.
    std::optional<TeamNoteTarget> note;
    TeamConversationKey key;
    QString memberName;
    QString projectName;
    QString conversationTitle;
    std::optional<QString> projectID;
    // Present when the text answers one question of a card.
    std::optional<TeamQuestionDraftKey> question;

    bool operator==(const TeamConversationTarget &) const = default;

    // "kelm://team/<member>/<conversation>"; no link when an id would not form one.
    std::optional<QUrl> url() const;
};

struct TeamDraft {
    QString text;
    std::optional<QString> entryID;
    std::optional<QString> entryTitle;
    QList<TeamImageAttachment> images;

    bool operator==(const TeamDraft &) const = default;
    bool isEmpty() const { return text.isEmpty() && !entryID && !entryTitle && images.isEmpty(); }
};

} // namespace kelm
