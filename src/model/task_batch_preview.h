// The core's preview of a launch of several tasks ("taskBatch.preview") and the status text of one task
// of a conversation's batch.
#pragma once

#include "model/json_decoder.h"
#include "model/team_state_parts.h"

#include <QList>
#include <QString>

#include <optional>

namespace kelm {

struct BatchPreviewItem {
    QString id;
    QString title;
    bool markAsTask = false;
    bool moveToRoadmap = false;
    std::optional<qint64> allowance;
    std::optional<QString> collectionId;
    std::optional<QString> collectionName;
    std::optional<qint64> remainingToday;
};

// The result of "taskBatch.preview".
struct BatchPreviewReply {
    QList<BatchPreviewItem> selections;
};

// "Removed", "Queued", "Waiting externally", "Needs input", or the status word with each word capitalised.
QString taskBatchItemLabel(const TaskBatchItem &item);

void decode(const JsonValue &value, BatchPreviewItem &out);
void decode(const JsonValue &value, BatchPreviewReply &out);

} // namespace kelm
