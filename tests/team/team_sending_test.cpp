// Drafts, answers, the composer notice and sending, over a scripted core.
#include "fake_core_fixture.h"
#include "platform/awaitable_event.h"
#include "team_json.h"
#include "test_support.h"

#include "team/model/team_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimer>

#include <qcoro/qcorotimer.h>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

// Runs a TeamModel against a scripted core and checks both the parameters it sends and what it
// keeps afterwards. Each test scripts a reply, calls the model and awaits the task, then reads
// back the drafts, the notice or the recorded request. The fixture's key and target name one
// conversation, c1 of member m1, which ties the drafts, sends and notices together. Where a test
// needs a moment in between, it holds the core's reply or replaces the model's wait, and must let
// go again before it awaits the result.
const TeamImageAttachment image1{"x1", "a.png", "image/png", "/a.png", 3, 1, 1};
const TeamImageAttachment image2{"x2", "b.png", "image/png", "/b.png", 3, 1, 1};

class TeamSendingTest : public ::testing::Test {
protected:
    // Runs after the model has been constructed, so these replies serve what the model asks for
    // later. A test that needs another outcome scripts the same method again, which takes the
    // place of the reply set here.
    void SetUp() override {
        core->reply("team.list", FakeReply::ok(compact(teamMembersJson({teamMemberJson("m1", "p1")}))));
        core->reply("team.overview", FakeReply::ok(R"({"members":[]})"));
        core->reply("team.send", FakeReply::ok("{}"));
        target.key = key;
    }

    // Must stay declared above the model: members are initialised in declaration order, and the
    // model is built from this pointer.
    std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>();
    TeamModel team{core};
    const TeamConversationKey key{"m1", "c1"};
    TeamConversationTarget target;
};

TEST_F(TeamSendingTest, SendsExactParameters) {
    struct Case {
        const char *name;
        TeamDraft draft;
        bool sent;
        QJsonObject params;
    } cases[] = {
        {"blank text and no images", {"   ", std::nullopt, std::nullopt, {}}, false, {}},
        {"blank text with an image",
         {"   ", std::nullopt, std::nullopt, {image1}},
         true,
         {{"memberId", "m1"},
          {"conversationId", "c1"},
          {"text", "   "},
          {"attachmentIds", QJsonArray{"x1"}}}},
        {"untrimmed text with an entry",
         {"\nFix it\n\n", QString("e1"), QString("Bug"), {}},
         true,
         {{"memberId", "m1"}, {"conversationId", "c1"}, {"text", "\nFix it\n\n"}, {"entryId", "e1"}}},
        {"two images in order",
         {"Look", std::nullopt, std::nullopt, {image2, image1}},
         true,
         {{"memberId", "m1"},
          {"conversationId", "c1"},
          {"text", "Look"},
          {"attachmentIds", QJsonArray{"x2", "x1"}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The core's count runs on across the rows, so each row checks the increase: none for the
        // refused draft, one for a sent one.
        const int before = core->count("team.send");
        EXPECT_EQ(await(team.sendMessage(c.draft, target, true)), c.sent);
        EXPECT_EQ(core->count("team.send"), before + (c.sent ? 1 : 0));
        if (c.sent) {
            EXPECT_EQ(core->paramsOf("team.send").last(), c.params);
        }
        // Holds for refused drafts as well as sent ones: no conversation may stay marked as
        // sending once the task has ended.
        EXPECT_TRUE(team.sending().isEmpty());
    }
    // Three of the four rows are sent, and the blank draft without images does not raise the
    // number.
    EXPECT_EQ(team.sentMessageGeneration().value(key), 3);
}

TEST_F(TeamSendingTest, ADraftEditedInFlightKeepsItsNewWordsAndFailureKeepsEverything) {
    team.editDraft(key, "First");
    // From here a send reaches the core and stays there unanswered, which gives the test time to
    // look at the model and edit the draft in mid-send.
    core->hold("team.send");
    QCoro::Task<bool> sending = team.sendMessage(team.draft(key), target, true);
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; }));
    EXPECT_TRUE(team.sending().contains(key));
    // This ends while the first reply is still held, so the refusal comes from the model's own
    // record of running sends and not from the core.
    EXPECT_FALSE(await(team.sendMessage(team.draft(key), target, true))) << "one send per conversation";
    // The running send carried "First". When it succeeds the draft no longer matches what was
    // sent, so it is kept; clearing it would lose the words typed meanwhile.
    team.editDraft(key, "First, and more");
    core->releaseNext();
    EXPECT_TRUE(await(std::move(sending)));
    EXPECT_EQ(team.draft(key).text, "First, and more");
    EXPECT_TRUE(team.drafts().contains(key));
    // Holding has to end before the next await, since nothing would release that send.
    core->hold("team.send", false);

    EXPECT_TRUE(await(team.sendMessage(team.draft(key), target, true)));
    EXPECT_FALSE(team.drafts().contains(key)) << "an unchanged draft is cleared";

    team.editDraft(key, "Keep me");
    // The failure's text becomes the notice word for word, and sendMessage reports it by returning
    // false, not by throwing.
    core->reply("team.send", FakeReply::failure("The member is working. Wait for the turn to finish."));
    EXPECT_FALSE(await(team.sendMessage(team.draft(key), target, true)));
    EXPECT_EQ(team.draft(key).text, "Keep me");
    ASSERT_TRUE(team.composerNotice());
    EXPECT_TRUE(team.composerNotice()->isError);
    EXPECT_EQ(team.composerNotice()->message, "The member is working. Wait for the turn to finish.");
    EXPECT_EQ(team.composerNotice()->target, target);

    core->reply("team.send", FakeReply::ok("not json"));
    EXPECT_FALSE(await(team.sendMessage(team.draft(key), target, true)))
        << "an unreadable reply is a failure";

    // An array is readable JSON and so counts as success, although a send has no use for its
    // content. The text sent here differs from the stored draft, and the notice left by the
    // failures above must go.
    core->reply("team.send", FakeReply::ok("[]"));
    EXPECT_TRUE(
        await(team.sendMessage(TeamDraft{"A saved prompt", std::nullopt, std::nullopt, {}}, target, false)));
    EXPECT_EQ(team.draft(key).text, "Keep me") << "a prompt leaves the composer draft alone";
    EXPECT_FALSE(team.composerNotice()) << "a success clears the notice";
}

// Follows one draft through edits that change something and edits that don't, counting draftEdited
// as it goes, then checks how dictated text is joined to an answer.
TEST_F(TeamSendingTest, DraftEditsReportOnlyRealWork) {
    QSignalSpy edited(&team, &TeamModel::draftEdited);
    EXPECT_EQ(team.draft(key), TeamDraft{});
    EXPECT_TRUE(team.drafts().isEmpty()) << "reading stores nothing";
    team.attachEntry(std::pair<QString, QString>{"e1", "Bug"}, key);
    EXPECT_EQ(edited.count(), 1);
    // The draft's text is already empty, so this changes nothing and the count stays at 1. The
    // draft must survive it, because it still carries the entry.
    team.editDraft(key, "");
    EXPECT_EQ(edited.count(), 1);
    EXPECT_EQ(team.draft(key).entryID, "e1") << "the empty text keeps the entry";
    // A single space differs from the empty text and is reported, even though sending would treat
    // it as blank.
    team.editDraft(key, " ");
    EXPECT_EQ(edited.count(), 2);
    // Detaching clears the entry and its title and leaves the text alone. The count stays at 2, so
    // taking an entry off is not reported as an edit, while attaching one above was.
    team.attachEntry(std::nullopt, key);
    EXPECT_EQ(edited.count(), 2);
    EXPECT_EQ(team.draft(key).text, " ");
    EXPECT_FALSE(team.draft(key).entryTitle);

    const TeamQuestionDraftKey answer{key, "a1", "q1"};
    // The first transcript is stored as it is, with no line break before it. An empty one adds
    // nothing, not even a break, so the third call gives "spoken" and "more" on two lines.
    team.appendQuestionTranscript("spoken", answer);
    EXPECT_EQ(team.questionDrafts().value(answer), "spoken");
    team.appendQuestionTranscript("", answer);
    team.appendQuestionTranscript("more", answer);
    EXPECT_EQ(team.questionDrafts().value(answer), "spoken\nmore");
}

// Stores six answers and reconciles them against a state, expecting that answers go when their
// card is no longer pending in that same conversation and that the others stay.
TEST_F(TeamSendingTest, AnswersFollowThePendingCards) {
    const TeamQuestionDraftKey card{key, "a1", "q1"};
    const TeamQuestionDraftKey goneCard{key, "a2", "q1"};
    // This key and the next name the card a2, which is not pending, but under another conversation
    // or member. Matching on the card's id alone would wrongly drop them.
    const TeamQuestionDraftKey elsewhere{{"m1", "c2"}, "a2", "q1"};
    const TeamQuestionDraftKey otherMember{{"m2", "c1"}, "a2", "q1"};
    // Work feedback has no approval id, so its key is made of the prefix with the request's id,
    // and the question's text stands in the place of the question id.
    const TeamQuestionDraftKey feedback{key, "work-feedback:r1", "Ship it?"};
    const TeamQuestionDraftKey changedFeedback{key, "work-feedback:r2", "Old question"};
    for (const TeamQuestionDraftKey &k : {card, goneCard, elsewhere, otherMember, feedback, changedFeedback})
        team.editQuestionDraft(k, "answer");

    TeamState state;
    state.conversationId = "c1";
    state.approvals = {TeamApproval{"a1", "question", "", "", {}, {}, {}, {}}};
    // Request r1 still asks "Ship it?" and keeps its answer. Request r2 now asks something else,
    // so the answer written to its old question must not be carried over.
    state.workFeedback = QList<WorkFeedbackRequest>{{"r1", "e", "p", "c", "t", "Ship it?", "feedback"},
                                                    {"r2", "e", "p", "c", "t", "New question", "feedback"}};
    // The state says c9 while the key says c1. Such a mismatch has to leave the answers untouched,
    // or a late state would wipe the drafts of another conversation.
    TeamState elsewhereState = state;
    elsewhereState.conversationId = "c9";
    team.reconcileQuestionDrafts(key, elsewhereState);
    EXPECT_EQ(team.questionDrafts().size(), 6) << "a record of another conversation keeps every answer";

    // With the matching state, two of the six go: the one for a2 in this conversation and the one
    // for the reworded feedback question.
    team.reconcileQuestionDrafts(key, state);
    EXPECT_EQ(QSet<TeamQuestionDraftKey>(team.questionDrafts().keyBegin(), team.questionDrafts().keyEnd()),
              (QSet<TeamQuestionDraftKey>{card, elsewhere, otherMember, feedback}));
}

TEST_F(TeamSendingTest, NoticesDismissThemselvesUnlessErrors) {
    // Each notice's wait ends when the test ends it.
    QList<std::shared_ptr<AwaitableEvent>> waits;
    // Replaces the model's timed wait with one event per notice, so no real time passes. The
    // coroutine holds its own shared pointer to the event, which therefore lives as long as the
    // wait does.
    team.waitForNoticeDismissal = [&waits]() -> QCoro::Task<void> {
        auto ends = std::make_shared<AwaitableEvent>();
        waits.append(ends);
        const bool ended = co_await ends->wait();
        Q_UNUSED(ended);
    };
    // Takes the position in the list, counted from zero in the order the waits began. Spinning
    // past the posted work lets the ended wait resume before the caller checks the notice.
    const auto endWait = [&](qsizetype index) {
        waits.at(index)->notify();
        EXPECT_TRUE(spinPastPosted()) << "the ended wait never resumed";
    };
    // Takes the total number of waits begun so far, not the number of new ones.
    const auto startsWait = [&](qsizetype count) {
        EXPECT_TRUE(spinUntil([&] { return waits.size() == count; })) << "the notice's wait never began";
    };

    team.setComposerNotice(TeamComposerNotice{QUuid::createUuid(), target, "Sent.", false});
    startsWait(1);
    endWait(0);
    EXPECT_FALSE(team.composerNotice());

    team.setComposerNotice(TeamComposerNotice{QUuid::createUuid(), target, "Sent.", false});
    startsWait(2);
    team.setComposerNotice(TeamComposerNotice{QUuid::createUuid(), target, "Sent again.", false});
    startsWait(3);
    // Position 1 belongs to the notice that was replaced. Its wait ending late must not dismiss
    // "Sent again.", whose own wait is at position 2.
    endWait(1);
    ASSERT_TRUE(team.composerNotice()) << "the second notice gets its own full wait";
    EXPECT_EQ(team.composerNotice()->message, "Sent again.");
    endWait(2);
    EXPECT_FALSE(team.composerNotice());

    team.setComposerNotice(TeamComposerNotice{QUuid::createUuid(), target, "Failed.", true});
    // Posted work has to run first; checked at once, the count would still be 3 even if a wait
    // were about to begin.
    ASSERT_TRUE(spinPastPosted()) << "what the error notice handed on never ran";
    EXPECT_EQ(waits.size(), 3) << "an error waits for nothing";
    EXPECT_TRUE(team.composerNotice()) << "an error stays";
    for (const auto &wait : waits)
        wait->notify();
    EXPECT_TRUE(spinPastPosted()) << "the ended waits never resumed";
    EXPECT_TRUE(team.composerNotice()) << "an error stays";
}

TEST_F(TeamSendingTest, SavingPromptsSendsTheRevisionOrOne) {
    core->reply("team.prompts.save", FakeReply::ok("{}"));
    TeamMember member;
    member.id = "m1";
    await(team.savePrompts({{"p1", "Summarise"}, {"p2", "Test it"}}, member));
    QJsonObject params = core->paramsOf("team.prompts.save").last();
    // The member was given no revision, so 1 is sent in its place; once it has one, as with 7
    // below, that number is sent.
    EXPECT_EQ(params.value("expectedRevision"), 1);
    EXPECT_EQ(params.value("prompts"), (QJsonArray{QJsonObject{{"id", "p1"}, {"text", "Summarise"}},
                                                   QJsonObject{{"id", "p2"}, {"text", "Test it"}}}));
    member.promptsRevision = 7;
    core->reply("team.prompts.save",
                FakeReply::failure("Someone else changed these prompts. Reload and try again."));
    // Unlike sendMessage, a refused save throws. The request was recorded all the same, so its
    // parameters can be checked afterwards.
    EXPECT_THROW(await(team.savePrompts({}, member)), CoreError);
    EXPECT_EQ(core->paramsOf("team.prompts.save").last().value("expectedRevision"), 7);
}

TEST_F(TeamSendingTest, RememberedPlacesAreForgottenOnSendAndAllAtOnceBeyondAHundred) {
    TeamScrollPositions &places = team.scrollPositions();
    places.save("c1", {"v1", 120, false});
    places.save("c2", {"v1", 40, false});
    // The target is c1, so the place saved for c1 is dropped while c2 keeps its own.
    ASSERT_TRUE(await(team.sendMessage(TeamDraft{"Hi", {}, {}, {}}, target, false)));
    EXPECT_FALSE(places.value("c1")) << "the transcript follows the sent message";
    EXPECT_EQ(places.value("c2"), (TeamScrollPositions::Position{"v1", 40, false}));

    // Together with c2, which is still remembered, these 99 make exactly 100, the largest number
    // kept.
    for (int i = 0; i < 99; ++i)
        places.save(QString("x%1").arg(i), {"v", double(i), true});
    ASSERT_EQ(places.values().size(), 100);
    places.save("x5", {"v2", 5, false});
    EXPECT_EQ(places.values().size(), 100) << "a known conversation is replaced in place";
    // The limit empties the whole store before adding the new place, so the size falls from 100 to
    // 1 and not to 100 with the oldest gone.
    places.save("new", {"v", 1, true});
    EXPECT_EQ(places.values().size(), 1) << "the 101st forgets every other place";
    EXPECT_TRUE(places.value("new"));
}

} // namespace
