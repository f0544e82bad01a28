// Question and approval cards over a scripted core: what is sent, when sending is allowed, and where
// answers are kept.
#include "team/conversation/team_approval_view.h"

#include "../team/team_json.h"
#include "fake_core_fixture.h"
#include "team/conversation/team_question_answer_field.h"
#include "team/model/team_model.h"
#include "test_support.h"
#include "ui/sheets/busy_area.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace kelm {
namespace {

using namespace kelm::test;

// Builds question and approval cards as widgets over a real TeamModel and a scripted core, then
// works them through their buttons and methods. An answer goes from the card into state held by
// the model: plain answers into the question drafts, secrets into separate card state. Responding
// collects the answers into one request. Because that state outlives the widget, tests destroy a
// card in mid-use and build it again. Sending is asynchronous, so tests spin until the request is
// counted and the card is no longer submitting before they check the result.
TeamQuestion question(const QString &id, QList<QString> options = {}, bool secret = false) {
    TeamQuestion result;
    result.id = id;
    result.question = "Question " + id + "?";
    if (secret)
        result.isSecret = true;
    // With no labels given the options stay at their default, which makes a question answered by
    // typing.
    if (!options.isEmpty()) {
        QList<TeamQuestionOption> list;
        for (const QString &label : options)
            list.append(TeamQuestionOption{label, std::nullopt});
        result.options = list;
    }
    return result;
}

// The id is fixed at "a1", which the draft keys and expected parameters below rely on. No revision
// is set, which matters for withdrawal.
TeamApproval card(const QString &kind, QList<TeamQuestion> questions) {
    TeamApproval approval;
    approval.id = "a1";
    approval.kind = kind;
    approval.title = "Which way?";
    approval.questions = std::move(questions);
    return approval;
}

struct TeamApprovalViewTest : ::testing::Test {
    // Scripts a success for each method the cards lead to, including the state that is fetched
    // again after an answer. Tests that need a refusal or another conversation script over these.
    void SetUp() override {
        core->reply("team.list", FakeReply::ok(compact(teamMembersJson({teamMemberJson("m1", "p1")}))));
        core->reply("team.overview", FakeReply::ok(R"({"members":[]})"));
        core->reply("team.state", FakeReply::ok(compact(teamStateJson("m1", "c1"))));
        core->reply("team.respond", FakeReply::ok("{}"));
        core->reply("team.questions.withdraw", FakeReply::ok("{}"));
    }

    std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>();
    TeamModel team{core};
    const TeamConversationKey key{"m1", "c1"};
};

// With a single question there is nothing else to fill in, so choosing an option is itself the
// send.
TEST_F(TeamApprovalViewTest, AnOptionOfASingleQuestionSendsAtOnce) {
    TeamApprovalView view(team, card("question", {question("q1", {"Fix", "Test"})}), key);
    ASSERT_EQ(view.optionButtons("q1").size(), 2);
    EXPECT_EQ(view.optionButtons("q1")[0]->toolTip(), "Send this answer");
    view.optionButtons("q1")[1]->click();
    // Both conditions are needed: the card is also not submitting before its send has begun, so
    // that test alone could pass too early.
    ASSERT_TRUE(spinUntil([&] { return !view.submitting() && core->count("team.respond") == 1; }))
        << "the answer was never sent, or its send never ended";
    const QJsonObject expected{{"memberId", "m1"},
                               {"conversationId", "c1"},
                               {"approvalId", "a1"},
                               {"approve", true},
                               {"answers", QJsonObject{{"q1", "Test"}}}};
    EXPECT_EQ(core->paramsOf("team.respond").first(), expected);
    // A lower bound, since how often the state is fetched after an answer is not what this test
    // fixes.
    EXPECT_GE(core->count("team.state"), 1) << "the answer drafts and the state are brought up to date";
}

TEST_F(TeamApprovalViewTest, NothingIsSentWhileTheModelIsBusy) {
    TeamApprovalView view(team, card("question", {question("q1", {"Fix"})}), key);
    // Marks the model as busy with another action, without this card having sent anything. The
    // choice below must then not reach the core.
    team.setActing(true);
    view.chooseOption("q1", "Fix");
    EXPECT_EQ(core->count("team.respond"), 0);
    // The button is marked busy instead of being disabled, because Qt takes the keyboard focus
    // away from a widget that is disabled.
    EXPECT_TRUE(view.optionButtons("q1")[0]->isEnabled() && ui::isBusy(view.optionButtons("q1")[0]))
        << "the card waits for the model, keeping the keyboard";
}

// Three questions, one with options and two typed, share one send button, which opens when each of
// them has an answer that is more than white space.
TEST_F(TeamApprovalViewTest, SeveralQuestionsSendTogetherOnlyWhenNoneIsBlank) {
    TeamApprovalView view(
        team, card("question", {question("q1", {"A", "B"}), question("q2"), question("q3")}), key);
    EXPECT_EQ(view.sendButton()->text(), "Send all answers");
    EXPECT_EQ(view.optionButtons("q1")[0]->toolTip(), "Select this answer; send all answers below");
    view.chooseOption("q1", "B");
    EXPECT_EQ(core->count("team.respond"), 0) << "options only select on a card of several questions";
    EXPECT_FALSE(view.answerField("q1")) << "an option-valued answer shows no field";
    // The first question is already answered with "B", so the rows vary the other two. Spaces,
    // tabs and line breaks alone count as blank: "  \n " with "x" may not be sent, while " y "
    // with "x" may.
    struct Step {
        const char *q2;
        const char *q3;
        bool canSend;
    } steps[] = {
        {"", "", false},
        {"  \n ", "x", false},
        {"y", "\t", false},
        {" y ", "x", true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(std::string(step.q2) + "|" + step.q3);
        view.setAnswer("q2", step.q2);
        view.setAnswer("q3", step.q3);
        EXPECT_EQ(view.canSendAnswer(), step.canSend);
        EXPECT_EQ(view.sendButton()->isEnabled(), step.canSend);
    }
    view.sendButton()->click();
    ASSERT_TRUE(spinUntil([&] { return core->count("team.respond") == 1 && !view.submitting(); }))
        << "the answers were never sent, or their send never ended";
    EXPECT_EQ(core->paramsOf("team.respond").first().value("answers").toObject(),
              (QJsonObject{{"q1", "B"}, {"q2", " y "}, {"q3", "x"}}))
        << "answers go as typed, spaces and all";
}

TEST_F(TeamApprovalViewTest, SecretsStayOnTheCardAndNeverInDrafts) {
    TeamApprovalView view(team, card("question", {question("q1", {}, true), question("q2")}), key);
    ASSERT_TRUE(view.secretField("q1"));
    EXPECT_EQ(view.secretField("q1")->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(view.recordingTarget(view.approval().questions[0])) << "no dictation for a secret";
    view.secretField("q1")->setText("hunter2");
    // QLineEdit emits textEdited for typing but not for setText, so the signal is sent by hand to
    // act as the owner's keystrokes.
    emit view.secretField("q1")->textEdited("hunter2");
    view.setAnswer("q2", "visible");
    EXPECT_EQ(view.answer("q1"), "hunter2");
    // The secret must be missing from every stored draft, whatever key it might have been put
    // under. The plain answer below shows that drafts are being kept at all.
    for (const QString &draft : team.questionDrafts())
        EXPECT_NE(draft, "hunter2");
    EXPECT_EQ(team.questionDrafts().value(TeamQuestionDraftKey{key, "a1", "q2"}), "visible");
    // The second card shares nothing with the first but the model, the approval and the key, so
    // finding the secret there shows that the model holds it. The drafts are searched again
    // because building a card must not copy it there either.
    TeamApprovalView rebuilt(team, view.approval(), key);
    EXPECT_EQ(rebuilt.answer("q1"), "hunter2") << "a card built again keeps the secret in memory";
    EXPECT_EQ(rebuilt.secretField("q1")->text(), "hunter2");
    EXPECT_EQ(rebuilt.answer("q2"), "visible");
    for (const QString &draft : team.questionDrafts())
        EXPECT_NE(draft, "hunter2");
}

// A row scrolled far away lets its card go; the card built again shows what the owner did on it.
TEST_F(TeamApprovalViewTest, ACardBuiltAgainKeepsWhatTheOwnerDid) {
    // One question of each sort: one with options, one secret, one typed. Each keeps its answer by
    // a different route, and all must survive the card.
    const TeamApproval approval =
        card("question", {question("q1", {"A", "B"}), question("q2", {}, true), question("q3")});
    auto first = std::make_unique<TeamApprovalView>(team, approval, key);
    first->chooseOption("q1", "A");
    // Turns the first question from a chosen option to typed text. That choice has to be
    // remembered along with the text, or the rebuilt card would not know to show the field.
    first->writeOwnAnswer("q1");
    first->setAnswer("q1", "my own");
    first->setAnswer("q2", "s3cret");
    first->setAnswer("q3", "typed");
    // Destroys the widget, so whatever the next card shows must come from the model.
    first.reset();

    TeamApprovalView again(team, approval, key);
    EXPECT_EQ(again.answer("q1"), "my own");
    EXPECT_TRUE(again.answerField("q1")) << "\"Write your own answer…\" stays chosen";
    EXPECT_EQ(again.answer("q2"), "s3cret");
    EXPECT_EQ(again.answer("q3"), "typed");
    // The approval is the same, id included, and the conversation alone differs. Kept state must
    // therefore be looked up by conversation as well as by card.
    TeamApprovalView otherConversation(team, approval, TeamConversationKey{"m1", "c2"});
    EXPECT_EQ(otherConversation.answer("q2"), "") << "a secret belongs to its own card";
    EXPECT_FALSE(otherConversation.answerField("q1"));
}

TEST_F(TeamApprovalViewTest, ASendRunningBlocksASecondFromTheCardBuiltAgain) {
    // Keeps the answer's request unanswered, so the send is still running when its card is
    // destroyed.
    core->hold("team.respond");
    const TeamApproval approval = card("question", {question("q1", {}, true)});
    auto first = std::make_unique<TeamApprovalView>(team, approval, key);
    first->setAnswer("q1", "s3cret");
    first->respond(true);
    ASSERT_TRUE(spinUntil([&] { return core->count("team.respond") == 1; })) << "the answer was never sent";
    first.reset(); // the row was let go mid-send

    // A new widget that has sent nothing itself still reports submitting, since the running send
    // is recorded with the card's state in the model.
    TeamApprovalView again(team, approval, key);
    EXPECT_TRUE(again.submitting());
    EXPECT_FALSE(again.canSendAnswer());
    EXPECT_TRUE(again.sendButton()->isEnabled() && ui::isBusy(again.sendButton()))
        << "the card built again waits for the send, keeping the keyboard";
    again.respond(true);
    // Gives a send that was merely queued the chance to reach the core; without this the count
    // could be right just because it was read too soon.
    QCoreApplication::processEvents();
    EXPECT_EQ(core->count("team.respond"), 1) << "a second send while the first runs is dropped";

    // Holding is switched off before the release, so requests to this method that follow are
    // answered normally.
    core->hold("team.respond", false);
    ASSERT_TRUE(core->releaseNext());
    // The card that began the send is gone, so its end has to be recorded in the model and from
    // there reach the card that is showing now.
    ASSERT_TRUE(spinUntil([&] { return !again.submitting(); })) << "the send settles without its widget";
    EXPECT_TRUE(again.sendButton()->isEnabled());
    EXPECT_FALSE(ui::isBusy(again.sendButton()));
}

TEST_F(TeamApprovalViewTest, ACardsStateLastsAsLongAsItsItem) {
    const TeamApproval approval = card("question", {question("q1", {}, true)});
    TeamApprovalView view(team, approval, key);
    view.setAnswer("q1", "s3cret");
    // The list names the items still present in the given conversation. An empty list for c2
    // clears what belongs to c2 and must not touch c1.
    team.cardStates().retain("m1", "c2", {});
    EXPECT_EQ(view.answer("q1"), "s3cret") << "another conversation's update leaves it";
    team.cardStates().retain("m1", "c1", {"a1"});
    EXPECT_EQ(view.answer("q1"), "s3cret");
    // Now c1 itself has no items left, so the card's state goes at once, even though a widget for
    // it still exists and reads an empty answer from then on.
    team.cardStates().retain("m1", "c1", {});
    EXPECT_EQ(view.answer("q1"), "") << "the item gone, the secret goes from memory";
    EXPECT_EQ(team.cardStates().size(), 0);
}

TEST_F(TeamApprovalViewTest, WritingYourOwnAnswerClearsAnOptionAndShowsTheField) {
    TeamApprovalView view(team, card("question", {question("q1", {"A", "B"}), question("q2")}), key);
    view.chooseOption("q1", "A");
    view.writeOwnAnswer("q1");
    EXPECT_EQ(view.answer("q1"), "");
    ASSERT_TRUE(view.answerField("q1"));
    // "B" is also one of the options. Whether the field shows depends on the owner having chosen
    // to write, not on comparing the text; otherwise the field would vanish while being typed in.
    view.setAnswer("q1", "B");
    EXPECT_TRUE(view.answerField("q1")) << "typed text equal to an option keeps the field";
    view.chooseOption("q1", "A");
    EXPECT_FALSE(view.answerField("q1"));
}

TEST_F(TeamApprovalViewTest, WithoutATargetTheReplyGoesThroughTheOpenConversation) {
    // Scripts the state of c9 before loading it, which makes c9 the open conversation. The
    // fixture's key names c1, so c9 in the request shows where the reply took its conversation
    // from.
    core->reply("team.state", FakeReply::ok(compact(teamStateJson("m1", "c9"))));
    await(team.load("m1", QString("c9")));
    TeamApprovalView view(team, card("question", {question("q1")}), std::nullopt);
    view.setAnswer("q1", "Go");
    // A draft's key needs a conversation, and this card has none, so its answer stays off the
    // model's drafts. For the same reason there is no target for a recording.
    EXPECT_TRUE(team.questionDrafts().isEmpty()) << "a card without a conversation keeps its own answers";
    EXPECT_FALSE(view.recordingTarget(view.approval().questions[0]));
    view.respond(true);
    ASSERT_TRUE(spinUntil([&] { return core->count("team.respond") == 1 && !view.submitting(); }))
        << "the answer was never sent, or its send never ended";
    const QJsonObject params = core->paramsOf("team.respond").first();
    EXPECT_EQ(params.value("conversationId").toString(), "c9");
    EXPECT_EQ(params.value("answers").toObject(), (QJsonObject{{"q1", "Go"}}));
}

TEST_F(TeamApprovalViewTest, AFailedReplyShowsOnTheCardAndKeepsTheAnswers) {
    core->reply("team.respond", FakeReply::failure("The question was already answered."));
    TeamApprovalView view(team, card("question", {question("q1")}), key);
    view.setAnswer("q1", "Go");
    view.respond(true);
    // Waits for the error as well as the end of the send, because the card is not submitting
    // before the send begins either.
    ASSERT_TRUE(spinUntil([&] { return !view.submitting() && view.submissionError(); }))
        << "the refused answer never ended in an error";
    EXPECT_EQ(*view.submissionError(), "The question was already answered.");
    EXPECT_EQ(view.answer("q1"), "Go");
    // The button opens again and the answer is still there, so the owner can retry without typing
    // it anew.
    EXPECT_TRUE(view.sendButton()->isEnabled());
}

TEST_F(TeamApprovalViewTest, ApprovalCardsAndWithdrawal) {
    // A card of the kind "command" asks for a yes or no: it offers allow and decline and has no
    // button for sending answers.
    TeamApprovalView approval(team, card("command", {}), key);
    ASSERT_TRUE(approval.allowButton());
    EXPECT_FALSE(approval.sendButton());
    approval.declineButton()->click();
    ASSERT_TRUE(spinUntil([&] { return core->count("team.respond") == 1 && !approval.submitting(); }))
        << "the decline was never sent, or its send never ended";
    // The default passed here is true, so a request that left "approve" out would fail this check
    // instead of passing as a decline.
    EXPECT_EQ(core->paramsOf("team.respond").first().value("approve").toBool(true), false);
    EXPECT_EQ(core->paramsOf("team.respond").first().value("answers").toObject(), QJsonObject{});

    EXPECT_FALSE(TeamApprovalView(team, card("question", {question("q1")}), key).withdrawButton());
    TeamApproval later = card("asyncQuestion", {question("q1")});
    EXPECT_FALSE(TeamApprovalView(team, later, key).withdrawButton()) << "no revision, no withdrawal";
    // Withdrawal sends the revision the owner saw. The kind "asyncQuestion" alone is not enough
    // for the button; with 7 set, the button appears and 7 goes out as the expected revision.
    later.revision = 7;
    TeamApprovalView async(team, later, key);
    ASSERT_TRUE(async.withdrawButton());
    async.withdrawButton()->click();
    ASSERT_TRUE(spinUntil([&] { return core->count("team.questions.withdraw") == 1 && !async.submitting(); }))
        << "the withdrawal was never sent, or its send never ended";
    // The card's id goes out as the question's id here, not as the approval's id as it does for an
    // answer.
    const QJsonObject expected{{"memberId", "m1"},
                               {"conversationId", "c1"},
                               {"questionId", "a1"},
                               {"expectedRevision", 7},
                               {"reason", "Owner marked this question as no longer needed."}};
    EXPECT_EQ(core->paramsOf("team.questions.withdraw").first(), expected);
}

} // namespace
} // namespace kelm
