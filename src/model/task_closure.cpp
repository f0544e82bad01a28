/*
 * Supplies the wording for closing a task by hand, maps stored words back to outcomes, and
 * measures a note's length in visible characters.
 */
#include "model/task_closure.h"

#include <QTextBoundaryFinder>

namespace kelm {

// The texts are built on the first call and live until the program ends, so callers may keep the
// reference.
const TaskClosureTexts &closureTexts(TaskClosureOutcome outcome) {
    static const TaskClosureTexts completed{
        QStringLiteral("completed"),
        QStringLiteral("Mark task completed"),
        QStringLiteral(
            "This completes the task and marks unfinished steps as skipped \u2014 manually closed. "
            "Completed steps, earlier reports, and outputs are kept."),
        QStringLiteral("Note (optional)"),
        QStringLiteral("Completion note"),
        QStringLiteral("Mark completed"),
        false};
    static const TaskClosureTexts cancelled{
        QStringLiteral("cancelled"),
        QStringLiteral("Cancel task"),
        QStringLiteral("This cancels the task in Kelm without marking it completed. Its steps, partial "
                       "results, and history are kept."),
        QStringLiteral("Reason (optional)"),
        QStringLiteral("Cancellation reason"),
        QStringLiteral("Cancel task"),
        true};
    return outcome == TaskClosureOutcome::completed ? completed : cancelled;
}

// The match is case-sensitive: "Completed" gives nullopt. The accepted words equal the rawValue
// texts above, so change both together.
std::optional<TaskClosureOutcome> closureOutcome(const QString &rawValue) {
    if (rawValue == QLatin1String("completed"))
        return TaskClosureOutcome::completed;
    if (rawValue == QLatin1String("cancelled"))
        return TaskClosureOutcome::cancelled;
    return std::nullopt;
}

// The result is exact up to `limit` and otherwise limit + 1: with 2000, a note of 5000 characters
// returns 2001. Compare it with the limit, but don't show it as the length.
qsizetype graphemeCount(const QString &text, qsizetype limit) {
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // Each step moves to the end of one grapheme, and -1 follows the end of the text: "abc" stops
    // at 1, 2 and 3, giving 3.
    while (count <= limit && finder.toNextBoundary() != -1)
        ++count;
    return count;
}

} // namespace kelm
