// The conversation's transcript content over a scripted core: its rows, the read report's gates, the
// unread bar and the activity indicators.
#include "team/conversation/team_transcript_panel.h"

#include "../team/team_json.h"
#include "fake_core_fixture.h"
#include "platform/background_pool.h"
#include "platform/defaults.h"
#include "state/app_model.h"
#include "team/conversation/team_activity_view.h"
#include "team/conversation/team_approval_view.h"
#include "team/conversation/team_disclosure.h"
#include "team/conversation/team_unread_bar.h"
#include "team/model/team_model.h"
#include "test_support.h"
#include "transcript_geometry.h"
#include "ui/markdown/team_markdown_saved_heights.h"
#include "ui/markdown/team_markdown_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <QCoreApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QThreadPool>
#include <QtMath>

namespace kelm {
namespace {

using namespace kelm::test;

TeamMember member(const QString &id) {
    TeamMember result;
    result.id = id;
    result.name = "Ada";
    return result;
}

// Finished replies the core has not yet recorded as read.
QJsonArray unread(int first, int last, const QString &text = "Hi") {
    QJsonArray messages;
    for (int seq = first; seq <= last; ++seq)
        messages.append(withValue(teamMessageJson(seq, QString("i%1").arg(seq), text), "contentRevision", 1));
    return messages;
}

QJsonArray longMessages(int count) {
    return unread(1, count, "Line\n\nLine\n\nLine");
}

struct TeamTranscriptPanelTest : ::testing::Test {
    void SetUp() override {
        core->reply("team.list", FakeReply::ok(compact(teamMembersJson({teamMemberJson("m1", "p1")}))));
        core->reply("team.overview", FakeReply::ok(R"({"members":[]})"));
        core->reply("team.read", FakeReply::ok("{}"));
        core->reply("team.workspace.git", FakeReply::ok("{}"));
        core->reply("team.send", FakeReply::ok("{}"));
        panel.applicationActive = [this] { return active; };
        panel.resize(700, 400);
        panel.show();
    }

    void load(const QJsonArray &messages, const QString &status = "ready") {
        core->reply("team.state", FakeReply::ok(compact(teamStateJson("m1", "c1", messages, status))));
        await(team.load("m1", QString("c1")));
        panel.showConversation(member("m1"), team.state());
        // Rows a busy frame could not build follow when idle.
        ASSERT_TRUE(test::spinUntil([&] { return !panel.workPending(); }))
            << "the conversation's rows were never built";
    }

    std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>();
    TeamModel team{core};
    bool active = true;
    TeamTranscriptPanel panel{team, TeamLinkActions{}};
};

TEST(TeamReadSignature, ChangesWithFollowingAndEachMessagesRevisionsAndStatusOnly) {
    TeamState state;
    state.conversationId = "c1";
    TeamMessage first;
    first.seq = 4;
    first.status = "completed";
    TeamMessage second = first;
    second.seq = 5;
    second.contentRevision = 2;
    second.readRevision = 1;
    state.messages = {first, second};
    const QString base = teamReadSignature(true, state);

    struct Case {
        const char *name;
        std::function<void(TeamState &)> change;
        bool changes;
    } cases[] = {
        {"nothing", [](TeamState &) {}, false},
        {"text", [](TeamState &s) { s.messages[1].text = "more"; }, false},
        {"conversation", [](TeamState &s) { s.conversationId = "c2"; }, true},
        {"sequence number", [](TeamState &s) { s.messages[0].seq = 3; }, true},
        {"content revision", [](TeamState &s) { s.messages[1].contentRevision = 3; }, true},
        {"read revision", [](TeamState &s) { s.messages[1].readRevision = 2; }, true},
        {"status", [](TeamState &s) { s.messages[0].status = "failed"; }, true},
        {"a message more", [](TeamState &s) { s.messages.append(s.messages.last()); }, true},
    };
    for (const Case &c : cases) {
        TeamState changed = state;
        c.change(changed);
        EXPECT_EQ(teamReadSignature(true, changed) != base, c.changes) << c.name;
    }
    EXPECT_NE(teamReadSignature(false, state), base) << "following";
    EXPECT_NE(teamReadSignature(false, std::nullopt), teamReadSignature(true, std::nullopt));
}

TEST_F(TeamTranscriptPanelTest, RepliesAreReportedOnlyThroughEveryGate) {
    struct Case {
        const char *name;
        bool active;
        bool blocking;
        bool otherMember;
        bool otherConversation;
        bool hidden;
        bool reported;
        bool minimised = false;
        // The member's own conversation is being fetched: the model keeps the record shown before, but
        // has let go of it as its selection.
        bool memberReopening = false;
    } cases[] = {
        {"following, active, nothing open", true, false, false, false, false, true},
        {"application in the background", false, false, false, false, false, false},
        {"member settings open", true, true, false, false, false, false},
        {"another member's screen", true, false, true, false, false, false},
        // The model still holds the member's conversation shown before: that one is not on screen.
        {"another conversation of the member on screen", true, false, false, true, false, false},
        {"the member opening its current conversation", true, false, false, false, false, false, false, true},
        // The application stays active when its only window is closed to the background.
        {"window hidden", true, false, false, false, true, false},
        // Minimised, the window is still mapped and its widgets still visible.
        {"window minimised", true, false, false, false, false, false, true},
    };
    int seq = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        active = c.active;
        panel.setBlockingSheetOpen(c.blocking);
        if (c.minimised) {
            panel.showMinimized();
            ASSERT_TRUE(spinUntil([&] { return panel.isMinimized() && panel.isVisible(); }))
                << "the window never showed minimised";
        } else {
            panel.setVisible(!c.hidden);
        }
        seq += 1;
        const int before = core->count("team.read");
        core->reply("team.state", FakeReply::ok(compact(teamStateJson("m1", "c1", unread(1, seq)))));
        await(team.load("m1", QString("c1")));
        std::optional<TeamState> shown = team.state();
        if (c.otherConversation)
            shown->conversationId = QStringLiteral("c2");
        std::optional<QCoro::Task<void>> reopening;
        if (c.memberReopening) {
            core->hold("team.state");
            reopening.emplace(team.load("m1", std::nullopt));
            ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; }))
                << "the member's conversation was never asked for";
        }
        const QString signature = panel.readSignature();
        panel.showConversation(member(c.otherMember ? "m2" : "m1"), shown);
        ASSERT_NE(panel.readSignature(), signature) << "showing the new replies started no read report";
        // Reported or kept back, the report has ended: what the core heard by then is all it hears.
        ASSERT_TRUE(spinUntil([&] { return !panel.readReportPending(); }))
            << "the read report the showing started never ended";
        EXPECT_EQ(core->count("team.read") > before, c.reported)
            << (c.reported ? "the replies were not reported read"
                           : "the replies were reported read past the gate: the conversation reads as "
                             "read though the owner was not shown it");
        if (reopening) {
            core->hold("team.state", false);
            ASSERT_TRUE(core->releaseNext());
            await(std::move(*reopening));
        }
    }
}

TEST_F(TeamTranscriptPanelTest, ScrolledUpNothingIsReportedUntilTheOwnerReturns) {
    load(longMessages(30));
    ASSERT_TRUE(spinUntil([&] { return core->count("team.read") == 1; }))
        << "the replies shown at the end were not reported read";
    panel.view()->verticalScrollBar()->setValue(0);
    ASSERT_TRUE(spinUntil([&] { return !panel.followingLatest() && panel.latestButton()->isVisible(); }))
        << "scrolled to the top, the transcript still follows the end or shows no \"Latest\" button";
    const QString signature = panel.readSignature();
    load(longMessages(31));
    ASSERT_NE(panel.readSignature(), signature) << "the new reply started no read report";
    ASSERT_TRUE(spinUntil([&] { return !panel.readReportPending(); }))
        << "the read report the new reply started never ended";
    EXPECT_EQ(core->count("team.read"), 1) << "a reply arriving while the owner reads above";
    panel.latestButton()->click();
    ASSERT_TRUE(spinUntil([&] { return core->count("team.read") == 2; }))
        << "\"Latest\" did not report the reply that came while the owner read above";
    EXPECT_TRUE(panel.followingLatest());
    EXPECT_TRUE(spinUntil([&] { return !panel.latestButton()->isVisible(); }))
        << "the \"Latest\" button stays at the end";
}

TEST_F(TeamTranscriptPanelTest, ActivationReportsAsksForGitAndRefreshes) {
    active = false;
    load(unread(1, 2));
    EXPECT_EQ(core->count("team.read"), 0);
    active = true;
    const int states = core->count("team.state");
    await(panel.applicationBecameActive());
    EXPECT_EQ(core->count("team.read"), 1);
    ASSERT_EQ(core->count("team.workspace.git"), 1);
    EXPECT_EQ(core->paramsOf("team.workspace.git").first(),
              (QJsonObject{{"memberId", "m1"}, {"conversationId", "c1"}}));
    EXPECT_GT(core->count("team.state"), states);
}

TEST_F(TeamTranscriptPanelTest, SendingFollowsTheEnd) {
    load(longMessages(30));
    panel.view()->verticalScrollBar()->setValue(0);
    ASSERT_TRUE(spinUntil([&] { return !panel.followingLatest(); }))
        << "scrolled to the top, the transcript still follows the end";
    TeamConversationTarget target;
    target.key = {"m1", "c1"};
    await(team.sendMessage(TeamDraft{"Hello", std::nullopt, std::nullopt, {}}, target, true));
    EXPECT_TRUE(panel.followingLatest());
}

TEST_F(TeamTranscriptPanelTest, ContentRowsInOrder) {
    load(QJsonArray{});
    EXPECT_EQ(panel.rowIds(), QStringList{"empty"});
    auto *suggestion = panel.findChild<QPushButton *>();
    QPushButton *found = nullptr;
    for (QPushButton *button : panel.findChildren<QPushButton *>())
        if (button->text() == "Review the roadmap and suggest what to tackle next")
            found = button;
    ASSERT_TRUE(found) << suggestion;
    found->click();
    EXPECT_EQ(team.drafts().value({"m1", "c1"}).text,
              QString::fromUtf8("Review this project’s roadmap and suggest what we should tackle next."));
    EXPECT_EQ(core->count("team.send"), 0);

    QJsonObject state = teamStateJson("m1", "c1", teamMessagesJson(1, 2), "waiting");
    state.insert("activeConversationId", "c1");
    state.insert("nextBefore", 1);
    state.insert("approvals", QJsonArray{QJsonObject{{"id", "a1"},
                                                     {"kind", "question"},
                                                     {"title", "Which?"},
                                                     {"detail", ""},
                                                     {"questions", QJsonArray{}}}});
    core->reply("team.state", FakeReply::ok(compact(state)));
    await(team.load("m1", QString("c1")));
    panel.showConversation(member("m1"), team.state());
    EXPECT_EQ(panel.rowIds(), (QStringList{"earlier", "message:1", "message:2", "working", "approval:c1a1"}));

    state.insert("activeConversationId", "c2");
    core->reply("team.state", FakeReply::ok(compact(state)));
    await(team.load("m1", QString("c1")));
    panel.showConversation(member("m1"), team.state());
    EXPECT_FALSE(panel.rowIds().contains("working")) << "a turn in another conversation shows nothing here";
}

TEST_F(TeamTranscriptPanelTest, RepeatedSequenceNumbersStillGetRowsOfTheirOwn) {
    load(QJsonArray{teamMessageJson(3, "i3", "one"), teamMessageJson(3, "i3b", "two")});
    EXPECT_EQ(panel.rowIds().size(), 2);
    EXPECT_NE(panel.rowIds()[0], panel.rowIds()[1]);
}

// A reply that grows while its turn runs, then finishes (its activity folding into one row above it),
// is shown from its first line, not scrolled inside its own text.
TEST_F(TeamTranscriptPanelTest, AFinishedReplyShowsFromItsFirstLine) {
    load(unread(1, 1, "Earlier"));
    TeamState state = *team.state();
    const auto add = [&](qint64 seq, const QString &kind, const QString &text) -> TeamMessage & {
        TeamMessage message = state.messages.first();
        message.seq = seq;
        message.itemId = QString("i%1").arg(seq);
        message.kind = kind;
        message.text = text;
        if (kind != "userMessage")
            message.turnId = "t";
        state.messages.append(message);
        return state.messages.last();
    };
    const QString full = "I looked into **the diagram**.\n\n- I read the project's plan.\n- Nothing blocks "
                         "the work.\n\nI will keep the Work progress current.";
    add(2, "userMessage", "Ask me a question");
    add(3, "commandExecution", "out");
    TeamMessage &reply = add(4, "agentMessage", full.left(full.size() / 2));
    reply.phase = "final_answer";
    reply.status = "inProgress";
    reply.turnStartedAt = "2025-01-01T00:00:00Z";
    // The reply worked out, built and measured, each of its texts as tall as its document.
    const auto replyLaidOut = [&] {
        const QWidget *row = panel.view()->rowWidget("message:4");
        const auto *message = row ? row->findChild<TeamMessageView *>() : nullptr;
        if (panel.workPending() || !message || !message->markdown() || message->markdown()->workPending())
            return false;
        const QList<QTextEdit *> texts = row->findChildren<QTextEdit *>();
        return !texts.isEmpty() && std::all_of(texts.begin(), texts.end(), [](const QTextEdit *text) {
            return text->height() >= qCeil(text->document()->size().height());
        });
    };
    panel.showConversation(member("m1"), state);
    ASSERT_TRUE(spinUntil(replyLaidOut)) << "the streaming reply was never laid out";

    TeamMessage &finished = state.messages.last();
    finished.text = full;
    finished.status = "completed";
    finished.contentRevision = 2;
    finished.turnCompletedAt = "2025-01-01T00:00:05Z";
    panel.showConversation(member("m1"), state);
    ASSERT_TRUE(spinUntil(replyLaidOut)) << "the finished reply was never laid out at its full height";
    EXPECT_EQ(panel.rowIds(), QStringList({"message:1", "message:2", "progress:t", "message:4"}));
    QWidget *row = panel.view()->rowWidget("message:4");
    ASSERT_TRUE(row);
    const QList<QTextEdit *> texts = row->findChildren<QTextEdit *>();
    ASSERT_FALSE(texts.isEmpty());
    for (QTextEdit *text : texts) {
        EXPECT_EQ(text->verticalScrollBar()->value(), 0);
        EXPECT_GE(text->height(), qCeil(text->document()->size().height()));
    }
}

// Lets the rows settle: layout requests go up a row over a few turns of the loop, then idle work runs.
void settle(TeamTranscriptPanel &panel) {
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    ASSERT_TRUE(spinUntil([&] { return !panel.workPending(); })) << "the rows were never built";
}

TEST_F(TeamTranscriptPanelTest, OpeningActivityAboveAReplyMovesTheReplyDown) {
    load(unread(1, 1, "Earlier"));
    TeamState state = *team.state();
    for (qint64 seq = 2; seq <= 6; ++seq) {
        TeamMessage message = state.messages.first();
        message.seq = seq;
        message.itemId = QString("i%1").arg(seq);
        message.kind = seq < 5 ? "commandExecution" : "agentMessage";
        message.text = seq < 5 ? QString("step %1").arg(seq) : QString("Reply %1").arg(seq);
        message.turnId = "t";
        if (seq == 5)
            message.phase = "final_answer";
        state.messages.append(message);
    }
    panel.showConversation(member("m1"), state);
    settle(panel);
    ASSERT_EQ(panel.rowIds().mid(1, 2), QStringList({"progress:t", "message:5"}));
    TeamTranscriptView *view = panel.view();
    QWidget *activity = view->rowWidget("progress:t");
    QWidget *reply = view->rowWidget("message:5");
    ASSERT_TRUE(activity && reply);
    const int closedHeight = activity->height();
    const int replyTop = reply->geometry().top();

    activity->findChild<TeamActivityView *>()->disclosure()->setExpanded(true);
    settle(panel);
    ASSERT_EQ(view->rowWidget("progress:t"), activity);
    EXPECT_GT(activity->height(), closedHeight + 20) << "the open activity gets its room";
    EXPECT_EQ(activity->height(), activity->heightForWidth(activity->width()));
    EXPECT_EQ(reply->geometry().top(), activity->geometry().bottom() + 1) << "nothing overlaps";
    EXPECT_EQ(reply->geometry().top(), replyTop + activity->height() - closedHeight)
        << "the reply moved down";
    EXPECT_EQ(view->rowTop("message:5"), view->rowTop("progress:t") + activity->height());

    activity->findChild<TeamActivityView *>()->disclosure()->setExpanded(false);
    settle(panel);
    EXPECT_EQ(activity->height(), closedHeight);
    EXPECT_EQ(reply->geometry().top(), activity->geometry().bottom() + 1);
}

// A long reply as the stand-in core streams it: steps of headings, lists, tables, code and quotes.
QString longReply(int steps) {
    QString text = QStringLiteral("# A very long reply\n\nHere it is, step by step.\n\n");
    for (int n = 1; n <= steps; ++n)
        text +=
            QStringLiteral("## Step %1: update the **release** pipeline\n\n"
                           "I looked at `scripts/release.sh` and the [build notes](https://example.com/%1). "
                           "The *nightly* job still runs the ~~old~~ signing step.\n\n"
                           "- Read the plan and the open tasks\n- Checked the bundle:\n  1. the program\n"
                           "  2. its **resources**\n- Ran the tests: all green\n\n"
                           "| File | Lines | State |\n|:--|--:|:-:|\n| src/main.cpp | %1 | changed |\n"
                           "| src/app.cpp | 240 | **new** |\n\n"
                           "```json\n{\"step\": %1, \"ok\": true}\n```\n\n"
                           "> Ask before merging into `main`; the owner wants to review step %1.\n\n")
                .arg(n);
    return text;
}

// The owner's question, the turn's activity and a long reply the core cut off while it streamed.
TeamState interruptedTurn(const TeamState &loaded, const QString &status) {
    TeamState state = loaded;
    state.messages.clear();
    const auto add = [&](qint64 seq, const QString &kind, const QString &text) -> TeamMessage & {
        TeamMessage message = loaded.messages.first();
        message.seq = seq;
        message.itemId = QString("i%1").arg(seq);
        message.kind = kind;
        message.text = text;
        if (kind != "userMessage")
            message.turnId = "t";
        state.messages.append(message);
        return state.messages.last();
    };
    add(1, "userMessage", "Please give me a very long reply about the release.");
    add(2, "commandExecution", "kelm plan --project");
    TeamMessage &reply = add(3, "agentMessage", longReply(550));
    reply.phase = "final_answer";
    reply.status = status;
    reply.turnStartedAt = "2025-01-01T00:00:00Z";
    return state;
}

bool replyWorkPending(TeamTranscriptPanel &panel) {
    if (panel.workPending())
        return true;
    const QWidget *row = panel.view()->rowWidget("message:3");
    const auto *message = row ? row->findChild<TeamMessageView *>() : nullptr;
    return !message || !message->markdown() || message->markdown()->workPending();
}

// The reply worked out, measured and placed, and its last heights gone up to the transcript, which takes
// a few turns of the loop. Its layout runs on workers below the application's priority, the first to wait
// on a busy machine: the wait allows minutes, and ends as soon as they are done.
bool replySettled(TeamTranscriptPanel &panel) {
    if (!spinUntil([&] { return !replyWorkPending(panel); }, std::chrono::minutes(3)))
        return false;
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    return spinUntil([&] { return !replyWorkPending(panel); }, std::chrono::minutes(3));
}

// A long reply cut off while it streamed stands below the owner's question with each of its blocks laid
// out at the transcript's width: whether the cut shows while the transcript is on screen, or the
// conversation opens on it as after a restart, hidden or before the window has its size.
TEST_F(TeamTranscriptPanelTest, ALongInterruptedReplyStandsBelowItsQuestionAtTheTranscriptsWidth) {
    load(unread(1, 1, "Earlier"));
    const TeamState streaming = interruptedTurn(*team.state(), "inProgress");
    const TeamState interrupted = interruptedTurn(*team.state(), "interrupted");
    enum class Opening { CutWhileShown, OpenedHidden, OpenedBeforeItsSize };
    for (const Opening opening :
         {Opening::CutWhileShown, Opening::OpenedHidden, Opening::OpenedBeforeItsSize}) {
        SCOPED_TRACE(int(opening));
        TeamTranscriptPanel fresh{team, TeamLinkActions{}};
        fresh.applicationActive = [] { return false; };
        switch (opening) {
        case Opening::CutWhileShown:
            fresh.resize(700, 400);
            fresh.show();
            fresh.showConversation(member("m1"), streaming);
            ASSERT_TRUE(replySettled(fresh)) << "the streaming reply never settled";
            fresh.showConversation(member("m1"), interrupted);
            break;
        case Opening::OpenedHidden:
            fresh.resize(700, 400);
            fresh.show();
            fresh.hide();
            fresh.showConversation(member("m1"), interrupted);
            for (int turn = 0; turn < 20; ++turn)
                QCoreApplication::processEvents();
            fresh.show();
            break;
        case Opening::OpenedBeforeItsSize:
            fresh.showConversation(member("m1"), interrupted);
            fresh.show();
            for (int turn = 0; turn < 5; ++turn)
                QCoreApplication::processEvents();
            fresh.resize(700, 400);
            break;
        }
        ASSERT_TRUE(replySettled(fresh)) << "the interrupted reply never settled";
        ASSERT_EQ(fresh.rowIds(), QStringList({"message:1", "activity:2", "message:3"}));
        expectTranscriptLaidOut(fresh, "at the end");
        TeamTranscriptView *view = fresh.view();
        view->verticalScrollBar()->setValue(view->rowTop("message:3") - 100);
        ASSERT_TRUE(replySettled(fresh)) << "the reply never settled at its start";
        ASSERT_NE(view->rowWidget("message:1"), nullptr);
        EXPECT_LT(view->rowTop("message:1"), view->rowTop("message:3"));
        expectTranscriptLaidOut(fresh, "at the reply's start");
        fresh.resize(450, 400);
        ASSERT_TRUE(replySettled(fresh)) << "the reply never settled at the narrower width";
        expectTranscriptLaidOut(fresh, "narrower");
    }
}

// A long reply shows as plain text, a few screens of it, while its layout is worked out: a reader who
// scrolls to the bottom of that has not reached the transcript's end, and stays where they read once
// the reply has its full height.
TEST_F(TeamTranscriptPanelTest, TheBottomOfALongReplyShownAsPlainTextIsNotTheEnd) {
    load(unread(1, 1, "Earlier"));
    const TeamState interrupted = interruptedTurn(*team.state(), "interrupted");
    TeamTranscriptPanel fresh{team, TeamLinkActions{}};
    fresh.applicationActive = [] { return false; };
    fresh.resize(700, 400);
    fresh.show();
    fresh.showConversation(member("m1"), interrupted);
    TeamTranscriptView *view = fresh.view();
    // A busy machine can end the first frame's budget before the reply's row is built.
    ASSERT_TRUE(spinUntil([&] { return view->rowWidget("message:3") != nullptr; }))
        << "the reply's row was never built";
    const QWidget *row = view->rowWidget("message:3");
    const auto *message = row->findChild<TeamMessageView *>();
    ASSERT_TRUE(message && message->markdown() && message->markdown()->preview())
        << "the reply did not show as plain text first";
    view->verticalScrollBar()->setValue(0);
    const int shortBottom = view->documentHeight() - view->viewport()->height();
    view->verticalScrollBar()->setValue(shortBottom);
    EXPECT_FALSE(view->follows()) << "the bottom of the plain text started following the end";
    ASSERT_EQ(view->rowAt(view->scrollOffset()), "message:3");
    const int offset = view->scrollOffset() - view->rowTop("message:3");

    ASSERT_TRUE(replySettled(fresh)) << "the reply never settled";
    EXPECT_FALSE(view->follows());
    EXPECT_EQ(view->rowAt(view->scrollOffset()), "message:3");
    EXPECT_EQ(view->scrollOffset() - view->rowTop("message:3"), offset);
    EXPECT_GT(view->documentHeight() - view->viewport()->height(), view->scrollOffset() + 2000)
        << "the reader was thrown to the end of the reply";
}

int markdownRowAtTop(TeamTranscriptView *view);

// What the transcript's first frame shows: where it stands, the reply's row at its top and whether the reply
// shows as typed. Noted as the viewport's first paint begins.
struct FirstFrame : QObject {
    TeamTranscriptView *view;
    bool painted = false;
    int offset = -1; // within the reply
    int row = -1;
    bool asTyped = false;

    explicit FirstFrame(TeamTranscriptView *transcript)
        : view(transcript) {
        view->viewport()->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() != QEvent::Paint || painted)
            return false;
        painted = true;
        offset = view->scrollOffset() - view->rowTop("message:3");
        const QWidget *reply = view->rowWidget("message:3");
        const auto *message = reply ? reply->findChild<TeamMessageView *>() : nullptr;
        asTyped = message && message->markdown() && message->markdown()->preview();
        row = markdownRowAtTop(view);
        return false;
    }
};

// The reply's row of rendered Markdown drawn at the top of the transcript's visible part, or -1.
int markdownRowAtTop(TeamTranscriptView *view) {
    for (int y = 2; y < 80; y += 4) {
        for (QWidget *widget = view->viewport()->childAt(view->viewport()->width() / 2, y); widget;
             widget = widget->parentWidget()) {
            auto *markdown = qobject_cast<TeamMarkdownView *>(widget->parentWidget());
            if (!markdown || !widget->isVisible())
                continue;
            for (int index = 0; index < markdown->shownRows().size(); ++index)
                if (markdown->rowWidget(index) == widget)
                    return index;
        }
    }
    return -1;
}

// The owner reads a long reply half-way, opens another member's conversation and comes back: the first frame
// shows the reply's rendered rows where the owner left them, never its Markdown as typed, bare ground or the
// transcript's end first.
TEST_F(TeamTranscriptPanelTest, ALongReplyReadHalfWayShowsAtItsPlaceInTheFirstFrameBack) {
    load(unread(1, 1, "Earlier"));
    const TeamState reading = interruptedTurn(*team.state(), "completed");
    TeamState elsewhere = reading;
    elsewhere.conversationId = "c2";
    elsewhere.messages = elsewhere.messages.mid(0, 1);
    panel.showConversation(member("m1"), reading);
    ASSERT_TRUE(replySettled(panel)) << "the reply never settled";
    TeamTranscriptView *view = panel.view();
    const QWidget *reply = view->rowWidget("message:3");
    ASSERT_TRUE(reply);
    view->verticalScrollBar()->setValue(view->rowTop("message:3") + reply->height() / 2);
    ASSERT_TRUE(replySettled(panel)) << "the reply never settled half-way";
    ASSERT_FALSE(view->follows());
    // The place is the one inside the reply: the rows above it, not built this far down, count at a guessed
    // height, which may be guessed again on the way back.
    const int place = view->scrollOffset() - view->rowTop("message:3");
    const int row = markdownRowAtTop(view);
    ASSERT_GE(row, 0) << "no row of the reply at the top";

    panel.showConversation(member("m2"), elsewhere);
    settle(panel);
    ASSERT_EQ(view->rowWidget("message:3"), nullptr);

    FirstFrame first(panel.view());
    panel.showConversation(member("m1"), reading);
    ASSERT_TRUE(spinUntil([&] { return first.painted; })) << "the transcript never drew";
    EXPECT_FALSE(first.asTyped) << "the reply showed as typed Markdown first";
    EXPECT_EQ(first.offset, place) << "the first frame was not at the place the owner left";
    EXPECT_EQ(first.row, row) << "the first frame did not show the rows the owner was reading";
}

// One run of the application over the owner's folder, as far as a conversation's transcript goes.
struct ApplicationRun {
    Defaults defaults;
    std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>();
    std::unique_ptr<AppModel> model;
    std::unique_ptr<TeamTranscriptPanel> panel;

    explicit ApplicationRun(const QString &defaultsPath)
        : defaults(defaultsPath) {
        AppModelSettings settings;
        settings.defaults = &defaults;
        settings.workspace = QStringLiteral("normal");
        model = std::make_unique<AppModel>(core, nullptr, settings);
        core->reply("team.state", FakeReply::ok(compact(teamStateJson("m1", "c1", unread(1, 1, "Earlier")))));
        core->reply("team.read", FakeReply::ok("{}"));
        await(model->team().load("m1", QString("c1")));
        panel = std::make_unique<TeamTranscriptPanel>(model->team(), TeamLinkActions{});
        panel->applicationActive = [] { return false; };
        panel->resize(700, 400);
        panel->show();
    }
    // The application ends: its windows go, then the model, then the defaults reach the disk.
    void end() {
        panel.reset();
        ASSERT_TRUE(spinUntil(TeamMarkdownSavedHeights::idle))
            << "the reply's heights never reached the disk";
        model.reset();
        ASSERT_TRUE(defaults.flush());
    }
};

// The owner reads a long reply half-way and quits; the next run opens the conversation with the reply's rows
// where the owner left them in its first frame, from what the last run left in the owner's folder alone:
// never the transcript's end, the reply's end or its Markdown as typed first.
TEST(TeamTranscriptRestart, ALongReplyReadHalfWayShowsAtItsPlaceInTheFirstFrameOfTheNextRun) {
    QTemporaryDir dir;
    const QString defaults = dir.filePath("defaults.json");
    int place = 0;
    int row = -1;
    TeamState reading;
    {
        ApplicationRun first(defaults);
        reading = interruptedTurn(*first.model->team().state(), "completed");
        first.panel->showConversation(member("m1"), reading);
        ASSERT_TRUE(replySettled(*first.panel)) << "the reply never settled";
        TeamTranscriptView *view = first.panel->view();
        const QWidget *reply = view->rowWidget("message:3");
        ASSERT_TRUE(reply);
        view->verticalScrollBar()->setValue(view->rowTop("message:3") + reply->height() / 2);
        ASSERT_TRUE(replySettled(*first.panel)) << "the reply never settled half-way";
        ASSERT_FALSE(view->follows());
        place = view->scrollOffset() - view->rowTop("message:3");
        row = markdownRowAtTop(view);
        ASSERT_GE(row, 0) << "no row of the reply at the top";
        first.end();
    }
    // Nothing of the last run's memory is left.
    TeamMarkdownView::forgetKeptLayouts();
    TeamTranscriptView::forgetMeasuredHeights();

    ApplicationRun next(defaults);
    ASSERT_TRUE(spinUntil(TeamMarkdownSavedHeights::idle)) << "the kept heights were never read";
    FirstFrame first(next.panel->view());
    next.panel->showConversation(member("m1"), reading);
    ASSERT_TRUE(spinUntil([&] { return first.painted; })) << "the transcript never drew";
    EXPECT_FALSE(first.asTyped) << "the reply showed its end, or as typed, first";
    EXPECT_EQ(first.offset, place) << "the first frame was not at the place the owner left";
    EXPECT_EQ(first.row, row) << "the first frame did not show the rows the owner was reading";
    next.end();
}

// An "Activity" group the owner opened is open again when the owner comes back to its conversation, and
// one closed again stays closed; the other conversation's group of the same row id is its own.
TEST_F(TeamTranscriptPanelTest, AnOpenedActivityGroupStaysOpenAcrossConversations) {
    load(unread(1, 1, "Earlier"));
    TeamState first = *team.state();
    for (qint64 seq = 2; seq <= 4; ++seq) {
        TeamMessage message = first.messages.first();
        message.seq = seq;
        message.itemId = QString("i%1").arg(seq);
        message.kind = seq < 4 ? "commandExecution" : "agentMessage";
        message.text = seq < 4 ? QString("step %1").arg(seq) : QString("Reply %1").arg(seq);
        message.turnId = "t";
        if (seq == 4)
            message.phase = "final_answer";
        first.messages.append(message);
    }
    // Another conversation: its own run, under its own turn.
    TeamState second = first;
    second.conversationId = "c2";
    for (TeamMessage &message : second.messages) {
        message.text += " elsewhere";
        if (message.turnId)
            message.turnId = "u";
    }
    const auto group = [&](const char *row = "progress:t") -> TeamDisclosure * {
        QWidget *widget = panel.view()->rowWidget(row);
        TeamActivityView *activity = widget ? widget->findChild<TeamActivityView *>() : nullptr;
        return activity ? activity->disclosure() : nullptr;
    };
    panel.showConversation(member("m1"), first);
    settle(panel);
    ASSERT_TRUE(group());
    ASSERT_FALSE(group()->expanded());
    // Opened as the owner opens it: a click on its line.
    QTest::mouseClick(group(), Qt::LeftButton, Qt::NoModifier, QPoint(group()->width() / 2, 6));
    ASSERT_TRUE(group()->expanded());

    struct Step {
        const char *name;
        const TeamState &state;
        const char *row;
        bool open;
    } steps[] = {{"another conversation", second, "progress:u", false},
                 {"back again", first, "progress:t", true}};
    for (const Step &step : steps) {
        panel.showConversation(member("m1"), step.state);
        settle(panel);
        ASSERT_TRUE(group(step.row)) << step.name;
        EXPECT_EQ(group(step.row)->expanded(), step.open) << step.name;
    }
    // Closed by the owner, it comes back closed.
    QTest::mouseClick(group(), Qt::LeftButton, Qt::NoModifier, QPoint(group()->width() / 2, 6));
    ASSERT_FALSE(group()->expanded());
    panel.showConversation(member("m1"), second);
    settle(panel);
    panel.showConversation(member("m1"), first);
    settle(panel);
    ASSERT_TRUE(group());
    EXPECT_FALSE(group()->expanded());
}

TEST_F(TeamTranscriptPanelTest, ASecretAnswerOutlivesItsCardScrollingAway) {
    load(unread(1, 200));
    TeamState state = *team.state();
    TeamApproval approval;
    approval.id = "a1";
    approval.kind = "question";
    approval.title = "Sign in";
    TeamQuestion question;
    question.id = "q1";
    question.question = "Password?";
    question.isSecret = true;
    approval.questions = {question};
    state.approvals = {approval};
    panel.showConversation(member("m1"), state);
    settle(panel);
    const QString cardRow = panel.rowIds().last();
    ASSERT_TRUE(panel.view()->rowWidget(cardRow));
    auto *card = panel.view()->rowWidget(cardRow)->findChild<TeamApprovalView *>();
    ASSERT_TRUE(card);
    QTest::keyClicks(card->secretField("q1"), "hunter2");
    ASSERT_EQ(card->answer("q1"), "hunter2");

    panel.view()->verticalScrollBar()->setValue(0);
    settle(panel);
    EXPECT_EQ(panel.view()->rowWidget(cardRow), nullptr) << "200 replies up, the card was let go";
    panel.jumpToLatest();
    settle(panel);
    ASSERT_TRUE(panel.view()->rowWidget(cardRow));
    card = panel.view()->rowWidget(cardRow)->findChild<TeamApprovalView *>();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->secretField("q1")->text(), "hunter2");
    EXPECT_TRUE(card->sendButton()->isEnabled());
    for (const QString &draft : team.questionDrafts())
        EXPECT_NE(draft, "hunter2");

    state.approvals.clear();
    panel.showConversation(member("m1"), state);
    EXPECT_EQ(team.cardStates().size(), 0) << "answered elsewhere, the secret leaves memory";
}

// A long conversation never walks its messages inside a frame: its rows come from a worker thread, and
// the screen keeps what it showed until they arrive.
TEST_F(TeamTranscriptPanelTest, ALongConversationIsWorkedOutOnAWorkerThread) {
    const int count = static_cast<int>(TeamTranscriptPanel::backgroundMessages) + 200;
    core->reply("team.state", FakeReply::ok(compact(teamStateJson("m1", "c1", unread(1, count)))));
    await(team.load("m1", QString("c1")));
    const TeamState opened = *team.state();
    const auto grow = [](TeamState state) {
        TeamMessage next = state.messages.last();
        next.seq += 1;
        next.itemId = QString("i%1").arg(next.seq);
        state.messages.append(next);
        return state;
    };
    const TeamState grown = grow(opened);
    const auto lastRow = [&] { return panel.rowIds().isEmpty() ? QString() : panel.rowIds().last(); };

    panel.showConversation(member("m1"), opened);
    EXPECT_TRUE(panel.rowIds().isEmpty()) << "worked out within the frame";
    EXPECT_TRUE(panel.workPending());
    panel.showConversation(member("m1"), grown); // arrives while the worker runs
    ASSERT_TRUE(spinUntil([&] { return !panel.workPending(); }))
        << "the long conversation's rows were never worked out";
    EXPECT_EQ(panel.rowIds().size(), count + 1);
    EXPECT_EQ(lastRow(), QString("message:%1").arg(count + 1));
    EXPECT_TRUE(panel.followingLatest());
    EXPECT_NE(panel.view()->rowWidget(lastRow()), nullptr);
    EXPECT_TRUE(spinUntil([&] { return core->count("team.read") > 0; })) << "shown replies are reported read";

    // Growing, it goes on from the rows shown; a short record meanwhile is shown at once and drops the work.
    panel.showConversation(member("m1"), grow(grown));
    EXPECT_EQ(lastRow(), QString("message:%1").arg(count + 1)) << "shown until the worker is done";
    TeamState other = opened;
    other.conversationId = "c2";
    other.messages = opened.messages.first(2);
    panel.showConversation(member("m1"), other);
    EXPECT_EQ(panel.rowIds(), QStringList({"message:1", "message:2"}));
    backgroundPool().waitForDone();
    ASSERT_TRUE(spinUntil([&] { return !panel.workPending(); }))
        << "the rows were never built after the short record";
    EXPECT_EQ(panel.rowIds(), QStringList({"message:1", "message:2"})) << "a dropped result never shows";

    // Back to the long one: a new worker, from no rows.
    panel.showConversation(member("m1"), grow(grown));
    ASSERT_TRUE(spinUntil([&] { return !panel.workPending(); }))
        << "the long conversation's rows were never worked out again";
    EXPECT_EQ(lastRow(), QString("message:%1").arg(count + 2));
}

TEST(TeamUnreadBar, CountsRepliesAndHidesAtZero) {
    EXPECT_EQ(TeamUnreadBar::text(1), "1 unread reply in this conversation");
    EXPECT_EQ(TeamUnreadBar::text(2), "2 unread replies in this conversation");
    auto core = std::make_shared<FakeCore>();
    TeamModel team{core};
    TeamUnreadBar bar(team);
    TeamState state;
    state.unreadCount = 0;
    bar.showCount("m1", state);
    EXPECT_TRUE(bar.isHidden());
    state.unreadCount = 3;
    bar.showCount("m1", state);
    EXPECT_FALSE(bar.isHidden());
    EXPECT_EQ(bar.label()->text(), "3 unread replies in this conversation");
}

TeamMessage step(const QString &status) {
    TeamMessage message;
    message.kind = "commandExecution";
    message.status = status;
    return message;
}

TEST(TeamActivityIndicators, SummaryCountsAndWorkingText) {
    TeamActivityView run({step("completed"), step("failed"), step("failed"), step("interrupted")}, "Ada",
                         std::nullopt, TeamLinkActions{});
    EXPECT_EQ(run.summaryText(), QString::fromUtf8("Activity · 4 items"));
    EXPECT_EQ(run.failedText(), "2 failed");
    EXPECT_EQ(run.interruptedText(), "1 interrupted");
    EXPECT_FALSE(run.spinning());
    TeamActivityView folded({step("inProgress")}, "Ada", 125, TeamLinkActions{});
    EXPECT_EQ(folded.summaryText(), "Worked for 2m 5s");
    EXPECT_TRUE(folded.spinning());
    EXPECT_TRUE(folded.failedText().isEmpty());

    const QDateTime now = QDateTime::fromString("2025-01-01T00:03:12Z", Qt::ISODate);
    TeamWorkingView working(QString("2025-01-01T00:00:00Z"), false);
    working.setClock([now] { return now; });
    EXPECT_EQ(working.text(), "Working for 3m 12s");
    working.setTurn(QString("garbage"), false);
    EXPECT_EQ(working.text(), QString::fromUtf8("Working…"));
    working.setTurn(QString("2025-01-01T00:00:00Z"), true);
    EXPECT_EQ(working.text(), "Needs your input");
}

// A panel deleted while its activation report waits (its parent being destroyed, say) ends the report
// there, whether it went during the wait for the next turn or during the core call that reports the
// replies: nothing more asks the core or refreshes the model, whose signals would reach widgets already
// half gone.
TEST_F(TeamTranscriptPanelTest, APanelDeletedDuringItsActivationReportStopsThere) {
    struct Case {
        const char *name;
        bool duringCoreCall;
    } cases[] = {{"deleted during the wait for the next turn", false},
                 {"deleted during the core call that reports the replies", true}};
    // The panel stands inside a window that stays, so that its going changes no window's activation (which
    // would start the fixture's own panel on an activation of its own).
    QWidget host;
    host.resize(700, 400);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    int seq = 2;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        load(unread(1, ++seq));
        auto *going = new TeamTranscriptPanel(team, TeamLinkActions{}, &host);
        going->applicationActive = [] { return true; };
        going->resize(700, 400);
        going->show();
        going->showConversation(member("m1"), team.state());
        ASSERT_TRUE(spinUntil([&] { return !going->workPending(); })) << "the panel's rows were never built";
        core->hold("team.read", c.duringCoreCall);
        const int git = core->count("team.workspace.git");
        const int states = core->count("team.state");
        int changesAfter = 0;
        auto counting = QObject::connect(&team, &TeamModel::stateChanged, [&] { ++changesAfter; });
        std::optional<QCoro::Task<void>> activation(going->applicationBecameActive());
        if (c.duringCoreCall) {
            ASSERT_TRUE(spinUntil([&] { return core->heldCount() > 0; })) << "the report reaches the core";
        }
        delete going;
        core->hold("team.read", false);
        while (core->releaseNext()) {
        }
        ASSERT_TRUE(spinUntil([&] { return activation->isReady(); })) << "the activation ends";
        QObject::disconnect(counting);
        EXPECT_EQ(core->count("team.workspace.git"), git)
            << "the activation asked for the Git status after its panel went";
        EXPECT_EQ(core->count("team.state"), states)
            << "the activation refreshed the model after its panel went";
        EXPECT_EQ(changesAfter, 0) << "the model changed after the panel went";
    }
}

} // namespace
} // namespace kelm
