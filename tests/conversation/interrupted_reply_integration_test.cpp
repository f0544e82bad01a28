// A reply cut off while it streams, over the stand-in core: the application quits mid-reply, starts again
// over the same data, and the reply's row says "Interrupted" beside the member's name, where a finished
// reply says nothing.
#include "shell/main_window.h"
#include "state/app_model.h"
#include "team/conversation/team_chat_header.h"
#include "team/conversation/team_chat_view.h"
#include "team/conversation/team_message_view.h"
#include "team/conversation/team_transcript_panel.h"
#include "team/model/team_model.h"
#include "test_support.h"
#include "transcript_geometry.h"
#include "ui/markdown/team_markdown_view.h"

#include <QJsonArray>
#include <QLabel>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>

#include "real_core_fixture.h"

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

std::optional<QJsonObject> agentReply(CoreClient &client, const QString &memberID,
                                      const QString &conversationID) {
    const QJsonArray messages =
        callObject(client, "team.state", {{"memberId", memberID}, {"conversationId", conversationID}})
            .value("messages")
            .toArray();
    for (const QJsonValue &message : messages)
        if (message.toObject().value("kind") == "agentMessage")
            return message.toObject();
    return std::nullopt;
}

// Asks the member for a very long reply and quits, as Ctrl+Q does, once the core has stored at least
// `chars` characters of it and it still streams; returns once the core has let go of its data.
void quitWhileALongReplyStreams(RealCore &core, const WebsiteMember &website, qsizetype chars) {
    {
        AppModel app(core.client, nullptr, core.appSettings());
        // Leaving this block quits: the core's input closes while the reply streams.
        const auto quit = qScopeGuard([&] { app.stop(); });
        await(app.start());
        await(core.client->call("team.send",
                                {{"memberId", website.memberId},
                                 {"conversationId", website.conversationId},
                                 {"text", "Please give me a very long reply about the release."}}));
        std::optional<QJsonObject> reply;
        ASSERT_TRUE(spinUntil(
            [&] {
                reply = agentReply(*core.client, website.memberId, website.conversationId);
                return reply && reply->value("text").toString().size() >= chars;
            },
            60s))
            << "the reply never reached " << chars << " characters";
        ASSERT_EQ(reply->value("status"), "inProgress") << "the reply ended before the application quit";
    }
    ASSERT_TRUE(spinUntil([&] { return coreLetGo(core.data.path()); }, 20s)) << "the core kept its data";
}

TEST(InterruptedReplyIntegrationTest, AReplyCutOffByQuittingReadsInterruptedAfterARestart) {
    const QString node = nodeProgram();
    ASSERT_FALSE(node.isEmpty()) << "node is in scripts/packages.txt";
    RealCore first(node);
    QTemporaryDir folder;
    const WebsiteMember website = addWebsiteMember(*first.client, folder.path());
    quitWhileALongReplyStreams(first, website, 1);
    if (::testing::Test::HasFatalFailure())
        return;

    RestartedCore restarted(first, node);
    AppModel app(restarted.client, nullptr, restarted.settings);
    await(app.start());
    MainWindow window(app, false, MenuActions{});
    // Pass or fail, the window goes and the core stops.
    const auto cleanup = qScopeGuard([&] {
        window.close();
        app.stop();
    });
    window.resize(1320, 900);
    window.show();
    app.openTeamSession("kelm://team/" + website.memberId + "/" + website.conversationId);
    TeamMessageView *row = nullptr;
    TeamChatView *chat = nullptr;
    ASSERT_TRUE(spinUntil(
        [&] {
            chat = window.findChild<TeamChatView *>();
            if (!chat || !app.team().state() || app.team().loading())
                return false;
            for (TeamMessageView *view : chat->transcript()->findChildren<TeamMessageView *>())
                if (view->message().kind == "agentMessage")
                    row = view;
            return row != nullptr;
        },
        20s));
    EXPECT_EQ(row->message().status, "interrupted");
    const QLabel *status = row->findChild<QLabel *>("status");
    ASSERT_TRUE(status)
        << "the cut-off reply's row reads as a finished one: nothing beside the member's name";
    EXPECT_EQ(status->text(), "Interrupted");
    EXPECT_TRUE(status->isVisibleTo(row));
    chat->refreshNow();
    EXPECT_EQ(chat->header()->statusText(), "Ready") << "the turn is over";
}

} // namespace

// A long reply cut off a third of the way, after a restart: each of its blocks is laid out at the width
// the reply shows at, and the reply stands below the message that asked for it, as the window is shown,
// scrolled and resized.
TEST(InterruptedReplyIntegrationTest, ALongInterruptedReplyIsLaidOutInPlaceAfterARestart) {
    const QString node = nodeProgram();
    ASSERT_FALSE(node.isEmpty()) << "node is in scripts/packages.txt";
    RealCore first(node);
    QTemporaryDir folder;
    const WebsiteMember website = addWebsiteMember(*first.client, folder.path());
    // A third of the way through.
    quitWhileALongReplyStreams(first, website, 330000);
    if (::testing::Test::HasFatalFailure())
        return;

    RestartedCore restarted(first, node);
    AppModel app(restarted.client, nullptr, restarted.settings);
    await(app.start());
    MainWindow window(app, false, MenuActions{});
    const auto cleanup = qScopeGuard([&] {
        window.close();
        app.stop();
    });
    window.resize(1320, 900);
    window.show();
    app.openTeamSession("kelm://team/" + website.memberId + "/" + website.conversationId);
    TeamChatView *chat = nullptr;
    TeamMessageView *reply = nullptr;
    const auto settled = [&] {
        chat = window.findChild<TeamChatView *>();
        if (!chat || !app.team().state() || app.team().loading() || chat->transcript()->workPending())
            return false;
        reply = nullptr;
        for (TeamMessageView *view : chat->transcript()->findChildren<TeamMessageView *>())
            if (view->message().kind == "agentMessage")
                reply = view;
        return reply && reply->markdown() && !reply->markdown()->workPending();
    };
    // Heights go up to the transcript over a few turns of the loop once the reply's work is done.
    const auto settle = [&] {
        if (!spinUntil(settled, 60s))
            return false;
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
        return spinUntil(settled, 60s);
    };
    ASSERT_TRUE(settle()) << "the restarted transcript never settled";
    EXPECT_EQ(reply->message().status, "interrupted");
    TeamTranscriptPanel &panel = *chat->transcript();
    expectTranscriptLaidOut(panel, "at the end");

    // The top of the reply, below the owner's message.
    QScrollBar *bar = panel.view()->verticalScrollBar();
    const int replyTop = panel.view()->rowTop(panel.view()->rowIdOf(reply));
    bar->setValue(std::max(replyTop - 200, 0));
    ASSERT_TRUE(settle()) << "the transcript never settled at the reply's top";
    expectTranscriptLaidOut(panel, "at the reply's top");

    window.resize(900, 900);
    ASSERT_TRUE(settle()) << "the transcript never settled at the narrower width";
    expectTranscriptLaidOut(panel, "narrower");
}
