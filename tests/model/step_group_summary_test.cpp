/*
 * Checks how the steps of a run are folded into groups for display, and which status a group
 * shows. make() is given steps in any order plus the known groups, and its result is flattened to
 * one line of text, so order, titles and membership are compared together. status() is tested on
 * summaries built by hand.
 */
#include "model/step_group_summary.h"
#include "model_fixture.h"

#include <gtest/gtest.h>

namespace kelm {
namespace {

RunStep step(const char *id, qint64 position, std::optional<QString> group = std::nullopt,
             const char *status = "pending") {
    RunStep step;
    step.id = QString::fromLatin1(id);
    step.title = QStringLiteral("Step ") + step.id;
    step.position = position;
    step.groupId = std::move(group);
    step.status = QString::fromLatin1(status);
    return step;
}

RunGroup group(const char *id) {
    // The last number is the same for both groups, so the order of the result has to come from the
    // steps.
    return RunGroup{QString::fromLatin1(id), QStringLiteral("r1"),
                    QStringLiteral("Group ") + QString::fromLatin1(id), 9};
}

// "id:step,step | id:step" for comparing whole results.
QString shape(const QList<StepGroupSummary> &summaries) {
    QStringList parts;
    for (const StepGroupSummary &summary : summaries) {
        QStringList ids;
        for (const RunStep &s : summary.steps)
            ids << s.id;
        parts << summary.id + "(" + summary.title + "):" + ids.join(",");
    }
    return parts.join(" | ");
}

TEST(StepGroupSummary, Make) {
    const QList<RunGroup> groups = {group("A"), group("B")};
    // Steps are sorted by position, and neighbours with the same known group are joined. A foreign
    // step in between splits the group: A, B, A gives three summaries. A step without a known
    // group stands under its own id and title.
    struct Case {
        const char *name;
        QList<RunStep> steps;
        const char *shape;
    } cases[] = {
        {"empty", {}, ""},
        {"sorted into groups",
         {step("s3", 3, "A"), step("s1", 1), step("s2", 2, "A")},
         "s1(Step s1):s1 | A(Group A):s2,s3"},
        {"split group",
         {step("s1", 1, "A"), step("s2", 2, "B"), step("s3", 3, "A")},
         "A(Group A):s1 | B(Group B):s2 | A(Group A):s3"},
        {"equal positions keep input order",
         {step("x", 1), step("y", 1), step("w", 0)},
         "w(Step w):w | x(Step x):x | y(Step y):y"},
        {"unknown group stands alone",
         {step("s1", 1, "A"), step("s2", 2, "gone"), step("s3", 3, "A")},
         "A(Group A):s1 | s2(Step s2):s2 | A(Group A):s3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shape(StepGroupSummary::make(c.steps, groups)), QString::fromLatin1(c.shape));
    }
    // The first of two groups with one id gives the title.
    const QList<RunGroup> twins = {RunGroup{"A", "r1", "First", 1}, RunGroup{"A", "r1", "Second", 0}};
    EXPECT_EQ(StepGroupSummary::make({step("s1", 1, "A")}, twins).at(0).title, "First");
}

TEST(StepGroupSummary, Status) {
    // One failed step decides the group. Otherwise skipped steps alone give skipped, completed and
    // skipped together give completed, and finished steps next to a pending one give active.
    // Unknown texts, "Completed" included, count as not started.
    struct Case {
        QStringList statuses;
        const char *status;
    } cases[] = {
        {{}, "pending"},
        {{"skipped", "skipped"}, "skipped"},
        {{"completed", "skipped"}, "completed"},
        {{"completed"}, "completed"},
        {{"failed", "completed"}, "failed"},
        {{"skipped", "failed"}, "failed"},
        {{"failed", "pending"}, "failed"},
        {{"completed", "pending"}, "active"},
        {{"active"}, "active"},
        {{"skipped", "pending"}, "active"},
        {{"pending", "pending"}, "pending"},
        {{"Completed", "unknown"}, "pending"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.statuses.join(",").toStdString());
        StepGroupSummary summary{"g", "G", {}};
        // The temporary byte array lives until the statement ends, and step() has copied the text
        // by then.
        for (const QString &status : c.statuses)
            summary.steps.append(step("s", 1, std::nullopt, status.toLatin1().constData()));
        EXPECT_EQ(summary.status(), QString::fromLatin1(c.status));
    }
}

} // namespace
} // namespace kelm
