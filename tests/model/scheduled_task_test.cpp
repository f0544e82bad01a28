/*
 * Checks the texts and the session link that schedules and their occurrences show, and how
 * strictly both records decode. The tests decode a valid record from the fixture and then
 * overwrite fields on the decoded struct, so odd values reach summary(), dispatchLabel() and
 * sessionURL() without passing the decoder. The label also depends on the time, which is passed
 * in, so claims can be placed to the millisecond around it.
 */
#include "model/scheduled_task.h"
#include "model_fixture.h"

#include <gtest/gtest.h>

namespace kelm {
namespace {

TEST(ScheduledTask, Summary) {
    // Weekday counts for "weekly" alone: 99 does no harm to a daily task. Weekly names a day for 1
    // and 5, while 0, 6 and beyond leave the name empty, hence the two spaces. Another recurrence,
    // including "Weekly" with a capital, falls back to the start date form.
    struct Case {
        const char *recurrence;
        qint64 weekday;
        const char *summary;
    } cases[] = {
        {"daily", 3, "Every workday at 07:05"},
        {"daily", 99, "Every workday at 07:05"},
        {"weekly", 1, "Every Monday at 07:05"},
        {"weekly", 5, "Every Friday at 07:05"},
        {"weekly", 0, "Every  at 07:05"},
        {"weekly", 6, "Every  at 07:05"},
        {"weekly", 7, "Every  at 07:05"},
        {"weekly", -1, "Every  at 07:05"},
        {"weekly", std::numeric_limits<qint64>::max(), "Every  at 07:05"},
        {"once", 2, "2025-06-02 at 07:05"},
        {"monthly", 2, "2025-06-02 at 07:05"},
        {"Weekly", 2, "2025-06-02 at 07:05"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.summary);
        ScheduledTask task = test::decodeJson<ScheduledTask>(test::scheduleJson());
        task.recurrence = QString::fromLatin1(c.recurrence);
        task.weekday = c.weekday;
        task.localTime = "07:05";
        EXPECT_EQ(task.summary(), QString::fromLatin1(c.summary));
    }
}

TEST(Occurrence, DispatchLabel) {
    const QDateTime now(QDate(2025, 6, 2), QTime(9, 0), Qt::UTC);
    // The rows fix an order of precedence: dismissal beats completion, completion beats the
    // dispatch state, and a known dispatch state beats the status. An unknown one such as
    // "rebooting" is passed over, and an unknown outcome such as "failed" reads as plain
    // completion.
    struct Case {
        bool dismissed;
        const char *status;
        std::optional<QString> outcome;
        std::optional<QString> dispatch;
        // Matters for a claimed occurrence without a known dispatch state. The expiry must lie
        // after now: 09:00:00.001 is connected, 09:00:00 itself is stale, and so is a time without
        // a zone.
        std::optional<QString> claim;
        const char *label;
    } cases[] = {
        {true, "completed", QString("no_changes"), QString("running"), std::nullopt, "Attention dismissed"},
        {true, "ready", std::nullopt, QString("running"), std::nullopt, "Attention dismissed"},
        {false, "completed", std::nullopt, QString("running"), std::nullopt, "Reported complete"},
        {false, "completed", QString("no_changes"), std::nullopt, std::nullopt, "Checked · no changes"},
        {false, "completed", QString("completed_with_changes"), std::nullopt, std::nullopt,
         "Completed with changes"},
        {false, "completed", QString("failed"), std::nullopt, std::nullopt, "Reported complete"},
        {false, "ready", std::nullopt, QString("queued"), std::nullopt, "Queued"},
        {false, "ready", std::nullopt, QString("connecting"), std::nullopt, "Connecting…"},
        {false, "ready", std::nullopt, QString("launching"), std::nullopt, "Running"},
        {false, "ready", std::nullopt, QString("running"), std::nullopt, "Running"},
        {false, "claimed", std::nullopt, QString("waiting"), std::nullopt, "Needs your input"},
        {false, "claimed", std::nullopt, QString("needs_attention"), std::nullopt, "Needs attention"},
        {false, "claimed", std::nullopt, QString("stopped"), std::nullopt, "Stopped"},
        {false, "ready", std::nullopt, std::nullopt, QString("2025-06-02T10:00:00Z"), "Ready for an agent"},
        {false, "ready", std::nullopt, QString("rebooting"), std::nullopt, "Ready for an agent"},
        {false, "claimed", std::nullopt, QString("rebooting"), std::nullopt, "Connection stale"},
        {false, "claimed", std::nullopt, std::nullopt, QString("2025-06-02T09:00:00.001Z"),
         "Agent connected"},
        {false, "claimed", std::nullopt, std::nullopt, QString("2025-06-02T09:00:00Z"), "Connection stale"},
        {false, "claimed", std::nullopt, std::nullopt, QString("2025-06-02T10:00:00"), "Connection stale"},
        {false, "Ready", std::nullopt, std::nullopt, std::nullopt, "Connection stale"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Occurrence occurrence = test::decodeJson<Occurrence>(test::occurrenceJson());
        // The optional now holds a value, though its text is empty; being present is enough to
        // count as dismissed.
        if (c.dismissed)
            occurrence.attentionDismissedAt = QString();
        occurrence.status = QString::fromLatin1(c.status);
        occurrence.resultOutcome = c.outcome;
        occurrence.dispatchState = c.dispatch;
        occurrence.claimExpiresAt = c.claim;
        EXPECT_EQ(occurrence.dispatchLabel(now), QString::fromUtf8(c.label));
    }
}

TEST(Occurrence, SessionURL) {
    Occurrence occurrence = test::decodeJson<Occurrence>(test::occurrenceJson());
    EXPECT_FALSE(occurrence.sessionURL());
    occurrence.assignedMemberId = "m1";
    EXPECT_FALSE(occurrence.sessionURL());
    occurrence.conversationId = "c-2";
    EXPECT_EQ(occurrence.sessionURL(), QUrl("kelm://team/m1/c-2"));
    // A conversation without a member gives no link either; both ids are needed.
    occurrence.assignedMemberId.reset();
    EXPECT_FALSE(occurrence.sessionURL());
    // Ids are inserted as they are; a text that is no valid link gives none.
    occurrence.assignedMemberId = "m 1";
    EXPECT_FALSE(occurrence.sessionURL());
}

TEST(ScheduledTask, Decoding) {
    const ScheduledTask task = test::decodeJson<ScheduledTask>(test::scheduleJson());
    EXPECT_FALSE(task.notificationPolicy);
    EXPECT_FALSE(task.nextDueAt);
    // A fraction is refused rather than rounded, and the message names the member.
    EXPECT_TRUE(test::decodeFailure<ScheduledTask>(test::with(test::scheduleJson(), "weekday", 1.5))
                    .contains("weekday"));
    EXPECT_TRUE(test::decodeFailure<Occurrence>(test::without(test::occurrenceJson(), "targets"))
                    .contains("targets"));
}

} // namespace
} // namespace kelm
