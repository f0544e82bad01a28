// Which trashed entries the trash lists: each group trashed together shows once, by its topmost entry.
#pragma once

#include "model/project.h"

#include <QList>

namespace kelm {

// The trashed entries of `entries`, in their order, less those whose direct parent is a trashed entry of
// the same trash batch (two absent batches counting as the same). A parent trashed in another batch, a
// live parent or no parent at all leaves the entry a root of its own. A batch whose parent links run in a
// circle is listed once, by the circle's earliest entry, so that it can still be restored.
QList<Entry> trashRoots(const QList<Entry> &entries);

} // namespace kelm
