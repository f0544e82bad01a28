// The strip at the window's foot: a recording first, then a recorder failure with a target, then the
// composer notice; informational notices leave by themselves, errors stay; the recipient opens its
// conversation or its note; the recorder's page is hosted without being hidden.
#include "detached_waits.h"
#include "main_window_fixture.h"

#include "dictation/team_dictation.h"
#include "team/composer/team_dictation_dock.h"
#include "team/model/team_model.h"
#include "ui/text/ui_style.h"
#include "ui/widgets/dictation_controls.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

// Lets a test move the recorder through its phases by hand, with no audio involved. The dock and
// the Team model see an ordinary TeamDictation and react to its changes as usual.
class DockRecorder : public TeamDictation {
public:
    using TeamDictation::TeamDictation;
    // The target goes in before the phase, so whatever reacts to the phase change already finds
    // the recipient it belongs to.
    void record(const TeamConversationTarget &target, Phase phase) {
        setTarget(target);
        setPhase(phase);
    }
    // Target and error are left as they were. The recorder error case needs that: the dock still
    // names "Ada" after the recording has ended.
    void stop() { setPhase(Phase::Idle); }
};

// The names are fixed so that the expected texts can be spelled out; the ids alone vary. With
// neither question nor note set, the target means the conversation itself.
TeamConversationTarget dockTarget(const QString &memberID, const QString &conversationID) {
    TeamConversationTarget target;
    target.key = TeamConversationKey{memberID, conversationID};
    target.memberName = "Ada";
    target.projectName = "Alpha";
    target.conversationTitle = "Release plan";
    return target;
}

class TeamDictationDockTest : public ::testing::Test {
protected:
    // The replies are scripted before the harness starts. They belong to the window's core, not to
    // the separate one the Team model uses, so the tests count requests on harness.core. The
    // failing link lookup is what leads the note case to its recovery message.
    void SetUp() override {
        harness.core->reply("team.locate", FakeReply::ok(R"({"projectId":"P1"})"));
        harness.core->reply("system.resolveLink", FakeReply::failure("This entry no longer exists."));
        harness.start();
        // The notice's wait ends when the test says so, standing for the 15 seconds.
        team.waitForNoticeDismissal = [this]() -> QCoro::Task<void> {
            // The timer lives in the coroutine's frame and is also the connection's context, so
            // the connection goes when the wait ends. Destroying elapse restarts the timer at 0
            // ms, which resumes the co_await from the event loop; the one-hour start merely keeps
            // it running until then.
            QTimer wait;
            wait.setSingleShot(true);
            QObject::connect(this->elapse.get(), &QObject::destroyed, &wait, [&wait] { wait.start(0); });
            wait.start(3600 * 1000);
            co_await wait;
        };
    }

    // No wait is left behind to outlive the test.
    void TearDown() override {
        // The waits have to be released before spinning, or the spin would meet timers with an
        // hour left to run.
        letNoticeTimeElapse();
        EXPECT_TRUE(spinPastDetached("dismissing the composer notice")) << "a notice's wait never ended";
    }

    // reset() destroys the old object, whose destroyed signal ends the waits tied to it. The new
    // object serves later notices, so a wait begun after this call needs a call of its own.
    void letNoticeTimeElapse() { elapse.reset(new QObject); }

    WindowHarness harness;
    std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>();
    DockRecorder *recorder = new DockRecorder(core); // the Team model takes it
    // Members are initialised in the order they are declared, so the core and the recorder must
    // stay above the model built from them.
    TeamModel team{core, recorder};
    std::unique_ptr<QObject> elapse = std::make_unique<QObject>();
};

TEST_F(TeamDictationDockTest, RecordingThenTheRecorderErrorThenTheNotice) {
    TeamDictationDock dock(*harness.model, team, *recorder);
    dock.resize(900, 80);
    EXPECT_EQ(dock.content(), TeamDictationDock::Content::None);

    const TeamConversationTarget conversation = dockTarget("m1", "c1");
    // Set before any recording, this notice stays pending underneath and has to come back once the
    // recording and the error are out of the way.
    team.setComposerNotice(TeamComposerNotice{QUuid::createUuid(), dockTarget("m2", "c2"), "Sent.", false});
    struct Recording {
        const char *name;
        TeamConversationTarget target;
        QString title, detail;
    };
    // Both variants are the conversation's target plus one field. That field alone changes the
    // title, and for a note it also puts the entry's title where the conversation's stood in the
    // detail.
    TeamConversationTarget answer = conversation;
    answer.question = TeamQuestionDraftKey{conversation.key, "a1", "q1"};
    TeamConversationTarget note = conversation;
    note.note = TeamNoteTarget{"E1", "P1", "C1", "Checkout page", "", 1};
    for (const Recording &r :
         {Recording{"conversation", conversation, "Dictating to Ada", "Alpha · Release plan"},
          Recording{"answer", answer, "Recording answer", "Alpha · Release plan"},
          Recording{"note", note, "Recording note", "Alpha · Checkout page"}}) {
        SCOPED_TRACE(r.name);
        recorder->record(r.target, TeamDictation::Phase::Listening);
        EXPECT_EQ(dock.content(), TeamDictationDock::Content::Recording)
            << "a recording comes before the notice";
        EXPECT_EQ(dock.recipientTitle(), r.title);
        EXPECT_EQ(dock.recipientDetail(), r.detail);
        EXPECT_TRUE(dock.controls()->isVisibleTo(&dock));
        EXPECT_FALSE(dock.dismissButton()->isVisibleTo(&dock));
    }
    // The loop's last target was the note, so the finish button is being read in its note form
    // here.
    EXPECT_EQ(dock.controls()->finishButton()->accessibleName(), "Finish note and review")
        << "a note is never sent";

    // The error is set while the recording still runs and shows once the phase is idle. The plain
    // conversation target replaces the note's, so the title is the member's name again.
    recorder->record(conversation, TeamDictation::Phase::Listening);
    recorder->setError(QStringLiteral("The microphone is not available."));
    recorder->stop();
    EXPECT_EQ(dock.content(), TeamDictationDock::Content::RecorderError);
    EXPECT_EQ(dock.messageLabel()->text(), "The microphone is not available.");
    EXPECT_EQ(dock.recipientTitle(), "Ada");

    // Dismissing has to clear the error on the recorder itself; clearing it in the dock alone
    // would leave it to hide the notice again.
    dock.dismissButton()->click();
    EXPECT_FALSE(recorder->error());
    EXPECT_EQ(dock.content(), TeamDictationDock::Content::Notice);
    EXPECT_EQ(dock.messageLabel()->text(), "Sent.");

    // A recorder error without a target is not shown.
    recorder->setTarget(std::nullopt);
    // Without a target there is no recipient to name, so the waiting notice keeps its place
    // although an error is set.
    recorder->setError(QStringLiteral("Lost."));
    EXPECT_EQ(dock.content(), TeamDictationDock::Content::Notice);
}

TEST_F(TeamDictationDockTest, InformationLeavesAfterItsWaitAndErrorsStay) {
    TeamDictationDock dock(*harness.model, team, *recorder);
    team.setComposerNotice(TeamComposerNotice{QUuid::createUuid(), dockTarget("m1", "c1"), "Sent.", false});
    EXPECT_EQ(dock.content(), TeamDictationDock::Content::Notice);
    // Running the posted work first gives a premature dismissal the chance to happen, so the next
    // check means something.
    ASSERT_TRUE(spinPastPosted()) << "what the notice handed on never ran";
    EXPECT_EQ(dock.content(), TeamDictationDock::Content::Notice) << "not before its time";
    letNoticeTimeElapse();
    // Releasing the wait just restarts a timer, so the notice leaves on a later turn of the event
    // loop and has to be polled for.
    ASSERT_TRUE(spinUntil([&] { return dock.content() == TeamDictationDock::Content::None; }));

    team.setComposerNotice(
        TeamComposerNotice{QUuid::createUuid(), dockTarget("m1", "c1"), "Too large.", true});
    // The same release as before, now with the error flag set. Both spins run anything that could
    // still dismiss the notice; without them the check below would pass simply by coming too
    // early.
    letNoticeTimeElapse();
    ASSERT_TRUE(spinPastDetached("dismissing the composer notice")) << "a notice's wait never ended";
    ASSERT_TRUE(spinPastPosted()) << "what the ended wait handed on never ran";
    EXPECT_EQ(dock.content(), TeamDictationDock::Content::Notice) << "an error stays";
    EXPECT_EQ(dock.messageLabel()->palette().color(QPalette::WindowText), ui::attentionColor());
    // An error leaves by the user's hand, and it must be gone from the model as well as from the
    // dock.
    dock.dismissButton()->click();
    EXPECT_EQ(dock.content(), TeamDictationDock::Content::None);
    EXPECT_FALSE(team.composerNotice());
}

TEST_F(TeamDictationDockTest, TheRecipientOpensItsConversationOrItsNote) {
    TeamDictationDock dock(*harness.model, team, *recorder);
    const QString member = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString conversation = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The error flag keeps this notice up, so no ended wait can take the button away before it is
    // clicked.
    team.setComposerNotice(
        TeamComposerNotice{QUuid::createUuid(), dockTarget(member, conversation), "Sent.", true});
    EXPECT_EQ(dock.recipientButton()->accessibleName(), "Open conversation with Ada");
    dock.recipientButton()->click();
    // The click starts a request that goes out later, hence the poll. The member id in its
    // parameters shows that the recipient was passed on, not just that some request was made.
    ASSERT_TRUE(spinUntil([&] { return harness.core->count("team.locate") == 1; }));
    EXPECT_EQ(harness.core->paramsOf("team.locate").last().value("memberId"), member);
    EXPECT_EQ(harness.core->count("system.resolveLink"), 0);

    TeamConversationTarget note = dockTarget(member, conversation);
    const QString entry = QUuid::createUuid().toString(QUuid::WithoutBraces);
    note.note = TeamNoteTarget{entry, "P1", "C1", "Checkout page", "", 1};
    // The notice is still set, but a recording outranks it, so the same button now leads to the
    // note.
    recorder->record(note, TeamDictation::Phase::Connecting);
    EXPECT_EQ(dock.recipientButton()->accessibleName(), "Open note draft");
    dock.recipientButton()->click();
    // The entry is not in the project's snapshot: its note is shown rather than lost.
    EXPECT_TRUE(spinUntil([&] {
        return harness.model->errorMessage() ==
               QStringLiteral("This item is no longer available. Recovered note:\n");
    }));
    // The count is still the one from the first click: opening a note does not go through the
    // conversation lookup.
    EXPECT_EQ(harness.core->count("team.locate"), 1);
}

TEST_F(TeamDictationDockTest, TheRecordersPageIsHostedTinyFaintAndShown) {
    TeamDictationDock dock(*harness.model, team, *recorder);
    // isVisible() is true just when every ancestor is shown too, so the dock has to be shown
    // before the page's own state can be judged.
    dock.show();
    auto *page = new QWidget;
    dock.hostMediaPage(page);
    EXPECT_EQ(page->parentWidget(), dock.mediaHost());
    EXPECT_EQ(dock.mediaHost()->size(), QSize(1, 1));
    EXPECT_TRUE(page->isVisible()) << "never hidden, even with nothing to show";
    // The cast gives null when there is no effect or one of another kind, so it is asserted before
    // use.
    auto *opacity = qobject_cast<QGraphicsOpacityEffect *>(dock.mediaHost()->graphicsEffect());
    ASSERT_TRUE(opacity);
    EXPECT_DOUBLE_EQ(opacity->opacity(), 0.01);
}

} // namespace
