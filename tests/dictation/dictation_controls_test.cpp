// The recording strip's controls: what the buttons say for each kind of target and preference, when they
// can be used, what the centre shows in each phase, and the sizes of the meter's bars.
#include "dictation_fakes_fixture.h"
#include "fake_core_fixture.h"
#include "test_support.h"

#include "dictation/team_dictation.h"
#include "model/note_review_preference.h"
#include "platform/defaults.h"
#include "ui/widgets/dictation_controls.h"
#include "ui/widgets/dictation_level_meter.h"

#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;

namespace {

// Puts the recorder into a chosen state through the base class's setters, with no recording run.
// The target is set before the phase, so whatever reacts to the phase change already sees the new
// target.
class StripRecorder : public TeamDictation {
public:
    using TeamDictation::TeamDictation;
    void show(const std::optional<TeamConversationTarget> &target, Phase phase) {
        setTarget(target);
        setPhase(phase);
    }
};

class DictationControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The conversation must be filled in first, because the answer and the note start as
        // copies of it and differ only in their question or note.
        conversation.key = {"m1", "c1"};
        conversation.memberName = "Planner";
        answer = conversation;
        answer.question = TeamQuestionDraftKey{conversation.key, "a1", "q1"};
        note = conversation;
        note.note = TeamNoteTarget{"e1", "p1", "c1", "Call", "", 1};
    }

    QTemporaryDir folder;
    Defaults defaults{folder.filePath("defaults.json")};
    std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>();
    StripRecorder recorder{core};
    // Collects the flag from each finish callback, in click order: false to stop and edit, true to
    // finish.
    QList<bool> finishes;
    // Members are built in the order they are declared, so the recorder, the list and the defaults
    // exist before the controls that refer to them.
    DictationControls controls{recorder, [this](bool send) { finishes.append(send); }, defaults};
    TeamConversationTarget conversation, answer, note;
};

// Each row sets the preference, shows its target while listening, and compares the wording and the
// symbol. The preference matters only to the two note rows, which expect different texts for the
// same target.
TEST_F(DictationControlsTest, TextsFollowTheTargetAndThePreference) {
    const struct {
        const char *name;
        int which; // 0 none, 1 conversation, 2 answer, 3 note
        bool review;
        QString stop, finishHelp, finishName, symbol;
    } cases[] = {
        {"no target", 0, true, "Stop and edit transcript", "Finish dictation and send to teammate",
         "Finish dictation and send", "arrow.up"},
        {"a conversation", 1, true, "Stop and edit transcript", "Finish dictation and send to Planner",
         "Finish dictation and send", "arrow.up"},
        {"an answer", 2, false, "Stop and edit transcript", "Finish and review answer",
         "Finish and review answer", "checkmark"},
        {"a note, reviewed", 3, true, "Finish note and review", "Finish note and review",
         "Finish note and review", "checkmark"},
        {"a note, saved at once", 3, false, "Finish and save note", "Finish and save note",
         "Finish and save note", "checkmark"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        NoteReviewPreference::setEnabled(defaults, c.review);
        // Indexed by the row's "which": 0 gives no target and 3 gives the note.
        const std::optional<TeamConversationTarget> targets[] = {std::nullopt, conversation, answer, note};
        // The last two rows show the same note in the same phase, so going back to Idle first
        // makes every row a real change of state instead of a repeat.
        recorder.show(std::nullopt, TeamDictation::Phase::Idle);
        recorder.show(targets[c.which], TeamDictation::Phase::Listening);
        EXPECT_EQ(controls.stopAndEditButton()->toolTip(), c.stop);
        EXPECT_EQ(controls.stopAndEditButton()->accessibleName(), c.stop);
        // The finish button's tooltip can name the teammate, as in "send to Planner", while its
        // accessible name leaves the name out.
        EXPECT_EQ(controls.finishButton()->toolTip(), c.finishHelp);
        EXPECT_EQ(controls.finishButton()->accessibleName(), c.finishName);
        EXPECT_EQ(controls.finishSymbol(), c.symbol);
    }
    EXPECT_EQ(controls.cancelButton()->toolTip(), "Cancel dictation and discard the transcript");
    EXPECT_EQ(controls.cancelButton()->accessibleName(), "Cancel dictation");

    // A name that looks like markup is shown as written.
    TeamConversationTarget marked = conversation;
    // Qt draws a tooltip that looks like HTML as rich text, so the name has to arrive escaped or
    // it would show as a bold "Bold".
    marked.memberName = "<b>Bold</b>";
    recorder.show(marked, TeamDictation::Phase::Listening);
    EXPECT_TRUE(controls.finishButton()->toolTip().contains("&lt;b&gt;Bold&lt;/b&gt;"));
}

// Keeps one target and changes only the phase. Only Listening enables the two finishing buttons
// and shows the meter; cancelling stays possible in all three phases.
TEST_F(DictationControlsTest, WhatCanBeUsedAndWhatTheCentreShowsInEachPhase) {
    const struct {
        TeamDictation::Phase phase;
        bool finishing, meter;
        QString progress;
        double opacity;
    } cases[] = {
        {TeamDictation::Phase::Connecting, false, false, QString::fromUtf8("Preparing microphone…"), 0.45},
        {TeamDictation::Phase::Listening, true, true, QString(), 1.0},
        {TeamDictation::Phase::Finishing, false, false, QString::fromUtf8("Finishing transcription…"), 0.45},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.phase));
        recorder.show(conversation, c.phase);
        EXPECT_EQ(controls.stopAndEditButton()->isEnabled(), c.finishing);
        EXPECT_EQ(controls.finishButton()->isEnabled(), c.finishing);
        EXPECT_TRUE(controls.cancelButton()->isEnabled());
        EXPECT_EQ(controls.showsMeter(), c.meter);
        EXPECT_DOUBLE_EQ(controls.finishOpacity(), c.opacity);
        // The Listening row has no progress text to compare, since the meter takes the centre
        // then.
        if (!c.meter) {
            EXPECT_EQ(controls.progressLabel()->text(), c.progress);
        }
    }

    // The loop ended in Finishing, where both buttons are disabled and click() would do nothing,
    // so return to Listening first.
    recorder.show(conversation, TeamDictation::Phase::Listening);
    controls.stopAndEditButton()->click();
    controls.finishButton()->click();
    EXPECT_EQ(finishes, (QList<bool>{false, true}));
    EXPECT_EQ(controls.meter()->levels(), QList<double>(40, 0.0)) << "quiet bars until levels arrive";
    // Seconds are padded to two digits and minutes are not: 2 gives "0:02", and 600 gives "10:00".
    EXPECT_EQ(DictationControls::elapsedText(2), "0:02");
    EXPECT_EQ(DictationControls::elapsedText(600), "10:00");
}

TEST(DictationLevelMeterTest, BarSizes) {
    EXPECT_DOUBLE_EQ(DictationLevelMeter::barHeight(0), 3);
    EXPECT_DOUBLE_EQ(DictationLevelMeter::barHeight(0.05), 3);
    EXPECT_DOUBLE_EQ(DictationLevelMeter::barHeight(0.5), 16);
    EXPECT_DOUBLE_EQ(DictationLevelMeter::barHeight(1), 32);
    EXPECT_DOUBLE_EQ(DictationLevelMeter::barWidth(517, 40), 10);
    EXPECT_DOUBLE_EQ(DictationLevelMeter::barWidth(150, 40), 2) << "a narrow strip still draws 2 px bars";
}

} // namespace
