/*
 * Chooses the Work screen's wording from the search text and the filter flags alone; neither
 * function keeps state, so equal arguments give equal texts.
 */
#include "work/work_screen_rules.h"

namespace kelm {

WorkEmptyStateContent workEmptyState(const QString &search, bool needsAttention, bool showCompleted,
                                     bool showCancelled) {
    const bool searching = !search.isEmpty();
    WorkEmptyStateContent content;
    content.symbol = searching ? QStringLiteral("magnifyingglass") : QStringLiteral("rectangle.3.group");
    // The first true case wins: a search for "abc" with needsAttention on still reads "No matching
    // work". The message below follows the same order.
    if (searching)
        content.title = QStringLiteral("No matching work");
    else if (needsAttention)
        content.title = QStringLiteral("Nothing needs your attention");
    else if (showCompleted || showCancelled)
        content.title = QStringLiteral("No work to show");
    else
        content.title = QStringLiteral("No open work");
    if (searching)
        content.message = QStringLiteral("Try another task, project, collection, agent, or step name.");
    else if (needsAttention)
        content.message = QStringLiteral("Questions, blockers, and work needing a session appear here.");
    else
        content.message =
            QStringLiteral("Tasks appear here when an agent starts them. Planned tasks are in Roadmap.");
    // WorkView::showEmpty() compares this text with "Clear filters" to choose what the button
    // does, so a change of wording must be made in both places.
    content.action = searching || needsAttention ? QStringLiteral("Clear filters")
                                                 : QStringLiteral("Agent connections\u2026");
    return content;
}

QString workStatusLabel(bool showCompleted, bool showCancelled) {
    if (showCompleted && showCancelled)
        return QStringLiteral("All work");
    if (showCompleted)
        return QStringLiteral("Open + completed");
    if (showCancelled)
        return QStringLiteral("Open + cancelled");
    return QStringLiteral("Open work");
}

} // namespace kelm
