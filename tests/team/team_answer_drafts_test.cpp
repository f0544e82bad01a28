// A typed answer to a Work request through the loads of its conversation: only a record that lists the
// requests and no longer names it drops the answer; a failed load, an undecodable reply and a record that
// leaves the list out keep it.
#include "fake_core_fixture.h"
#include "team_json.h"
#include "test_support.h"

#include "team/model/team_model.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;

namespace {

QJsonObject feedbackRequestJson(const QString &runID, const QString &question, const QString &kind) {
    return QJsonObject{{"runId", runID},       {"entryId", "e1"},  {"projectId", "p1"},
                       {"collectionId", "c1"}, {"title", "Paint"}, {"question", question},
                       {"kind", kind}};
}

struct AnswerLoadCase {
    const char *name;
    FakeReply reply;
    bool kept;
};

TEST(TeamAnswerDraftsTest, OnlyARecordListingTheRequestsWithoutItDropsAnAnswer) {
    const QJsonObject state = teamStateJson("m1", "c1");
    const auto listing = [&](const QJsonArray &requests) {
        return FakeReply::ok(compact(withValue(state, "workFeedback", requests)));
    };
    const AnswerLoadCase cases[] = {
        {"the request still listed", listing({feedbackRequestJson("r1", "Which colour?", "feedback")}), true},
        {"no list at all", FakeReply::ok(compact(state)), true},
        {"the load fails", FakeReply::failure("The local core is unavailable."), true},
        {"a reply that does not decode", FakeReply::ok(R"({"conversationId":7})"), true},
        {"an empty list", listing({}), false},
        {"the question reworded", listing({feedbackRequestJson("r1", "Which shade?", "feedback")}), false},
        {"another kind of request", listing({feedbackRequestJson("r1", "Which colour?", "approval")}), false},
    };
    for (const AnswerLoadCase &test : cases) {
        SCOPED_TRACE(test.name);
        auto core = std::make_shared<FakeCore>();
        core->reply("team.state", test.reply);
        TeamModel team(core);
        const TeamQuestionDraftKey answer{{"m1", "c1"}, "work-feedback:r1", "Which colour?"};
        team.editQuestionDraft(answer, "Blue");
        await(team.load("m1", QStringLiteral("c1")));
        await(team.refreshQuestionDrafts({"m1", "c1"}));
        EXPECT_EQ(team.questionDrafts().contains(answer), test.kept);
        if (test.kept) {
            EXPECT_EQ(team.questionDrafts().value(answer), "Blue");
        }
    }
}

// A view that redraws when a conversation is reported edited (its tab kept, the dock redrawn) reads the
// draft as typed, so the field being typed into is not set back to the text before the key.
TEST(TeamAnswerDraftsTest, AnEditIsStoredBeforeItIsReported) {
    auto core = std::make_shared<FakeCore>();
    TeamModel team(core);
    const TeamConversationKey conversation{"m1", "c1"};
    const TeamQuestionDraftKey answer{conversation, "work-feedback:r1", "Which colour?"};
    QStringList seen;
    QObject::connect(&team, &TeamModel::draftEdited, [&] {
        seen.append(team.draft(conversation).text + "|" + team.questionDrafts().value(answer));
    });
    team.editDraft(conversation, "Hello");
    team.editQuestionDraft(answer, "B");
    EXPECT_EQ(seen, (QStringList{"Hello|", "Hello|B"}));
}

} // namespace
