// A member row of the organization overview ("team.overview").
#pragma once

#include "model/json_decoder.h"

#include <QString>

#include <optional>

namespace kelm {

struct TeamOverviewMember {
    QString id; // the member id
    std::optional<QString> projectId;
    std::optional<QString> conversationId; // the member's current conversation
};

void decode(const JsonValue &value, TeamOverviewMember &out);

} // namespace kelm
