// The fingerprint of what one outline pane's rows show, so that a pane rebuilds only when it changed.
#pragma once

#include "model/project.h"
#include "model/task_run.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace kelm {

// Covers, in order, each entry's id, revision, parent, position, placement and title, the pane's
// expansion key, each task run's entry, revision and status (rows show run state), and whether scheduled
// entries are shown. Only equality matters: the value is a 128-bit digest of those fields, not the
// fields themselves, so comparing two panes of 20,000 entries costs one pass over their text.
QByteArray outlineSignature(const QList<const Entry *> &paneEntries, const QString &expansionKey,
                            const QList<TaskRun> &runs, bool showScheduled);
QByteArray outlineSignature(const QList<Entry> &paneEntries, const QString &expansionKey,
                            const QList<TaskRun> &runs, bool showScheduled);

} // namespace kelm
