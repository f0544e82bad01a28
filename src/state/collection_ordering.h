// The project's one order of collections, shared by every sidebar section.
#pragma once

#include "model/project.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace kelm {

class AppModel;

// The id of the collection after `collectionID`; none when it is last or not listed.
std::optional<QString> nextCollection(const QList<Collection> &collections, const QString &collectionID);

// The "collection.reorder" parameters: before `beforeID`, or last (null) without one.
QJsonObject collectionReorderParams(const Collection &collection, const std::optional<QString> &beforeID);

// Sends "collection.reorder" through the model's shared action; returns at once.
void reorderCollection(AppModel &model, const Collection &collection, const std::optional<QString> &beforeID);

} // namespace kelm
