#include "model/relative_date.h"
#include "model/work_board_lane.h"
#include "model/work_entry_content.h"
#include "model/work_links.h"
#include "model_fixture.h"
#include "work_records.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace kelm {
namespace {

const QString member = QStringLiteral("11111111-2222-3333-4444-555555555555");
const QString conversation = QStringLiteral("66666666-7777-8888-9999-AAAAAAAAAAAA");

TEST(OutputURL, AcceptsWebAddressesAndSessionSchemesOnlyForSessions) {
    struct Case {
        const char *text;
        bool link;    // as an output value
        bool session; // as a session address
    } cases[] = {
        {"https://example.com/a?b=c#d", true, true},
        {"http://example.com", true, true},
        {"HTTPS://EXAMPLE.COM/path", true, true},
        {"hTtP://example.com", true, true},
        {"kelm://team/a/b", false, true},
        {"codex://session/123", false, true},
        {"KELM://team/a/b", false, true},
        {"ftp://example.com/file", false, false},
        {"mailto:someone@example.com", false, false},
        {"file:///etc/passwd", false, false},
        {"javascript:alert(1)", false, false},
        {"https://", false, false},      // no host
        {"https:///path", false, false}, // empty host
        {"https://user@example.com", false, false},
        {"https://user:secret@example.com", false, false},
        {"https://:secret@example.com", false, false},
        {" https://example.com", false, false}, // white space is not trimmed
        {"https://example.com ", false, false},
        {"https://exa mple.com", false, false},
        {"example.com", false, false}, // no scheme
        {"/relative/path", false, false},
        {"", false, false},
        {"not a url", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(outputURL(QString::fromUtf8(c.text), false).has_value(), c.link);
        EXPECT_EQ(outputURL(QString::fromUtf8(c.text), true).has_value(), c.session);
    }
    EXPECT_EQ(outputURL("https://example.com/a?b=c#d", false)->toString(), "https://example.com/a?b=c#d");
}

TEST(WorkEntryContent, SessionLinks) {
    const QString team = QStringLiteral("kelm://team/") + member + u'/' + conversation;
    struct Case {
        QString text;
        bool link;
    } cases[] = {
        {"https://example.com/session", true},
        {"codex://session/1", true},
        {team, true},
        {team + "/", true},
        {"kelm://team//" + member + "//" + conversation, true}, // empty components are left out
        {team + "/extra", false},
        {"kelm://team/" + member, false},
        {"kelm://team/" + member + "/not-a-uuid", false},
        {"kelm://team/{" + member + "}/" + conversation, false},
        {"kelm://entry/" + member, false},
        {"kelm://knowledge/" + member, false},
        {"kelm://Team/" + member + "/" + conversation, true}, // hosts are case-insensitive
        {"https://user@example.com", false},
        {"ftp://example.com", false},
        {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const std::optional<QUrl> link = WorkEntryContent::sessionLink(c.text);
        EXPECT_EQ(link.has_value(), c.link);
    }
    EXPECT_EQ(WorkEntryContent::sessionLink("https://example.com/s")->toString(), "https://example.com/s")
        << "other links are kept as they are";
}

TEST(WorkEntryContent, FromRuns) {
    TaskRun leased = test::workRun("r");
    leased.claimExpiresAt = QStringLiteral("2030-01-01T00:00:00Z");
    leased.nextAction = QStringLiteral("Merge it");
    leased.checkpoint = QStringLiteral("Tests pass");
    leased.sessionUrl = QStringLiteral("kelm://team/") + member + u'/' + conversation;
    RunStep current = test::workStep("s1", "r", 1, "active", QString("g1"));
    current.title = QStringLiteral("Review");
    const QList<RunGroup> groups{test::workGroup("g1", "r", "Quality")};

    const WorkEntryContent running(
        WorkItem(leased, "Website", "Backlog", {current}, groups, "p1", test::workNow()), true);
    EXPECT_EQ(running.title, "Run r");
    EXPECT_EQ(running.status, "Running");
    EXPECT_EQ(running.symbol, "play.fill");
    EXPECT_FALSE(running.showStatus);
    EXPECT_EQ(running.stage, "Review");
    EXPECT_EQ(running.stageHelp, QString::fromUtf8("Quality · Review · Running"));
    EXPECT_EQ(running.agent, "Ada Lovelace");
    EXPECT_EQ(running.context, QString::fromUtf8("Website · Backlog"));
    EXPECT_EQ(running.date, "2025-03-03T10:00:00Z");
    EXPECT_EQ(running.help, "Merge it");
    ASSERT_TRUE(running.sessionURL);
    EXPECT_EQ(running.sessionURL->scheme(), "kelm");

    RunStep approval = current;
    approval.approval = test::workApproval("pending");
    TaskRun noNext = leased;
    noNext.nextAction.clear();
    noNext.sessionUrl = QStringLiteral("kelm://entry/") + member;
    const WorkEntryContent waiting(
        WorkItem(noNext, "Website", "Backlog", {approval}, groups, "p1", test::workNow()), false);
    EXPECT_EQ(waiting.symbol, "exclamationmark");
    EXPECT_EQ(waiting.status, "Approval required");
    EXPECT_TRUE(waiting.showStatus);
    EXPECT_EQ(waiting.context, "") << "no context asked for";
    EXPECT_EQ(waiting.help, "Tests pass") << "the checkpoint when there is no next action";
    EXPECT_FALSE(waiting.sessionURL) << "an entry link is no session";

    TaskRun completed = test::workRun("r", "completed");
    const WorkEntryContent done(
        WorkItem(completed, "", "", {test::workStep("f", "r", 1, "failed")}, {}, "", test::workNow()), true);
    EXPECT_EQ(done.symbol, "checkmark");
    EXPECT_EQ(done.status, "Reported complete");
    EXPECT_FALSE(done.showStatus);
    EXPECT_EQ(done.stage, "Finished");
    EXPECT_EQ(done.stageHelp, "Finished");

    const WorkEntryContent stopped(
        WorkItem(test::workRun("r", "cancelled"), "", "", {current}, {}, "", test::workNow()), true);
    EXPECT_EQ(stopped.symbol, "nosign");
    EXPECT_EQ(stopped.stage, "Work stopped");
    EXPECT_EQ(stopped.stageHelp, "Work stopped");

    struct Flag {
        const char *status;
        bool showStatus;
    } flags[] = {
        {"waiting", true}, {"blocked", true}, {"active", false}, {"completed", false}, {"cancelled", false}};
    for (const Flag &f : flags) {
        SCOPED_TRACE(f.status);
        const WorkEntryContent content(
            WorkItem(test::workRun("r", f.status), "", "", {}, {}, "", test::workNow()), true);
        EXPECT_EQ(content.showStatus, f.showStatus);
    }
    TaskRun stale = test::workRun("r");
    stale.claimExpiresAt = QStringLiteral("2020-01-01T00:00:00Z");
    EXPECT_TRUE(WorkEntryContent(WorkItem(stale, "", "", {}, {}, "", test::workNow()), true).showStatus);
    TaskRun external = test::workRun("r", "waiting");
    external.waitingFor = QStringLiteral("external");
    const WorkEntryContent outside(WorkItem(external, "", "", {}, {}, "", test::workNow()), true);
    EXPECT_TRUE(outside.showStatus);
    EXPECT_EQ(outside.symbol, "clock");
}

TEST(WorkEntryContent, FromQueuedSessions) {
    struct Case {
        const char *state;
        const char *status;
        const char *symbol;
        const char *stage;
        bool showStatus;
    } cases[] = {
        {"attention", "Review session", "exclamationmark", "Queued", true},
        {"stopped", "Stopped \u00b7 ready to resume", "clock", "Ready to resume", false},
        {"queued", "Queued", "clock", "Queued", false},
        {"Attention", "Queued", "clock", "Queued", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        const WorkEntryContent content(test::queuedWork("q", QString::fromLatin1(c.state)));
        EXPECT_EQ(content.status, QString::fromUtf8(c.status));
        EXPECT_EQ(content.symbol, QString::fromLatin1(c.symbol));
        EXPECT_EQ(content.stage, QString::fromLatin1(c.stage));
        EXPECT_EQ(content.showStatus, c.showStatus);
        EXPECT_EQ(content.stageHelp, "This task has not started its workflow.");
        EXPECT_EQ(content.context, "Backlog");
        EXPECT_EQ(content.help, "Waiting for a free agent");
        EXPECT_EQ(content.date, "2025-03-03T11:00:00Z");
        ASSERT_TRUE(content.sessionURL);
        EXPECT_EQ(content.sessionURL->toString(),
                  "kelm://team/11111111-2222-3333-4444-555555555555/66666666-7777-8888-9999-aaaaaaaaaaaa");
    }
    QueuedWorkItem broken = test::queuedWork("q");
    broken.conversationId = QStringLiteral("not a uuid");
    EXPECT_FALSE(WorkEntryContent(broken).sessionURL);
    broken.conversationId.clear();
    EXPECT_FALSE(WorkEntryContent(broken).sessionURL);
}

TEST(WorkEntryContent, InitialsAndAccessibilitySummary) {
    struct Case {
        const char *agent;
        const char *initials;
    } cases[] = {
        {"codex", "CO"}, {"Ada Lovelace", "AL"}, {"grace brewster hopper", "GB"}, {"x", "X"}, {"", "?"},
        {"   ", "  "},   {" bob", " B"},         {"élise durand", "ÉD"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.agent);
        WorkEntryContent content;
        content.agent = QString::fromUtf8(c.agent);
        EXPECT_EQ(content.initials(), QString::fromUtf8(c.initials));
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    WorkEntryContent content;
    content.title = QStringLiteral("Ship it");
    content.status = QStringLiteral("Running");
    content.stage = QStringLiteral("Review");
    content.agent = QStringLiteral("Ada");
    content.date = QStringLiteral("2025-03-03T11:55:00Z");
    EXPECT_EQ(content.accessibilitySummary(test::workNow()), "Ship it, Running, Review, Ada, 5 min. ago")
        << "no empty item where the context is empty";
}

TEST(RelativeDate, TimestampsReadRelativeOtherTextsAsTheirLabel) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDateTime now = test::workNow();
    struct Case {
        const char *text;
        const char *expected;
    } cases[] = {
        {"2025-03-03T11:55:00Z", "5 min. ago"},      {"2025-03-03T11:55:00.750Z", "4 min. ago"},
        {"2025-03-03T12:00:00Z", "0 sec. ago"},      {"2025-03-03T11:59:30Z", "30 sec. ago"},
        {"2025-03-03T09:00:00Z", "3 hr. ago"},       {"2025-03-01T12:00:00Z", "2 days ago"},
        {"2025-02-17T12:00:00Z", "2 wk. ago"},       {"2024-12-03T12:00:00Z", "2 mo. ago"},
        {"2023-03-03T12:00:00Z", "2 yr. ago"},       {"2025-03-03T12:10:00Z", "in 10 min."},
        {"2025-03-03T13:00:00+01:00", "0 sec. ago"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(relativeDate(QString::fromUtf8(c.text), now), QString::fromUtf8(c.expected));
    }
    for (const char *text : {"2025-03-03", "yesterday", "2025-03-03T11:55:00", ""}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(relativeDate(QString::fromUtf8(text), now), dateLabel(QString::fromUtf8(text)));
    }
}

TEST(WorkBoardLane, LanesAndPlacement) {
    EXPECT_EQ(
        WorkBoardLane::lanes(false, false),
        QList<WorkBoardLane>({WorkBoardLane::ready, WorkBoardLane::progress, WorkBoardLane::attention}));
    EXPECT_EQ(WorkBoardLane::lanes(true, true).size(), 5);
    EXPECT_EQ(WorkBoardLane::lanes(false, true).constLast(), WorkBoardLane::cancelled);
    for (const WorkBoardLane::Value lane : WorkBoardLane::allCases)
        EXPECT_EQ(WorkBoardLane::fromTitle(WorkBoardLane(lane).title()), WorkBoardLane(lane));
    EXPECT_EQ(WorkBoardLane::fromTitle("Needs attention"), WorkBoardLane(WorkBoardLane::attention));
    EXPECT_EQ(WorkBoardLane::fromTitle("needs attention"), std::nullopt);

    TaskRun running = test::workRun("r");
    running.claimExpiresAt = QStringLiteral("2030-01-01T00:00:00Z");
    TaskRun stale = test::workRun("r");
    stale.claimExpiresAt = QStringLiteral("2020-01-01T00:00:00Z");
    TaskRun external = test::workRun("r", "waiting");
    external.waitingFor = QStringLiteral("external");
    const RunStep failed = test::workStep("f", "r", 1, "failed");
    RunStep approval = test::workStep("a", "r", 2, "active");
    approval.approval = test::workApproval("pending");
    struct Case {
        const char *name;
        TaskRun run;
        QList<RunStep> steps;
        WorkBoardLane lane;
    } cases[] = {
        {"completed", test::workRun("r", "completed"), {failed}, WorkBoardLane::done},
        {"cancelled with a failed step", test::workRun("r", "cancelled"), {failed}, WorkBoardLane::cancelled},
        {"running with a failed step", running, {failed}, WorkBoardLane::attention},
        {"ready with a pending approval", test::workRun("r"), {approval}, WorkBoardLane::attention},
        {"running", running, {}, WorkBoardLane::progress},
        {"external", external, {}, WorkBoardLane::progress},
        {"ready", test::workRun("r"), {}, WorkBoardLane::ready},
        {"stale", stale, {}, WorkBoardLane::attention},
        {"blocked", test::workRun("r", "blocked"), {}, WorkBoardLane::attention},
        {"needs input", test::workRun("r", "waiting"), {}, WorkBoardLane::attention},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WorkBoardLane::of(WorkItem(c.run, "", "", c.steps, {}, "", test::workNow())), c.lane);
    }
    EXPECT_EQ(WorkBoardLane::of(test::queuedWork("q", "attention")), WorkBoardLane::attention);
    EXPECT_EQ(WorkBoardLane::of(test::queuedWork("q", "stopped")), WorkBoardLane::ready);
    EXPECT_EQ(WorkBoardLane::of(test::queuedWork("q", "queued")), WorkBoardLane::ready);
}

} // namespace
} // namespace kelm
