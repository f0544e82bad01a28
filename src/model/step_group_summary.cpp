/*
 * Turns the steps of a run into rows for display and derives one status word per row. make()
 * orders the steps, then walks them once, either extending the last row or starting a new one.
 * status() is worked out from the row's steps at each call, so it follows any change to them.
 */
#include "model/step_group_summary.h"

#include <algorithm>

namespace kelm {

QList<StepGroupSummary> StepGroupSummary::make(const QList<RunStep> &steps, const QList<RunGroup> &groups) {
    // A copy, because the loop below moves the steps out and the caller's list is const.
    QList<RunStep> sorted = steps;
    // The stable sort keeps steps of equal position in the order they came.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const RunStep &a, const RunStep &b) { return a.position < b.position; });
    QList<StepGroupSummary> result;
    // Steps in groups A, A, none, A give three rows: A with two steps, the lone step, then A with
    // one. Both A rows carry the same id, so an id does not identify a row.
    for (RunStep &step : sorted) {
        const RunGroup *group = nullptr;
        // A groupId that matches no group leaves `group` null, and the step is then listed alone.
        if (step.groupId) {
            const auto found = std::find_if(groups.cbegin(), groups.cend(), [&](const RunGroup &candidate) {
                return candidate.id == *step.groupId;
            });
            if (found != groups.cend())
                group = &*found;
        }
        if (!group) {
            // Braced initialisers run left to right, so id and title are copied before the step is
            // moved from.
            result.append(StepGroupSummary{step.id, step.title, {std::move(step)}});
            continue;
        }
        // Only the last summary is joined: a group split by other steps shows once per stretch.
        if (!result.isEmpty() && result.last().id == group->id)
            result.last().steps.append(std::move(step));
        else
            result.append(StepGroupSummary{group->id, group->title, {std::move(step)}});
    }
    return result;
}

// The order of the tests decides the result, as one set of steps can satisfy several of them.
QString StepGroupSummary::status() const {
    // all_of is true for an empty list, so without this an empty row would read "skipped".
    if (steps.isEmpty())
        return QStringLiteral("pending");
    const auto is = [](const RunStep &step, const char *status) {
        return step.status == QLatin1String(status);
    };
    // Must come before the "completed" test, which accepts skipped steps too.
    if (std::all_of(steps.cbegin(), steps.cend(), [&](const RunStep &s) { return is(s, "skipped"); }))
        return QStringLiteral("skipped");
    if (std::all_of(steps.cbegin(), steps.cend(),
                    [&](const RunStep &s) { return is(s, "completed") || is(s, "skipped"); }))
        return QStringLiteral("completed");
    // A failure outranks progress: completed, failed and pending together give "failed".
    if (std::any_of(steps.cbegin(), steps.cend(), [&](const RunStep &s) { return is(s, "failed"); }))
        return QStringLiteral("failed");
    // Finished steps count as progress here: one completed and one pending give "active".
    if (std::any_of(steps.cbegin(), steps.cend(), [&](const RunStep &s) {
            return is(s, "active") || is(s, "completed") || is(s, "skipped");
        }))
        return QStringLiteral("active");
    return QStringLiteral("pending");
}

} // namespace kelm
