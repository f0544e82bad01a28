// One agent session queued to start, as listed in the work part of the state.
#pragma once

#include "model/json_decoder.h"

#include <QString>

namespace kelm {

struct QueuedWorkItem {
    QString id;
    QString title;
    QString collectionId;
    QString collectionName;
    QString projectId;
    QString actorName;
    QString memberId;
    QString conversationId;
    QString state;
    QString detail;
    QString createdAt;
};

void decode(const JsonValue &value, QueuedWorkItem &out);

} // namespace kelm
