// What the owner typed survives a quit: the application model is destroyed and made again over the same
// user-defaults file, and each conversation's unsent text and typed answers come back, while a sent or
// cleared draft does not.
#include "app_model_fixture.h"
#include "team_json.h"

#include "platform/draft_store.h"
#include "team/model/team_model.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kelm;
using namespace kelm::test;

namespace {

class TeamDraftsQuitTest : public ::testing::Test, public AppModelFixture {
public:
    void SetUp() override {
        serve(alpha.snapshot());
        core->reply("team.list",
                    FakeReply::ok(compact(teamMembersJson(QJsonArray{teamMemberJson(member, alpha.id)}))));
        core->reply("team.overview", FakeReply::ok(R"({"members":[]})"));
        core->reply("team.send", FakeReply::ok("{}"));
        core->on("team.state", [](const QJsonObject &params) {
            return FakeReply::ok(compact(teamStateJson(params.value("memberId").toString(),
                                                       params.value("conversationId").toString())));
        });
        make();
    }

    // Quits and starts again: a new model over a new reading of the same defaults file.
    TeamModel &restart() {
        model.reset();
        defaults.reset();
        defaults = std::make_unique<Defaults>(folder.filePath("defaults.json"));
        return make().team();
    }

    const ProjectJson alpha{"Alpha"};
    const QString member = newID();
    const TeamConversationKey first{member, newID()};
    const TeamConversationKey second{member, newID()};
    const TeamQuestionDraftKey answer{first, "approval-1", "q1"};
};

TEST_F(TeamDraftsQuitTest, TypedTextComesBackAndSentOrClearedDoesNot) {
    struct Case {
        const char *name;
        std::function<void(TeamDraftsQuitTest &, TeamModel &)> act;
        QString firstText;
        QString secondText;
        QString answerText;
    } cases[] = {
        {"typed, then quit", [](TeamDraftsQuitTest &, TeamModel &) {}, "Half a thought", "Another", "Blue"},
        {"the first sent",
         [](TeamDraftsQuitTest &t, TeamModel &team) {
             TeamConversationTarget target;
             target.key = t.first;
             await(team.sendMessage(team.draft(t.first), target, true));
         },
         "", "Another", "Blue"},
        {"the second cleared", [](TeamDraftsQuitTest &t, TeamModel &team) { team.editDraft(t.second, ""); },
         "Half a thought", "", "Blue"},
        {"the answer cleared",
         [](TeamDraftsQuitTest &t, TeamModel &team) { team.editQuestionDraft(t.answer, ""); },
         "Half a thought", "Another", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TeamModel &before = restart();
        before.editDraft(first, "Half a thought");
        before.editDraft(second, "Another");
        before.editQuestionDraft(answer, "Blue");
        c.act(*this, before);

        TeamModel &after = restart();
        EXPECT_EQ(after.draft(first).text, c.firstText);
        EXPECT_EQ(after.draft(second).text, c.secondText);
        EXPECT_EQ(after.questionDrafts().value(answer), c.answerText);
        // What came back is saved again as it stands: a third start sees the same.
        TeamModel &third = restart();
        EXPECT_EQ(third.draft(first).text, c.firstText);
        EXPECT_EQ(third.questionDrafts().value(answer), c.answerText);
    }
}

// The entry a message is about comes back with its text, and alone when no text was typed yet.
TEST_F(TeamDraftsQuitTest, TheLinkedEntryComesBackWithTheMessage) {
    TeamModel &before = restart();
    before.editDraft(first, "About this one");
    before.attachEntry(std::pair{QStringLiteral("e1"), QStringLiteral("Ship it")}, first);
    before.attachEntry(std::pair{QStringLiteral("e2"), QStringLiteral("Fix the roadmap")}, second);
    TeamModel &after = restart();
    EXPECT_EQ(after.draft(first).text, QStringLiteral("About this one"));
    EXPECT_EQ(after.draft(first).entryID, QStringLiteral("e1"));
    EXPECT_EQ(after.draft(first).entryTitle, QStringLiteral("Ship it"));
    EXPECT_EQ(after.draft(second).entryID, QStringLiteral("e2"))
        << "a draft of a linked entry alone was lost";
    after.attachEntry(std::nullopt, second);
    EXPECT_FALSE(restart().draft(second).entryID.has_value()) << "an unlinked entry came back";
}

} // namespace

namespace {

// What the draft store keeps for a conversation's message, as the file would give it back after a crash.
QString keptMessage(AppModel &model, const TeamConversationKey &key) {
    const std::optional<QJsonObject> kept =
        model.drafts().draft(QStringLiteral("message"), key.memberID + QLatin1Char('/') + key.conversationID);
    return kept ? kept->value(QStringLiteral("text")).toString() : QString();
}

TEST_F(TeamDraftsQuitTest, AMessageOnItsWayIsKeptUntilTheCoreTookItAndWhatWasTypedAfterStays) {
    TeamModel &team = model->team();
    team.editDraft(first, "Ship the fix");
    core->hold("team.send");
    TeamConversationTarget target;
    target.key = first;
    QCoro::Task<bool> sending = team.sendMessage(team.draft(first), target, true);
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; }));
    team.editDraft(first, "and the docs");
    EXPECT_EQ(keptMessage(*model, first), "Ship the fix\nand the docs")
        << "a crash while the message travels would lose it";
    core->releaseNext();
    EXPECT_TRUE(await(std::move(sending)));
    EXPECT_EQ(keptMessage(*model, first), "and the docs")
        << "the message the core took is still kept, or what was typed after it went";
    core->hold("team.send", false);
}

} // namespace
