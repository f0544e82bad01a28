// Asks the collection screen for a new-entry sheet; a fresh id always opens a fresh sheet.
#pragma once

#include "model/project.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace kelm {

struct NewEntryRequest {
    QUuid id = QUuid::createUuid();
    std::optional<Entry> parent; // the new entry becomes its child
    QString placement;           // "backlog" or "roadmap"
};

} // namespace kelm
