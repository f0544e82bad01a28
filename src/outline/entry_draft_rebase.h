// Carrying unsaved entry drafts onto newer entry revisions.
#pragma once

#include "outline/outline_change.h"

#include <QList>
#include <QMap>
#include <QString>

namespace kelm {

// The drafts moved to the revisions of `to` wherever that loses nothing: the core left the notes alone
// since the draft's revision, and the titles of the draft, the old and the new entry leave no conflict.
// A title the owner left untouched follows the core's. Drafts of entries missing from either list stay.
QMap<QString, EntryDraft> rebaseEntryDrafts(const QMap<QString, EntryDraft> &drafts, const QList<Entry> &from,
                                            const QList<Entry> &to);

} // namespace kelm
