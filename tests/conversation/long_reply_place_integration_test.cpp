// Reading deep inside one of several very long replies over the stand-in core, then opening another
// member's conversation and coming back: the transcript opens where the reader was, the same text at the
// same place, though each reply shows as plain text again while its layout is worked out anew.
#include "stand_in_team_window.h"
#include "team/conversation/team_chat_view.h"
#include "team/conversation/team_message_view.h"
#include "team/conversation/team_transcript_panel.h"
#include "transcript_geometry.h"
#include "ui/markdown/team_markdown_view.h"

#include <QScopeGuard>
#include <QScrollBar>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

struct Member {
    QString id;
    QString conversationID;
};

Member addMember(CoreClient &client, const QString &projectID, const QString &name, const QString &folder) {
    Member member;
    member.id = saveMember(client, {.projectId = projectID, .name = name, .repositoryPath = folder});
    member.conversationID =
        callObject(client, "team.state", {{"memberId", member.id}}).value("conversationId").toString();
    return member;
}

// Asks for a very long reply and waits for the turn to end.
void askForALongReply(CoreClient &client, const Member &member) {
    await(client.call("team.send", {{"memberId", member.id},
                                    {"conversationId", member.conversationID},
                                    {"text", "Please give me a very long reply about the release."}}));
    ASSERT_TRUE(spinUntil(
        [&] {
            return callObject(client, "team.state",
                              {{"memberId", member.id}, {"conversationId", member.conversationID}})
                       .value("status") == "ready";
        },
        60s))
        << "the long reply never ended";
}

QList<TeamMessageView *> longReplies(const TeamTranscriptPanel &panel) {
    QList<TeamMessageView *> replies;
    for (TeamMessageView *view : panel.findChildren<TeamMessageView *>())
        if (view->message().kind == "agentMessage" && view->markdown() &&
            view->markdown()->source().size() >= TeamMarkdownView::longLength)
            replies.append(view);
    return replies;
}

// The block of a reply at the top of the transcript's visible area, and where its top is drawn.
struct TextAtTop {
    int block = -1;
    QString text;
    int y = 0;
};

TextAtTop textAtTop(const TeamTranscriptPanel &panel, const TeamMessageView &reply) {
    const TeamMarkdownView &markdown = *reply.markdown();
    const QWidget *viewport = panel.view()->viewport();
    for (int i = 0; i < markdown.shownRows().size(); ++i) {
        const QWidget *block = markdown.rowWidget(i);
        if (!block || !block->isVisible())
            continue;
        const int top = block->mapTo(viewport, QPoint(0, 0)).y();
        if (top <= 0 && top + block->height() > 0) {
            const TeamMarkdownRow &row = markdown.shownRows()[i];
            return {i, row.blocks.isEmpty() ? row.code : row.blocks.first().text, top};
        }
    }
    return {};
}

class LongReplyPlaceIntegrationTest : public ::testing::Test, protected StandInTeamWindow {};

TEST_F(LongReplyPlaceIntegrationTest, BackInTheConversationItOpensWhereTheReaderWasInsideALongReply) {
    // The pace of the stream is not what this looks at: the replies arrive whole before the window shows.
    qputenv("KELM_TEAM_STEP_MS", "50");
    const auto paced = qScopeGuard([] { qunsetenv("KELM_TEAM_STEP_MS"); });
    ASSERT_NO_FATAL_FAILURE(startWorkspace());
    const Member ada = addMember(*real->client, projectID(), "Ada", folder.path());
    const Member bo = addMember(*real->client, projectID(), "Bo", folder.path());
    for (int reply = 0; reply < 2; ++reply)
        ASSERT_NO_FATAL_FAILURE(askForALongReply(*real->client, ada));
    showWindow();

    TeamTranscriptPanel *panel = nullptr;
    const auto shown = [&](const Member &member) {
        // The screen shown: one left behind may linger hidden until it goes.
        panel = nullptr;
        for (const TeamChatView *chat : window->findChildren<TeamChatView *>())
            if (chat->isVisible())
                panel = chat->transcript();
        return panel && app->team().state() && !app->team().loading() &&
               app->team().state()->conversationId == member.conversationID;
    };
    const auto laidOut = [&] {
        if (!shown(ada) || panel->workPending())
            return false;
        const QList<TeamMessageView *> replies = longReplies(*panel);
        return !replies.isEmpty() &&
               std::none_of(replies.cbegin(), replies.cend(),
                            [](TeamMessageView *reply) { return reply->markdown()->workPending(); });
    };
    // Heights reach the transcript over a few turns of the loop once the replies' work is done.
    const auto settle = [&] {
        if (!spinUntil(laidOut, 60s))
            return false;
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
        return spinUntil(laidOut, 60s);
    };
    const auto open = [&](const Member &member) {
        app->openTeamSession("kelm://team/" + member.id + "/" + member.conversationID);
    };

    open(ada);
    ASSERT_TRUE(settle()) << "the conversation with the long replies never settled";
    TeamTranscriptView &view = *panel->view();
    view.verticalScrollBar()->setValue(0);
    ASSERT_TRUE(settle()) << "the transcript never settled at its top";
    // Halfway into the first reply: the second one below it is long enough to take whatever falls past
    // the first one's plain text.
    const QString replyID = view.rowIdOf(longReplies(*panel).first());
    const int replyHeight = view.rowTop(view.rowID(view.rowIndex(replyID) + 1)) - view.rowTop(replyID);
    view.verticalScrollBar()->setValue(view.rowTop(replyID) + replyHeight / 2);
    ASSERT_TRUE(settle()) << "the transcript never settled inside the reply";
    ASSERT_EQ(view.rowAt(view.scrollOffset()), replyID);
    ASSERT_FALSE(view.follows());
    const int offset = view.scrollOffset() - view.rowTop(replyID);
    const auto reply = [&] {
        for (TeamMessageView *shownReply : longReplies(*panel))
            if (panel->view()->rowIdOf(shownReply) == replyID)
                return shownReply;
        return static_cast<TeamMessageView *>(nullptr);
    };
    const TextAtTop before = textAtTop(*panel, *reply());
    ASSERT_GE(before.block, 0) << "no block of the reply is at the top of the visible area";
    ASSERT_GT(offset, 50000) << "the place is not deep inside the reply";

    open(bo);
    ASSERT_TRUE(spinUntil([&] { return shown(bo); }, 20s)) << "the other member's conversation never showed";
    open(ada);
    ASSERT_TRUE(spinUntil([&] { return shown(ada) && panel->view()->rowIndex(replyID) >= 0; }, 20s))
        << "the conversation never came back";
    EXPECT_EQ(panel->view()->rowAt(panel->view()->scrollOffset()).toStdString(), replyID.toStdString())
        << "it opened outside the reply the reader was in";
    EXPECT_EQ(panel->view()->scrollOffset() - panel->view()->rowTop(replyID), offset)
        << "it opened at another place in the reply";

    ASSERT_TRUE(settle()) << "the conversation never settled after coming back";
    EXPECT_FALSE(panel->view()->follows());
    EXPECT_EQ(panel->view()->rowAt(panel->view()->scrollOffset()).toStdString(), replyID.toStdString())
        << "the reply's layout took the reader elsewhere";
    EXPECT_EQ(panel->view()->scrollOffset() - panel->view()->rowTop(replyID), offset);
    ASSERT_TRUE(reply());
    const TextAtTop after = textAtTop(*panel, *reply());
    EXPECT_EQ(after.block, before.block);
    EXPECT_EQ(after.text.toStdString(), before.text.toStdString()) << "other text is at the top";
    EXPECT_EQ(after.y, before.y) << "the same text is drawn elsewhere";
    expectTranscriptLaidOut(*panel, "back in the conversation");
}

} // namespace
