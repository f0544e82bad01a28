// Closing a task run by hand: how it ends, the request that opens the closing sheet, and the note's
// limit counted as a person counts characters.
#pragma once

#include "model/task_run.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace kelm {

enum class TaskClosureOutcome { completed, cancelled };

// The texts of the closing sheet for one outcome.
struct TaskClosureTexts {
    QString rawValue;
    QString title;
    QString explanation;
    QString noteLabel;
    QString noteAccessibleName;
    QString confirm;
    bool destructive = false;
};

const TaskClosureTexts &closureTexts(TaskClosureOutcome outcome);
// Exactly "completed" or "cancelled".
std::optional<TaskClosureOutcome> closureOutcome(const QString &rawValue);

struct TaskClosureRequest {
    QUuid id = QUuid::createUuid(); // a new identity for every request
    TaskRun run;                    // as the presenting screen last saw it
    TaskClosureOutcome outcome = TaskClosureOutcome::completed;

    static TaskClosureRequest make(TaskRun run, TaskClosureOutcome outcome) {
        TaskClosureRequest request;
        request.run = std::move(run);
        request.outcome = outcome;
        return request;
    }
};

constexpr qsizetype kClosureNoteLimit = 2000;

// User-perceived characters (grapheme clusters): an emoji with a skin-tone modifier is one. Counting
// stops once it passes `limit`.
qsizetype graphemeCount(const QString &text, qsizetype limit = kClosureNoteLimit);

} // namespace kelm
