// The model's side of dictation: starting, routing a finished or failed transcript, and the poll that feeds
// the recorder the core's record; over a scripted core and a recorder the test drives.
#include "fake_core_fixture.h"
#include "quiet_core.h"
#include "team_json.h"
#include "test_support.h"

#include "team/model/team_model.h"

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

// A recorder whose recording the test drives: begin goes straight to listening, finish yields what the
// test set.
class ScriptedDictation : public TeamDictation {
public:
    using TeamDictation::TeamDictation;

    // A begin during a running recording returns before touching anything, so begun and the target
    // stay as they were. The resolver is ignored, so the recording keeps the target it was given
    // at the start.
    void begin(TeamDictationHost *host, const TeamConversationTarget &target, QWindow *window,
               TargetResolver resolve) override {
        Q_UNUSED(window);
        Q_UNUSED(resolve);
        if (phase() != Phase::Idle)
            return;
        setHost(host);
        setError(std::nullopt);
        setTarget(target);
        // Counting comes before naming: the first accepted recording is "rec-1", the next "rec-2".
        // The scripted core states carry "rec-1", so they match the first recording and no later
        // one.
        ++begun;
        setRecording(QStringLiteral("rec-%1").arg(begun), true);
        setPhase(Phase::Listening);
    }
    // The recorder is idle and has no recording by the time the model sees the result. The result
    // is whatever the test stored last, or nothing if it stored none, so it has to be set before
    // finishDictation.
    QCoro::Task<std::optional<TeamDictationResult>> finish() override {
        setPhase(Phase::Idle);
        setRecording(std::nullopt, false);
        co_return result;
    }
    // States are collected and not acted on, so a poll leaves the phase at Listening and the test
    // decides when the recording ends.
    void update(const std::optional<TeamDictationState> &state) override { updates.append(state); }
    // The message is noted first and then passed to the real fail, so a test can count failures
    // and still see where the base class sends the text and the message.
    void fail(const QString &message, const std::optional<QString> &fallback) override {
        failures.append(message);
        TeamDictation::fail(message, fallback);
    }
    void hear(const QString &text) { setTranscript(text); }
    void startPhase(Phase phase) { setPhase(phase); }

    int begun = 0;
    std::optional<TeamDictationResult> result;
    QList<std::optional<TeamDictationState>> updates;
    QStringList failures;
};

class TeamDictationTest : public ::testing::Test {
public:
    // All three targets name the same conversation. What sets them apart is the optional part:
    // answer carries a question, note carries a note, and composer has neither, so its text
    // belongs in the message draft.
    void SetUp() override {
        composer.key = key;
        answer.key = key;
        answer.question = TeamQuestionDraftKey{key, "a1", "q1"};
        note.key = key;
        note.note = TeamNoteTarget{"e1", "p1", "c1", "Call", "", 3};
        core->reply("team.send", FakeReply::ok("{}"));
    }

    std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>();
    // Core and recorder stand before team because members are built in declaration order and the
    // model's constructor takes both.
    ScriptedDictation *recorder = new ScriptedDictation(core);
    TeamModel team{core, recorder};
    const TeamConversationKey key{"m1", "c1"};
    TeamConversationTarget composer, answer, note;
};

TEST_F(TeamDictationTest, FinishedTranscriptsGoWhereTheTargetSays) {
    // The target is a pointer to member, so a static-looking row can name a fixture field that is
    // looked up through this when the case runs. The sends column is the number of requests that
    // one case adds.
    struct Case {
        const char *name;
        TeamConversationTarget TeamDictationTest::*target;
        TeamDictationResult result;
        bool send;
        QString draft;  // composer draft afterwards
        QString answer; // answer draft afterwards
        std::optional<QString> notice;
        bool isError;
        int sends;
    } cases[] = {
        {"into a draft with text",
         &TeamDictationTest::composer,
         {"spoken", true},
         false,
         "typed\nspoken",
         "first",
         "Transcript added to draft.",
         false,
         0},
        {"sent at once",
         &TeamDictationTest::composer,
         {"spoken", true},
         true,
         "",
         "first",
         std::nullopt,
         false,
         1},
        {"incomplete with sending asked",
         &TeamDictationTest::composer,
         {"spoken", false},
         true,
         "typed\nspoken",
         "first",
         "Check the transcript before sending.",
         true,
         0},
        {"an answer, even when sending was asked",
         &TeamDictationTest::answer,
         {"spoken", true},
         true,
         "typed",
         "first\nspoken",
         "Transcript added to the answer draft. Review and send your answer.",
         false,
         0},
        {"an incomplete answer",
         &TeamDictationTest::answer,
         {"spoken", false},
         false,
         "typed",
         "first\nspoken",
         "Check the recovered answer draft before sending.",
         true,
         0},
    };
    // One model serves all rows, so both drafts are put back first. Without that, the
    // "typed\nspoken" left by the first row would be the starting text of the second.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        team.editDraft(key, "typed");
        team.editQuestionDraft(*answer.question, "first");
        // The fake core counts requests over its whole life, so each row compares the difference
        // from here.
        const int sends = core->count("team.send");
        team.beginDictation(this->*c.target);
        recorder->result = c.result;
        await(team.finishDictation(c.send));
        EXPECT_EQ(team.draft(key).text, c.draft);
        EXPECT_EQ(team.questionDrafts().value(*answer.question), c.answer);
        EXPECT_EQ(core->count("team.send") - sends, c.sends);
        if (c.notice) {
            ASSERT_TRUE(team.composerNotice());
            EXPECT_EQ(team.composerNotice()->message, *c.notice);
            EXPECT_EQ(team.composerNotice()->isError, c.isError);
        } else {
            // The row before this case left "Transcript added to draft." behind, so an absent
            // notice also shows that the old one was cleared.
            EXPECT_FALSE(team.composerNotice());
        }
    }
    // The sends column adds up to one, so the first request is the one from "sent at once". Its
    // text shows that the transcript joins the typed draft on a new line before the message goes
    // out.
    EXPECT_EQ(core->paramsOf("team.send").first().value("text").toString(), "typed\nspoken");

    // With nothing typed there must be no leading line break, which joining blindly with "\n"
    // would give.
    team.editDraft(key, "");
    team.beginDictation(composer);
    recorder->result = TeamDictationResult{"alone", true};
    await(team.finishDictation(false));
    EXPECT_EQ(team.draft(key).text, "alone") << "an empty draft gets just the transcript";
}

TEST_F(TeamDictationTest, AnIncompleteTranscriptTakesTheRecordersMessage) {
    team.beginDictation(composer);
    // The error is set after beginDictation because begin clears it. Set earlier, it would be gone
    // and the notice would fall back to the general sentence about checking the transcript.
    recorder->setError("The microphone stopped.");
    recorder->result = TeamDictationResult{"half", false};
    await(team.finishDictation(false));
    ASSERT_TRUE(team.composerNotice());
    EXPECT_EQ(team.composerNotice()->message, "The microphone stopped.");
    EXPECT_FALSE(recorder->error()) << "the message is consumed";
}

TEST_F(TeamDictationTest, NotesAreReviewedOrSavedAtOnce) {
    // Each receiveNote is kept as its text and review flag, in order, so a row can tell one
    // hand-over from two.
    QList<std::tuple<QString, bool>> received;
    QObject::connect(&team, &TeamModel::receiveNote, &team,
                     [&](const QString &text, const TeamNoteTarget &, bool review) {
                         received.append({text, review});
                     });
    // Three outcomes of a save: true means saved, false means saved while newer edits remain in
    // the draft, and an empty value makes the reply throw.
    std::optional<bool> saveAnswer = true;
    int saves = 0;
    QObject::connect(&team, &TeamModel::saveNote, &team,
                     [&](const TeamNoteTarget &, const std::shared_ptr<TeamNoteSave> &reply) {
                         ++saves;
                         // The answer is passed as a parameter and not captured. A coroutine
                         // copies its parameters into its frame, while captures live in the lambda
                         // object, which is a temporary here and gone once this statement ends.
                         reply->answer([](std::optional<bool> answer) -> QCoro::Task<bool> {
                             if (!answer)
                                 throw CoreError("The note changed elsewhere.");
                             co_return *answer;
                         }(saveAnswer));
                     });

    // Review and save depend on more than the setting. A blank transcript is handed over without
    // review yet saves nothing, an incomplete one is reviewed although the setting says no, and a
    // failed save adds a second hand-over with empty text and review on, which opens the note
    // without repeating the words.
    struct Case {
        const char *name;
        bool review;
        TeamDictationResult result;
        std::optional<bool> save; // absent: the save throws
        QString notice;
        bool isError;
        int saves;
        QList<std::tuple<QString, bool>> received;
    } cases[] = {
        {"reviewed",
         true,
         {"note", true},
         true,
         "Transcript added to note draft. Review and save the note.",
         false,
         0,
         {{"note", true}}},
        {"saved", false, {"note", true}, true, "Voice note saved.", false, 1, {{"note", false}}},
        {"saved with newer edits",
         false,
         {"note", true},
         false,
         "Voice note saved. Newer edits remain in the note draft.",
         false,
         1,
         {{"note", false}}},
        {"a blank transcript is not saved",
         false,
         {"  ", true},
         true,
         "Transcript added to note draft. Review and save the note.",
         false,
         0,
         {{"  ", false}}},
        {"a failed save opens the note",
         false,
         {"note", true},
         std::nullopt,
         "The note changed elsewhere. Review the note draft before saving.",
         true,
         1,
         {{"note", false}, {"", true}}},
        {"incomplete is always reviewed",
         false,
         {"note", false},
         true,
         "Check the recovered note draft before saving.",
         true,
         0,
         {{"note", true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The handlers above write to these variables by reference and stay connected for all
        // rows, so leftovers of one row would be counted in the next.
        received.clear();
        saves = 0;
        saveAnswer = c.save;
        team.reviewNotesAfterRecording = [&] { return c.review; };
        // The result goes straight to acceptDictation with no recording begun, so this covers the
        // routing of notes apart from the recorder's phases.
        await(team.acceptDictation(c.result, note, false));
        EXPECT_EQ(received, c.received);
        EXPECT_EQ(saves, c.saves);
        ASSERT_TRUE(team.composerNotice());
        EXPECT_EQ(team.composerNotice()->message, c.notice);
        EXPECT_EQ(team.composerNotice()->isError, c.isError);
    }
}

TEST_F(TeamDictationTest, AFailedRecordingKeepsItsTextWithAMessage) {
    QList<std::tuple<QString, bool>> received;
    QObject::connect(&team, &TeamModel::receiveNote, &team,
                     [&](const QString &text, const TeamNoteTarget &, bool review) {
                         received.append({text, review});
                     });
    team.editDraft(key, "typed");
    team.beginDictation(composer);
    // The surrounding spaces and the line break are there to be trimmed: the draft ends up as
    // "typed\nheard so far".
    recorder->hear("  heard so far \n");
    recorder->fail("The connection dropped.", std::nullopt);
    EXPECT_EQ(team.draft(key).text, "typed\nheard so far");
    ASSERT_TRUE(team.composerNotice());
    EXPECT_EQ(
        team.composerNotice()->message,
        "The connection dropped. Text received so far was added to your draft. Review it before sending.");
    EXPECT_TRUE(team.composerNotice()->isError);

    // Recovery takes its target as an argument, so no recording is needed here. The answer draft
    // is still empty, which is why it becomes "words" without a line break.
    team.recoverDictation("words", answer, "Stopped.");
    EXPECT_EQ(team.questionDrafts().value(*answer.question), "words");
    EXPECT_EQ(team.composerNotice()->message,
              "Stopped. Text was added to the original answer draft. Review it before sending.");
    // Recovered text arrives with review on, so a note cut short is shown to the owner and not
    // saved unseen.
    team.recoverDictation("words", note, "Stopped.");
    EXPECT_EQ(received, (QList<std::tuple<QString, bool>>{{"words", true}}));
    EXPECT_EQ(team.composerNotice()->message,
              "Stopped. Received text was added to the note draft. Review it before saving.");

    // Without text the recorder keeps the message itself.
    team.beginDictation(composer);
    recorder->fail("Nothing was heard.", std::nullopt);
    EXPECT_EQ(recorder->error(), "Nothing was heard.");
}

TEST_F(TeamDictationTest, BeginningIsRefusedWhileRecordingOrSendingAndClearsAnyNotice) {
    TeamConversationTarget other;
    other.key = {"m2", "c2"};
    // The notice belongs to another conversation on purpose: beginning a recording clears it all
    // the same.
    team.setComposerNotice(TeamComposerNotice{QUuid::createUuid(), other, "Elsewhere", true});
    team.beginDictation(composer);
    EXPECT_EQ(recorder->begun, 1);
    EXPECT_FALSE(team.composerNotice());
    team.beginDictation(other);
    EXPECT_EQ(recorder->begun, 1) << "one recording at a time";
    // The recorder must be idle again before the next part, or the refusal there could come from
    // the running recording and would prove nothing about sending.
    recorder->cancel();

    core->hold("team.send");
    QCoro::Task<bool> sending = team.sendMessage(TeamDraft{"Hi", {}, {}, {}}, composer, false);
    // Beginning has to be tried while the message is under way, so the test waits until the core
    // holds the request.
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; }));
    team.beginDictation(composer);
    EXPECT_EQ(recorder->begun, 1);
    // Holding is switched off before the release, so the waiting request is answered and any later
    // one is not held again.
    core->hold("team.send", false);
    core->releaseNext();
    EXPECT_TRUE(await(std::move(sending)));
}

TEST_F(TeamDictationTest, ThePollFeedsOnlyTheRecordingThatAskedAndUsesTheFirstPage) {
    QJsonObject state = teamStateJson("m1", "c1");
    state.insert("dictation",
                 QJsonObject{{"id", "rec-1"}, {"conversationId", "c1"}, {"status", "ready"}, {"sdp", "v=0"}});
    core->reply("team.state", FakeReply::ok(compact(state)));
    team.beginDictation(composer);
    await(team.refresh());
    // The state reaches the recorder by way of queued work that may run after refresh has
    // finished, so the test spins until it arrives.
    ASSERT_TRUE(spinUntil([&] { return recorder->updates.size() == 1; }));
    ASSERT_TRUE(recorder->updates.first());
    EXPECT_EQ(recorder->updates.first()->sdp, "v=0");
    // The whole parameter object is compared, so an extra or missing key fails too, not just a
    // wrong value.
    const QJsonObject poll = core->paramsOf("team.state").first();
    EXPECT_EQ(poll, (QJsonObject{{"memberId", "m1"}, {"conversationId", "c1"}, {"before", 1}}));

    // A reply that arrives after the recording was cancelled and a new one started changes nothing.
    core->hold("team.state");
    QCoro::Task<void> refreshing = team.refresh();
    // The request leaves while "rec-1" is listening. By the time its reply is released the
    // recorder is on "rec-2", and the reply still carries the old id.
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; }));
    recorder->cancel();
    team.beginDictation(composer);
    core->hold("team.state", false);
    core->releaseNext();
    await(std::move(refreshing));
    // Proving that nothing happened needs the queued work to have run; otherwise the unchanged
    // count could just mean the update was still waiting.
    ASSERT_TRUE(spinPastPosted()) << "what the late reply handed on never ran";
    EXPECT_EQ(recorder->updates.size(), 1);

    // A failed poll fails the same recording.
    core->reply("team.state", FakeReply::failure("The core lost the session."));
    // The recording begun above is still listening, so this poll does go out and its failure
    // belongs to that recording.
    await(team.refresh());
    ASSERT_TRUE(spinUntil([&] { return recorder->failures.size() == 1; }));
    EXPECT_EQ(recorder->failures.first(), "The core lost the session.");

    // An idle recorder is never polled.
    const int polls = core->count("team.state");
    await(team.refresh());
    ASSERT_TRUE(spinPastPosted()) << "what the refresh handed on never ran";
    EXPECT_EQ(core->count("team.state"), polls);
}

// The poll goes out beside the member list, and the overview is read only once it has answered, so the
// recorder's state and the Team's never race.
TEST_F(TeamDictationTest, ARefreshWaitsForThePollBeforeTheOverview) {
    QJsonObject state = teamStateJson("m1", "c1");
    state.insert("dictation", QJsonObject{{"id", "rec-1"}, {"conversationId", "c1"}, {"status", "ready"}});
    core->reply("team.state", FakeReply::ok(compact(state)));
    // An empty member list lets the refresh get as far as it can without the poll, which is then
    // the one thing left to wait for.
    core->reply("team.list", FakeReply::ok(R"({"members":[]})"));
    core->reply("team.overview", FakeReply::ok(R"({"members":[]})"));
    team.beginDictation(composer);
    core->hold("team.state");
    QCoro::Task<void> refreshing = team.refresh();
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1 && core->count("team.list") == 1; }))
        << "the poll runs beside the member list";
    // The count above shows the list was asked for, not answered. Only after its reply and the
    // work it queued are done does a count of zero overviews mean that the refresh is waiting.
    ASSERT_TRUE(spinUntil([&] { return onlyHeldWaiting(*core); })) << "the member list never answered";
    ASSERT_TRUE(spinPastPosted()) << "what the member list handed on never ran";
    EXPECT_EQ(core->count("team.overview"), 0) << "the overview waits for the poll";
    core->hold("team.state", false);
    ASSERT_TRUE(core->releaseNext());
    await(std::move(refreshing));
    EXPECT_EQ(recorder->updates.size(), 1);
    EXPECT_EQ(core->count("team.overview"), 1);
}

} // namespace
