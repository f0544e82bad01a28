/*
 * Finds a collection's neighbour in the project's order and asks the core to move a collection.
 * reorderCollection wraps the parameters from collectionReorderParams in one model action, and
 * nextCollection supplies an id that can serve as a "before" position.
 */
#include "state/collection_ordering.h"

#include "state/app_model.h"

namespace kelm {

std::optional<QString> nextCollection(const QList<Collection> &collections, const QString &collectionID) {
    // The bound stops one short of the end, so a last or unlisted id finds nothing: with a, b, c,
    // "b" gives "c" and "c" gives none. An empty list skips the loop.
    for (qsizetype i = 0; i + 1 < collections.size(); ++i) {
        if (collections[i].id == collectionID)
            return collections[i + 1].id;
    }
    return std::nullopt;
}

QJsonObject collectionReorderParams(const Collection &collection, const std::optional<QString> &beforeID) {
    return QJsonObject{
        {QStringLiteral("id"), collection.id},
        {QStringLiteral("expectedRevision"), collection.revision},
        {QStringLiteral("beforeId"), beforeID ? QJsonValue(*beforeID) : QJsonValue(QJsonValue::Null)},
    };
}

void reorderCollection(AppModel &model, const Collection &collection,
                       const std::optional<QString> &beforeID) {
    model.act(QStringLiteral("collection.reorder"), collectionReorderParams(collection, beforeID));
}

} // namespace kelm
