// One agent session queued to start, as listed in the work part of the state.
#pragma once

#include "model/json_decoder.h"

#include <QString>

namespace kelm {

class WorkSearch;

struct QueuedWorkItem {
    QString id;
    QString title;
    QString collectionId;
    QString collectionName;
    QString projectId;
    QString actorName;
    QString memberId;
    QString conversationId;
    QString state; // "attention", "stopped", anything else is queued
    QString detail;
    QString createdAt;

    // "Review session", "Stopped · ready to resume" or "Queued".
    QString statusText() const;
    // Title, collection, agent, status text and detail are searched; identifiers and times are not.
    bool matches(const QString &query) const;
    bool matches(const WorkSearch &search) const;
};

void decode(const JsonValue &value, QueuedWorkItem &out);

} // namespace kelm
