/*
 * Checks how a run's indicator state follows from its status, its lease, what it waits for and the
 * time of asking, and what each state then shows. Table cases send a run through the constructor
 * and through S::of, which must agree, and a second table pins the labels, symbols and attention
 * flag of the whole state list. Where a lease decides the result, the time is passed in, so the
 * outcome does not depend on the day the tests run.
 */
#include "model/work_indicator_state.h"
#include "model_fixture.h"
#include "work_records.h"

#include <gtest/gtest.h>

namespace kelm {
namespace {

using S = WorkIndicatorState;

TEST(WorkIndicatorState, RunStateFollowsStatusThenLease) {
    const QDateTime now = test::workNow(); // 2025-03-03T12:00:00Z
    struct Case {
        const char *status;
        // The lease decides for "active" and for unknown words, while completed, waiting and
        // blocked runs keep their state even under a lease with years to go. Instants are
        // compared, not texts: 13:00:00+01:00 is 12:00:00Z, equal to now, so that run is stale.
        std::optional<QString> lease;
        // Matters for "waiting" runs, where exactly "external" gives the external state;
        // "External", "owner" and no value at all fall back to needing input.
        std::optional<QString> waitingFor;
        S expected;
    } cases[] = {
        {"completed", QString("2030-01-01T00:00:00Z"), std::nullopt, S::completed},
        {"cancelled", std::nullopt, std::nullopt, S::cancelled},
        {"waiting", std::nullopt, std::nullopt, S::needsInput},
        {"waiting", std::nullopt, QString("external"), S::external},
        {"waiting", std::nullopt, QString("External"), S::needsInput},
        {"waiting", QString("2030-01-01T00:00:00Z"), QString("owner"), S::needsInput},
        {"blocked", QString("2030-01-01T00:00:00Z"), std::nullopt, S::blocked},
        {"active", std::nullopt, std::nullopt, S::ready},
        {"active", QString("2025-03-03T12:00:00.001Z"), std::nullopt, S::running},
        {"active", QString("2025-03-03T12:00:01Z"), std::nullopt, S::running},
        // A lease that ends exactly now is over: no grace.
        {"active", QString("2025-03-03T12:00:00Z"), std::nullopt, S::stale},
        {"active", QString("2025-03-03T12:00:00.000Z"), std::nullopt, S::stale},
        {"active", QString("2025-03-03T13:00:00+01:00"), std::nullopt, S::stale},
        {"active", QString("2025-03-03T11:59:59.999Z"), std::nullopt, S::stale},
        // Garbage, a time without zone or a bare date are no lease.
        {"active", QString("soon"), std::nullopt, S::ready},
        {"active", QString("2030-01-01T00:00:00"), std::nullopt, S::ready},
        {"active", QString("2030-01-01"), std::nullopt, S::ready},
        {"active", QString(""), std::nullopt, S::ready},
        // Unknown status words are live runs; status words are exact.
        {"paused", QString("2030-01-01T00:00:00Z"), std::nullopt, S::running},
        {"Completed", std::nullopt, std::nullopt, S::ready},
        {"", QString("2020-01-01T00:00:00Z"), std::nullopt, S::stale},
    };
    for (const Case &c : cases) {
        TaskRun run = test::workRun("r1", QString::fromLatin1(c.status));
        run.claimExpiresAt = c.lease;
        run.waitingFor = c.waitingFor;
        SCOPED_TRACE(std::string(c.status) + " lease " + c.lease.value_or("none").toStdString());
        EXPECT_EQ(S(run, now), c.expected);
        // The second route is handed the lease that S::lease took from the run, so both ways of
        // asking must give the same state for the same moment.
        EXPECT_EQ(S::of(run, S::lease(run), now), c.expected);
    }
}

TEST(WorkIndicatorState, FractionalLeaseIsExactToTheMillisecond) {
    TaskRun run = test::workRun("r1");
    run.claimExpiresAt = QStringLiteral("2030-01-01T00:00:00.123Z");
    const QDateTime expiry(QDate(2030, 1, 1), QTime(0, 0, 0, 123), Qt::UTC);
    EXPECT_EQ(S(run, expiry.addMSecs(-1)), S::running);
    EXPECT_EQ(S(run, expiry), S::stale);
    EXPECT_EQ(S(run, expiry.addMSecs(1)), S::stale);
    run.claimExpiresAt = QStringLiteral("2030-01-01T00:00:00Z");
    // Without a fraction the lease ends 123 ms before expiry. So 124 ms before expiry is the last
    // millisecond that still runs, and 123 ms before it is the end itself, already stale.
    EXPECT_EQ(S(run, expiry.addMSecs(-124)), S::running);
    EXPECT_EQ(S(run, expiry.addMSecs(-123)), S::stale);
}

TEST(WorkIndicatorState, TextsSymbolsAndAttention) {
    struct Case {
        S state;
        const char *label;
        // Differs from label for completed alone: a run's completion is worded as a report,
        // "Reported complete", not as a plain fact.
        const char *runLabel;
        const char *symbol;
        bool attention;
    } cases[] = {
        {S::pending, "Pending", "Pending", "circle", false},
        {S::running, "Running", "Running", "play.fill", false},
        {S::completed, "Completed", "Reported complete", "checkmark", false},
        {S::cancelled, "Cancelled", "Cancelled", "nosign", false},
        {S::skipped, "Skipped", "Skipped", "forward.end", false},
        {S::failed, "Failed", "Failed", "xmark", true},
        {S::needsInput, "Needs your input", "Needs your input", "exclamationmark", true},
        {S::external, "Waiting externally", "Waiting externally", "clock", false},
        {S::blocked, "Blocked", "Blocked", "xmark", true},
        {S::ready, "Ready to resume", "Ready to resume", "arrow.clockwise", true},
        {S::stale, "Connection stale", "Connection stale", "exclamationmark", true},
    };
    // Has to stop the test on a mismatch, because the loop uses the table's positions to index
    // allCases. A state added there needs a row here at the same place.
    ASSERT_EQ(std::size(cases), S::allCases.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.label);
        EXPECT_EQ(S::allCases[i], c.state) << "declaration order";
        EXPECT_EQ(c.state.label(), QString::fromUtf8(c.label));
        EXPECT_EQ(c.state.runLabel(), QString::fromUtf8(c.runLabel));
        EXPECT_EQ(c.state.symbol(), QString::fromUtf8(c.symbol));
        EXPECT_EQ(c.state.needsAttention(), c.attention);
    }
}

TEST(WorkIndicatorState, AttentionSymbolOfARunUsesTheClock) {
    TaskRun blocked = test::workRun("r1", "blocked");
    TaskRun external = test::workRun("r2", "waiting");
    external.waitingFor = QStringLiteral("external");
    // Blocked and externally waiting runs do not depend on a lease, so these calls can leave out
    // the time; the leased run below passes it.
    EXPECT_EQ(attentionSymbol(blocked), "xmark");
    EXPECT_EQ(attentionSymbol(external), "clock");
    TaskRun leased = test::workRun("r3");
    leased.claimExpiresAt = QStringLiteral("2025-03-03T12:00:00Z");
    EXPECT_EQ(attentionSymbol(leased, test::workNow().addSecs(-1)), "play.fill");
    EXPECT_EQ(attentionSymbol(leased, test::workNow()), "exclamationmark");
}

} // namespace
} // namespace kelm
