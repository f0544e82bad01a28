// Voice notes from the application state: who a note goes to and when it is refused, the conversation
// the core names for it, and opening its entry again, which shows the note's text when the entry is gone.
#include "../team/team_json.h"
#include "app_model_fixture.h"
#include "dictation_fakes_fixture.h"

#include "collections/entry_detail_sheet.h"
#include "collections/entry_inspector.h"
#include "dictation/team_dictation.h"
#include "team/model/team_model.h"
#include "ui/widgets/dictation_controls.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;

namespace {

// The fake core's replies are raw bytes, so the objects built here are written out first.
QByteArray compactJson(const QJsonObject &object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A whole application model over a fake core: one project with one entry, two members and a
// conversation "c7" for notes. The recorder gets scripted pages, so no web engine runs, and the
// tests act through the model as the windows do.
class NoteDictationTest : public ::testing::Test {
protected:
    void SetUp() override {
        entryID = newID();
        SnapshotJson snapshot = project.snapshot();
        // The entry goes into this copy of the snapshot alone. A later project.snapshot() comes
        // without it, which is how a test makes the entry disappear.
        QJsonObject entry = entryJson(entryID, project.collections.first(), "Call the printer");
        entry.insert("notes", "Ask about paper");
        snapshot.entries.append(entry);
        // The replies are set before the model is made and started, since starting and refreshing
        // read them.
        fixture.serve(snapshot);
        members({teamMemberJson("m1", project.id, "Ada"), teamMemberJson("m2", project.id, "Grace")});
        fixture.core->reply("team.overview", FakeReply::ok(R"({"members":[]})"));
        fixture.core->reply("team.dictation.target", FakeReply::ok(R"({"conversationId":"c7"})"));
        AppModel &model = fixture.make();
        TeamDictation &recorder = model.team().dictation();
        // Preparation and the page factory are set before start(), so a page asked for from then
        // on is a scripted one.
        recorder.setMediaPreparation([]() -> QCoro::Task<QString> { co_return QStringLiteral("script"); },
                                     std::nullopt);
        recorder.setPageFactory([]() -> DictationPage * { return new ScriptedPage; });
        await(model.start());
        // The member list reaches the model through this refresh, so a test that changes the
        // members has to refresh again.
        await(model.team().refresh());
    }

    // Changes what the core will answer next, not what the model already holds.
    void members(const QList<QJsonObject> &list) {
        QJsonArray array;
        for (const QJsonObject &member : list)
            array.append(member);
        fixture.core->reply("team.list", FakeReply::ok(compactJson(teamMembersJson(array))));
    }

    AppModel &model() { return *fixture.model; }
    TeamDictation &recorder() { return model().team().dictation(); }
    // Looks the entry up by its id in the model's present snapshot and gives an empty entry once
    // it is gone.
    Entry entry() {
        for (const Entry &candidate : model().snapshot().entries)
            if (candidate.id == entryID)
                return candidate;
        return {};
    }

    AppModelFixture fixture;
    ProjectJson project{"Website"};
    QString entryID;
};

TEST_F(NoteDictationTest, ANoteGoesToTheFirstAvailableMemberThroughTheConversationTheCoreNames) {
    QJsonObject revoked = teamMemberJson("m1", project.id, "Ada");
    revoked.insert("revoked", true);
    members({revoked, teamMemberJson("m2", project.id, "Grace")});
    await(model().team().refresh());

    model().beginNoteDictation(entry());
    // The member and the titles are known as soon as the call returns. The conversation is not, as
    // the core still has to name it.
    ASSERT_TRUE(recorder().target());
    EXPECT_EQ(recorder().target()->key.memberID, "m2") << "the revoked member is passed over";
    EXPECT_EQ(recorder().target()->memberName, "Grace");
    EXPECT_EQ(recorder().target()->projectName, "Website");
    EXPECT_EQ(recorder().target()->conversationTitle, "Call the printer");
    // The second stage: the core's answer puts "c7" into the target that is already set.
    ASSERT_TRUE(spinUntil([&] { return recorder().target()->key.conversationID == "c7"; }));
    EXPECT_EQ(fixture.core->paramsOf("team.dictation.target").last(), (QJsonObject{{"memberId", "m2"}}));
    // The note carries the entry's title and text as they were when recording began, so it can
    // still show them if the entry is later removed.
    const TeamNoteTarget note = *recorder().target()->note;
    EXPECT_EQ(note, (TeamNoteTarget{entryID, project.id, project.collections.first(), "Call the printer",
                                    "Ask about paper", 1}));

    // One recording at a time.
    model().beginNoteDictation(entry());
    // The refusal is the model's message, and the running recording is left as it was.
    EXPECT_EQ(model().errorMessage(), "Finish or cancel the current recording first.");
    recorder().cancel();
}

TEST_F(NoteDictationTest, RefusalsAndTheirMessages) {
    const struct {
        const char *name;
        QList<QJsonObject> members;
        QByteArray target; // reply of "team.dictation.target"
        // A refusal shows in one of two places. With no usable member the model refuses and the
        // recorder has no error; with no usable conversation the recorder fails after asking the
        // core, and the model has none.
        std::optional<QString> modelError, recorderError;
    } cases[] = {
        {"no member",
         {},
         "{}",
         "Voice notes need an available Team member and ChatGPT sign-in. Add a Team member first.",
         std::nullopt},
        {"only revoked members",
         {[this] {
             QJsonObject member = teamMemberJson("m1", project.id);
             member.insert("revoked", true);
             return member;
         }()},
         "{}",
         "Voice notes need an available Team member and ChatGPT sign-in. Add a Team member first.",
         std::nullopt},
        {"no conversation",
         {teamMemberJson("m1", project.id)},
         "{}",
         std::nullopt,
         "Open a conversation with this Team member first."},
        {"a conversation id that is not text",
         {teamMemberJson("m1", project.id)},
         R"({"conversationId":4})",
         std::nullopt,
         "Open a conversation with this Team member first."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one model, so both errors are cleared first. Otherwise the message of the
        // row before could pass for this one's.
        model().setErrorMessage(std::nullopt);
        recorder().setError(std::nullopt);
        members(c.members);
        fixture.core->reply("team.dictation.target", FakeReply::ok(c.target));
        await(model().team().refresh());
        model().beginNoteDictation(entry());
        // A row the model refuses is idle already. The others leave that state while the core is
        // asked and come back once its answer proves unusable.
        ASSERT_TRUE(spinUntil([&] { return recorder().phase() == TeamDictation::Phase::Idle; }));
        EXPECT_EQ(model().errorMessage(), c.modelError);
        EXPECT_EQ(recorder().error(), c.recorderError);
    }
}

TEST_F(NoteDictationTest, OpeningTheNotesEntryAgain) {
    // The note's text differs from the entry's own "Ask about paper", so a recovered text shows
    // which of them it came from.
    const TeamNoteTarget note{entryID,         project.id, project.collections.first(), "Call the printer",
                              "From the note", 1};
    model().openNoteDestination(note);
    ASSERT_TRUE(spinUntil([&] { return model().detailEntryID() == entryID; }));
    // Opening the entry also moves to the collection it lies in, so the sheet appears over the
    // right list.
    EXPECT_EQ(model().navigation(), "collections:" + project.collections.first());

    // Gone from the project: the draft's text, else the note's, is shown so it is not lost.
    SnapshotJson empty = project.snapshot();
    fixture.serve(empty);
    // Without this the wait below would be met by an older message.
    model().setErrorMessage(std::nullopt);
    model().openNoteDestination(note);
    ASSERT_TRUE(spinUntil([&] { return model().errorMessage().has_value(); }));
    EXPECT_EQ(model().errorMessage(), "This item is no longer available. Recovered note:\nFrom the note");

    // The entry now has both a draft and a note. "Dictated words" in the message shows that the
    // draft is preferred to the note's "From the note".
    model().setEntryDrafts({{entryID, EntryDraft{"Call the printer", "Dictated words", 1}}});
    model().setErrorMessage(std::nullopt);
    model().openNoteDestination(note);
    ASSERT_TRUE(spinUntil([&] { return model().errorMessage().has_value(); }));
    EXPECT_EQ(model().errorMessage(), "This item is no longer available. Recovered note:\nDictated words");
    // Showing the draft's text does not use it up, so the words are still there after the message
    // is dismissed.
    EXPECT_TRUE(model().entryDrafts().contains(entryID)) << "the draft stays";
}

// The recording controls take room of their own under the inspector, at the sheet's least and greatest
// window sizes alike: the inspector keeps its whole height, and nothing of it lies under the controls.
TEST_F(NoteDictationTest, TheDetailsSheetGrowsByTheRecordingControls) {
    for (const QSize &screen : {QSize(1000, 650), QSize(1600, 1000)}) {
        SCOPED_TRACE(screen.width());
        // Declared before the sheet, so the sheet is destroyed first. The other way round the
        // window would delete a child that lives on the stack.
        QWidget window;
        window.resize(screen);
        window.show();
        EntryDetailSheet sheet(model(), entryID, &window);
        sheet.setWindowModality(Qt::WindowModal);
        sheet.open();
        EntryInspector *inspector = sheet.inspector();
        // Measured while nothing records, as the height the inspector has to keep.
        const int before = inspector->height();
        model().beginNoteDictation(entry());
        ASSERT_NE(recorder().phase(), TeamDictation::Phase::Idle);
        DictationControls *controls = sheet.recordingControls();
        ASSERT_TRUE(controls->isVisible());
        // Layouts are redone through posted events, so the new heights are not settled until those
        // have run.
        QApplication::processEvents();
        EXPECT_EQ(inspector->height(), before)
            << "Details: the note recording takes " << before - inspector->height()
            << " px from the bottom of the entry's inspector";
        // Both rectangles are mapped into the sheet's coordinates, since positions relative to
        // different parents could not be compared.
        const QRect strip(controls->mapTo(&sheet, QPoint(0, 0)), controls->size());
        const QRect shown(inspector->mapTo(&sheet, QPoint(0, 0)), inspector->size());
        EXPECT_FALSE(strip.intersects(shown)) << "Details: the note recording covers the inspector";
        EXPECT_TRUE(sheet.rect().contains(strip)) << "Details: the note recording runs out of the sheet";
        // Not overlapping is not enough: controls pressed flat would pass that check too.
        EXPECT_GE(strip.height(), controls->minimumSizeHint().height())
            << "Details: the note recording is squeezed";
        // The next screen size has to start from an idle recorder, and ending the recording is
        // also what shrinks the sheet again.
        recorder().cancel();
        ASSERT_TRUE(spinUntil([&] { return recorder().phase() == TeamDictation::Phase::Idle; }));
        EXPECT_EQ(sheet.height(), EntryDetailSheet::kHeight) << "the sheet gives the room back";
    }
}

// A note started from an entry's Details sheet: the sheet covers the window's strip, so it shows the
// recording controls itself, and the recording belongs to the window below, so closing the sheet keeps it.
TEST_F(NoteDictationTest, ANoteStartedFromTheDetailsSheetIsControlledThereAndOutlivesIt) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    auto *sheet = new EntryDetailSheet(model(), entryID, &window);
    // Closing then destroys the sheet instead of hiding it, so the recording is shown to outlive
    // the object that displayed it.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<EntryDetailSheet> open(sheet);
    sheet->open();
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    // A sheet for an id that no recording is about, to show that the controls follow the entry and
    // not just the recorder.
    EntryDetailSheet other(model(), newID());
    // The controls belong to the sheet, so this pointer must not be used once the sheet has been
    // closed.
    DictationControls *controls = sheet->recordingControls();
    ASSERT_TRUE(controls);
    EXPECT_FALSE(controls->isVisible()) << "nothing records yet";

    model().beginNoteDictation(entry());
    ASSERT_NE(recorder().phase(), TeamDictation::Phase::Idle);
    EXPECT_TRUE(controls->isVisible());
    EXPECT_TRUE(controls->cancelButton()->isEnabled());
    // This sheet is never shown, so isVisible() would be false in any case. isVisibleTo() asks
    // whether the controls would appear if the sheet were.
    EXPECT_FALSE(other.recordingControls()->isVisibleTo(&other)) << "another entry's sheet shows nothing";

    sheet->close();
    ASSERT_TRUE(spinUntil([&] { return open.isNull(); }));
    // A cancel set off by the closing might still be queued, so the posted events run before the
    // recording is declared alive.
    ASSERT_TRUE(spinPastPosted()) << "what closing the sheet handed on never ran";
    EXPECT_NE(recorder().phase(), TeamDictation::Phase::Idle) << "closing the sheet ended the recording";

    // Its controls act on the recording, as the strip's do.
    EntryDetailSheet again(model(), entryID, &window);
    // This sheet is made while the recording runs, so it has to take up the present state and
    // cannot wait for a change to be announced.
    again.show();
    ASSERT_TRUE(again.recordingControls()->isVisible());
    again.recordingControls()->cancelButton()->click();
    ASSERT_TRUE(spinUntil([&] { return recorder().phase() == TeamDictation::Phase::Idle; }));
    EXPECT_FALSE(again.recordingControls()->isVisible());
}

} // namespace
