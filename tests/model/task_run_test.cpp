/*
 * Checks how a task run turns its status, claim expiry, waiting reason and closing time into a
 * connection label and a stale flag, and how a run step decodes its outputs and approval. The
 * label table decodes a fresh fixture record for each row, overwrites the four fields under test
 * and passes in a fixed time, so rows cannot affect one another. A second test leaves the time
 * out, where the label and flag have to follow the system clock. The step test feeds fixture JSON
 * to the decoder with an approval added, once whole and once lacking a field.
 */
#include "model/task_run.h"
#include "model_fixture.h"

#include <gtest/gtest.h>

namespace kelm {
namespace {

TEST(TaskRun, ConnectionLabelAndStale) {
    const QDateTime now(QDate(2025, 3, 3), QTime(12, 0), Qt::UTC);
    const QString past = "2025-03-03T11:59:00Z";
    const QString future = "2025-03-03T12:01:00.500Z";
    // 13:00 at +01:00 is 12:00 UTC, the same instant as now. Its row expects a stale connection,
    // so a claim is live only while its expiry is strictly later than now, and the offset must be
    // honoured.
    const QString exactlyNow = "2025-03-03T13:00:00+01:00";
    // A closing time counts by presence, so even an empty one gives "Completed manually". Expiry
    // text without a zone, or that is no time, acts like no claim. Statuses match by exact case:
    // "Active" with a past claim gets the stale label, yet stale() stays false.
    struct Case {
        const char *status;
        std::optional<QString> claim;
        std::optional<QString> waitingFor;
        std::optional<QString> closedAt;
        const char *label;
        bool stale;
    } cases[] = {
        {"completed", std::nullopt, std::nullopt, QString("2025-03-03T10:00:00Z"), "Completed manually",
         false},
        {"completed", past, std::nullopt, QString(""), "Completed manually", false},
        {"completed", past, std::nullopt, std::nullopt, "Reported complete", false},
        {"cancelled", past, std::nullopt, std::nullopt, "Cancelled", false},
        {"waiting", std::nullopt, QString("external"), std::nullopt, "Waiting on external work", false},
        {"waiting", std::nullopt, std::nullopt, std::nullopt, "Needs your feedback", false},
        {"waiting", std::nullopt, QString("External"), std::nullopt, "Needs your feedback", false},
        {"waiting", past, QString("owner"), std::nullopt, "Needs your feedback", false},
        {"blocked", past, std::nullopt, std::nullopt, "Blocked", false},
        {"active", std::nullopt, std::nullopt, std::nullopt, "Ready to resume", false},
        {"active", future, std::nullopt, std::nullopt, "Agent connected", false},
        {"active", past, std::nullopt, std::nullopt, "Connection stale", true},
        {"active", exactlyNow, std::nullopt, std::nullopt, "Connection stale", true},
        {"active", QString("2025-03-03T11:59:00"), std::nullopt, std::nullopt, "Ready to resume", false},
        {"active", QString("in a minute"), std::nullopt, std::nullopt, "Ready to resume", false},
        {"paused", past, std::nullopt, std::nullopt, "Connection stale", false},
        {"paused", future, std::nullopt, std::nullopt, "Agent connected", false},
        {"Active", past, std::nullopt, std::nullopt, "Connection stale", false},
        {"Completed", std::nullopt, std::nullopt, QString("x"), "Ready to resume", false},
    };
    for (const Case &c : cases) {
        TaskRun run = decodeRecord<TaskRun>(test::jsonBytes(test::runJson()));
        run.status = QString::fromLatin1(c.status);
        run.claimExpiresAt = c.claim;
        run.waitingFor = c.waitingFor;
        run.closedAt = c.closedAt;
        SCOPED_TRACE(std::string(c.status) + " claim " + run.claimExpiresAt.value_or("none").toStdString());
        EXPECT_EQ(run.connectionLabel(now), QString::fromLatin1(c.label));
        EXPECT_EQ(run.stale(now), c.stale);
    }
}

TEST(TaskRun, LabelsReadTheClockEachTime) {
    TaskRun run = decodeRecord<TaskRun>(test::jsonBytes(test::runJson()));
    // UTC text ends in Z, which the claim needs because a time without a zone is not accepted. The
    // 60 seconds leave room for a slow run.
    run.claimExpiresAt = QDateTime::currentDateTimeUtc().addSecs(60).toString(Qt::ISODate);
    EXPECT_EQ(run.connectionLabel(), "Agent connected");
    EXPECT_FALSE(run.stale());
    EXPECT_TRUE(run.stale(QDateTime::currentDateTimeUtc().addSecs(120)));
}

TEST(RunStep, DecodesApprovalAndOutputs) {
    // Both the step and its approval hold an output under "f1", with different values, so mixing
    // up the two maps would show.
    const RunStep step = decodeRecord<RunStep>(
        test::jsonBytes(test::with(test::runStepJson(), "approval", test::approvalJson())));
    EXPECT_FALSE(step.requiresApproval());
    ASSERT_TRUE(step.approval);
    EXPECT_EQ(step.approval->outputs.value("f1"), OutputValue::text("https://x.invalid"));
    EXPECT_FALSE(step.approval->decision);
    EXPECT_EQ(step.outputs.value("f1"), OutputValue::checkbox(true));
    EXPECT_FALSE(decodeRecord<RunStep>(test::jsonBytes(test::runStepJson())).approval);

    // The failure has to name the nested path, not just the missing field.
    const QString failure = test::decodeFailure<RunStep>(
        test::with(test::runStepJson(), "approval", test::without(test::approvalJson(), "comment")));
    EXPECT_TRUE(failure.contains("approval.comment")) << failure.toStdString();
}

} // namespace
} // namespace kelm
