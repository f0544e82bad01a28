/*
 * Chooses the short status text for one task of a batch, and decodes the core's preview of a batch
 * launch into a list of selections.
 */
#include "model/task_batch_preview.h"

#include "model/release_build.h"

namespace kelm {

// Removal is tested first, so a removed task reads "Removed" whatever its status.
QString taskBatchItemLabel(const TaskBatchItem &item) {
    if (item.deletedAt)
        return QStringLiteral("Removed");
    // Must stay ahead of the lines below, which dereference the status.
    if (!item.status)
        return QStringLiteral("Queued");
    if (*item.status == QLatin1String("waiting")) {
        // Anything other than "external" counts as waiting for the user's input.
        return item.waitingFor == QStringLiteral("external") ? QStringLiteral("Waiting externally")
                                                             : QStringLiteral("Needs input");
    }
    return capitalizedValue(*item.status);
}

void decode(const JsonValue &value, BatchPreviewItem &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("title", out.title);
    object.read("markAsTask", out.markAsTask);
    object.read("moveToRoadmap", out.moveToRoadmap);
    object.read("allowance", out.allowance);
    object.read("collectionId", out.collectionId);
    object.read("collectionName", out.collectionName);
    object.read("remainingToday", out.remainingToday);
}

void decode(const JsonValue &value, BatchPreviewReply &out) {
    // The reply is an object wrapping the list, not a bare array.
    const JsonObject object(value);
    object.read("selections", out.selections);
}

} // namespace kelm
