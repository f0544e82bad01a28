// One page of a conversation's unread replies ("team.unread").
#pragma once

#include "model/team_records.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace kelm {

struct TeamUnreadPage {
    QList<TeamMessage> messages;
    std::optional<qint64> nextAfter; // none when no page follows

    // Throws with the parser's or decoder's message; an array or a reply without "messages" is empty.
    static TeamUnreadPage parse(const QByteArray &reply);
};

} // namespace kelm
