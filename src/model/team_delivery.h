// A message the Chief of Staff handed on to another member's conversation, with its outcome: one row of
// "team.deliveries".
#pragma once

#include "model/json_decoder.h"

#include <QList>
#include <QString>

namespace kelm {

struct TeamDelivery {
    QString requestId; // identity; the parameter of a retry
    QString sourceMemberId;
    QString targetMemberId;
    QString targetConversationId;
    QString text;
    QString status; // as the core names it
    QString detail;
    QString sessionUrl;

    // Only an outcome that may not have reached the member can be handed over again.
    bool retryable() const;
    // The status with each word's first letter in upper case and the rest in lower case.
    QString statusTitle() const;
};

// The reply of "team.deliveries"; a missing list reads as empty.
struct TeamDeliveries {
    QList<TeamDelivery> deliveries;
};

void decode(const JsonValue &value, TeamDelivery &out);
void decode(const JsonValue &value, TeamDeliveries &out);

} // namespace kelm
