// The conversation screen hands its diagram renderer to the Markdown it shows: a reply's "mermaid" block
// is drawn as a diagram card in the transcript and in "Unread replies…", not left as code.
#include "../team/team_json.h"
#include "main_window_fixture.h"

#include "team/conversation/team_chat_view.h"
#include "team/conversation/team_mermaid_view.h"
#include "team/conversation/team_transcript_panel.h"
#include "team/conversation/team_unread_view.h"
#include "team/model/team_model.h"

#include <QMenu>

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;

namespace {

// Script every reply the screen will ask for, open the conversation, then look for a diagram
// widget first in the transcript and then in the sheet opened from the session menu.
TEST(TeamChatDiagrams, RepliesInTheTranscriptAndTheUnreadSheetDrawTheirDiagrams) {
    WindowHarness harness;
    // One message object answers both team.state and team.unread, so the two places are given
    // identical Markdown.
    const QJsonObject reply = teamMessageJson(2, "i2", "Here:\n\n```mermaid\ngraph TD\n  A --> B\n```");
    harness.core->reply("team.list", FakeReply::ok(compact(teamMembersJson({teamMemberJson("m1", "P1")}))));
    harness.core->reply("team.overview", FakeReply::ok(R"({"members":[]})"));
    harness.core->reply("team.state", FakeReply::ok(compact(teamStateJson("m1", "c1", QJsonArray{reply}))));
    harness.core->reply("team.connect", FakeReply::ok("{}"));
    harness.core->reply("team.workspace.display", FakeReply::ok("{}"));
    harness.core->reply("team.read", FakeReply::ok("{}"));
    harness.core->reply("team.unread", FakeReply::ok(compact(QJsonObject{{"messages", QJsonArray{reply}}})));
    harness.start();
    TeamModel &team = harness.model->team();
    team.selectProject(QStringLiteral("P1"));
    // The member list must be loaded before the view is built, because members().first() needs a
    // non-empty list.
    await(team.refreshMembers());
    await(team.openConversation("m1", "c1", true));
    ASSERT_TRUE(team.state());

    TeamChatView view(*harness.model, team, team.members().first());
    view.resize(1000, 700);
    view.show();
    // The diagram widget may appear only after events have run, so the test polls for it instead
    // of checking once.
    ASSERT_TRUE(spinUntil([&] { return view.transcript()->findChild<TeamMermaidView *>() != nullptr; }))
        << "the transcript draws the reply's diagram";

    QMenu menu;
    view.fillSessionMenu(menu);
    // The menu entry is found by its visible text, so rewording it there means changing this
    // string too.
    for (QAction *action : menu.actions())
        if (action->text() == QString::fromUtf8("Unread replies…"))
            action->trigger();
    // The cast gives null for no sheet as well as for a sheet of another type.
    auto *sheet = qobject_cast<TeamUnreadView *>(view.openSheet());
    ASSERT_TRUE(sheet);
    sheet->show();
    ASSERT_TRUE(spinUntil([&] { return sheet->findChild<TeamMermaidView *>() != nullptr; }))
        << "so does the unread replies sheet";
    sheet->close();
}

} // namespace
