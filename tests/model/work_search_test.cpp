/*
 * Checks the text search over work rows at three levels. First comes the folding that strips case
 * and accents, then the matcher that looks for each word of a query in one text, then the two
 * kinds of row that hand their own texts to that matcher. The row tests put distinctive values in
 * fields the owner doesn't read, such as ids, the session address and the lease, so that a hit on
 * one shows the field leaked into the searched text. A status is searched by its displayed
 * wording, never by its raw state word.
 */
#include "model/queued_work_item.h"
#include "model/work_item.h"
#include "model/work_search.h"
#include "model_fixture.h"
#include "work_records.h"

#include <gtest/gtest.h>

namespace kelm {
namespace {

// Folding must give the same result for composed and decomposed accents, and may change the
// length: the sharp s becomes two letters. Text without case or accents, such as Japanese or an
// emoji, has to come through unchanged.
TEST(WorkSearch, FoldsCaseAndAccents) {
    struct Case {
        const char *text;
        const char *folded;
    } cases[] = {
        {"Design REVIEW", "design review"},
        {"Café", "cafe"},
        {"Cafe\u0301", "cafe"}, // already decomposed
        {"Straße", "strasse"},
        {"ÅNGSTRÖM", "angstrom"},
        {"İstanbul", "istanbul"},
        {"naïve résumé", "naive resume"},
        {"日本語", "日本語"},
        {"emoji 🚀 ok", "emoji 🚀 ok"},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Both sides are decoded as UTF-8 because the table holds characters outside ASCII.
        EXPECT_EQ(foldForSearch(QString::fromUtf8(c.text)), QString::fromUtf8(c.folded));
    }
}

// Each word is looked up on its own as a piece of the folded text, so order and distance don't
// matter. A query with no words asks for nothing and therefore matches. White space in the text
// still counts: "reviewfix" isn't found in "review fix".
TEST(WorkSearch, EveryWordMustOccur) {
    struct Case {
        const char *query;
        const char *text;
        bool matches;
    } cases[] = {
        {"", "anything", true},
        {" \t\n\u2003", "anything", true}, // only white space, an em space included
        {"cafe", "Café menu", true},
        {"CAFÉ", "cafe menu", true},
        {"menu cafe", "Café menu", true},
        {"menu tea", "Café menu", false},
        {"fix\u00a0review", "review the fix", true}, // a no-break space splits words too
        {"review fix", "Review board, bug fix", true},
        {"reviewfix", "review fix", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(WorkSearch(QString::fromUtf8(c.query)).matches(QString::fromUtf8(c.text)), c.matches);
    }
}

// Every query word may come from a different text of the run, so "website ada" matches across
// project and agent. The last case fails on "stale" alone, since "design" is in the title.
TEST(WorkSearch, RunsAreFoundByTheirTextsButNotTheirIdentifiers) {
    TaskRun run = test::workRun("5f7c2d10-aaaa-bbbb-cccc-000000000001");
    run.title = QStringLiteral("Design");
    run.checkpoint = QStringLiteral("Sketched the layout");
    run.nextAction = QStringLiteral("Ask for feedback");
    run.closedBy = QStringLiteral("Owner");
    run.closureNote = QStringLiteral("Shipped early");
    // The word "xyzzy" stands in no other field, so finding it could only mean that the address is
    // searched.
    run.sessionUrl = QStringLiteral("https://example.com/session/xyzzy");
    run.claimExpiresAt = QStringLiteral("2030-01-01T00:00:00Z");
    // The step id and group id are readable words here, which lets the table query them just as an
    // owner would type a title.
    QList<RunStep> steps{test::workStep("step-id", run.id, 1, "active", QString("group-id"))};
    steps[0].title = QStringLiteral("Write the copy");
    const WorkItem item(run, QStringLiteral("Website"), QStringLiteral("Review board"), steps,
                        {test::workGroup("group-id", run.id, "Polish")}, QStringLiteral("p1"),
                        test::workNow());
    struct Case {
        const char *query;
        bool matches;
    } cases[] = {
        {"DESIGN review", true}, // title and collection name, any letter case
        {"website ada", true},   // project and agent
        {"sketched feedback", true},
        {"shipped owner", true}, // closure note and who closed
        {"copy polish", true},   // step and group titles
        {"running", true},       // the status text
        {"5f7c2d10", false},     // the run id
        {"step-id", false},      // a step id
        {"group-id", false},     // a group id
        {"xyzzy", false},        // the session address
        {"2030", false},         // the lease
        {"active", false},       // the raw status
        {"design stale", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(item.matches(QString::fromUtf8(c.query)), c.matches);
    }
    // The status text follows the clock: the same run is found as stale once its lease ran out.
    const WorkItem later(run, item.projectName, item.collectionName, steps, item.groups, item.projectID,
                         QDateTime(QDate(2031, 1, 1), QTime(0, 0), Qt::UTC));
    // The lease ends on 2030-01-01 and this item's clock reads 2031-01-01. The run record is
    // unchanged, so the new wording comes from the time passed in alone.
    EXPECT_TRUE(later.matches("design stale"));
    EXPECT_FALSE(later.matches("running"));
}

// Both items share the same steps with the same pending approval and differ only in the run's
// status, so a completed run must drop the word by itself.
TEST(WorkSearch, ApprovalFindsLiveRunsWithAPendingApproval) {
    QList<RunStep> steps{test::workStep("s", "r", 1, "active")};
    steps[0].approval = test::workApproval("pending");
    const WorkItem live(test::workRun("r"), "", "", steps, {}, "", test::workNow());
    const WorkItem done(test::workRun("r", "completed"), "", "", steps, {}, "", test::workNow());
    EXPECT_TRUE(live.matches("approval"));
    EXPECT_FALSE(done.matches("approval"));
}

// An unknown, empty or differently capitalised state reads as "Queued", so the fallback covers
// whatever isn't an exact match.
TEST(QueuedWorkItem, StatusTextAndSearch) {
    struct Case {
        const char *state;
        const char *status;
    } states[] = {{"attention", "Review session"},
                  {"stopped", "Stopped \u00b7 ready to resume"},
                  {"queued", "Queued"},
                  {"Attention", "Queued"},
                  {"", "Queued"}};
    for (const Case &c : states) {
        SCOPED_TRACE(c.state);
        // The state words are plain ASCII, while the expected wording contains a middle dot and
        // needs UTF-8.
        EXPECT_EQ(test::queuedWork("q", QString::fromLatin1(c.state)).statusText(),
                  QString::fromUtf8(c.status));
    }

    // The state is "attention" so that "review" can be found only through the displayed wording:
    // the title set below doesn't contain it.
    QueuedWorkItem item = test::queuedWork("5f7c2d10-aaaa-bbbb-cccc-000000000001", "attention");
    item.title = QStringLiteral("Fix the Café menu");
    struct Search {
        const char *query;
        bool matches;
    } searches[] = {
        {"", true},
        {"   ", true},
        {"review", true},       // through the status text alone
        {"menu FIX", true},     // both words, another order and case
        {"cafe backlog", true}, // collection name
        {"grace free", true},   // agent and detail
        {"menu tea", false},
        {"5f7c2d10", false},  // id
        {"c1", false},        // collection id
        {"p1", false},        // project id
        {"11111111", false},  // member id
        {"66666666", false},  // conversation id
        {"2025", false},      // created at
        {"attention", false}, // the raw state
    };
    for (const Search &s : searches) {
        SCOPED_TRACE(s.query);
        EXPECT_EQ(item.matches(QString::fromUtf8(s.query)), s.matches);
    }
    // With the capital letter the state falls back to "Queued", so the wording holds no "review"
    // to find.
    EXPECT_FALSE(test::queuedWork("q", "Attention").matches("review")) << "state words are exact";
    EXPECT_TRUE(test::queuedWork("q", "stopped").matches("resume"));
    EXPECT_TRUE(test::queuedWork("q", "whatever").matches("queued"));
}

} // namespace
} // namespace kelm
