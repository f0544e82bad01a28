// The core request that writes one queued outline change, and how a written entry joins the snapshot.
#pragma once

#include "outline/outline_change.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace kelm {

struct OutlineRequest {
    QString method;
    QJsonObject params;
    bool returnsEntry = false; // the reply is the created or renamed entry
};

// Moves, selection moves and trashes carry revisions, which must be fresh after a create.
bool outlineChangeNeedsRevisions(const OutlineChange &change);

// The request for `change`, with revisions looked up in `snapshotEntries`; none when an entry that the
// request must carry a revision for is missing there. Absent parent and before ids go as JSON null.
std::optional<OutlineRequest> outlineRequest(const OutlineChange &change,
                                             const QList<Entry> &snapshotEntries);

// `snapshotEntries` with `written` applied and the core's version of the entry in place of the local one.
QList<Entry> mergeWrittenEntry(const OutlineChange &written, const QList<Entry> &snapshotEntries,
                               const Entry &returned);

} // namespace kelm
