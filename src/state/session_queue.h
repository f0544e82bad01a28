// The rule by which an outline entry joins the queue of tasks to start together in one conversation.
#pragma once

#include "model/project.h"
#include "model/snapshot.h"

#include <QList>
#include <QString>

#include <optional>

namespace kelm {

struct SessionQueueOutcome {
    enum class Kind {
        ignored,      // no project selected, or the entry is queued already: nothing changes, nothing said
        added,        // append the entry and take the snapshot's project as the queue's
        otherProject, // the queue holds tasks of another project
        hasHistory,   // the entry already has a task run
    };
    Kind kind = Kind::ignored;
    std::optional<QString> projectID; // the queue's project after an add
    std::optional<QString> refusal;   // the message of a refusal

    // Checks in this order: a selected project, the queue's project (only while it holds entries), the
    // entry's Work history (any run, whatever its status), and an entry already queued.
    static SessionQueueOutcome of(const Snapshot &snapshot, const QList<Entry> &queue,
                                  const std::optional<QString> &queueProjectID, const Entry &entry);
};

} // namespace kelm
