/*
 * Checks how an entry's title and notes are edited, kept as a draft, reconciled with newer
 * revisions and saved, both in the bare inspector and in the dialog around it. Tests change
 * entries in the fake core and publish them to the model, which the inspector follows; drafts live
 * in the model under the entry's id, so they outlast any one inspector. Each draft records the
 * revision it began from, and comparing that with the entry's revision decides between editing,
 * offering the draft and showing a conflict. Saves also have to wait for the queue of outline
 * changes. The remaining tests cover title layout, runs, the actions menu and the recording
 * preference.
 */
#include "collections/entry_detail_sheet.h"
#include "collections/entry_inspector.h"
#include "entry_sheets_fixture.h"
#include "model/note_review_preference.h"
#include "state/entry_inspector_state.h"
#include "ui/sheets/busy_area.h"
#include "ui/text/inline_error.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <QSignalSpy>
#include <cmath>
#include <functional>

using namespace kelm;
using namespace kelm::test;

namespace {

const QString conflictText = QStringLiteral(
    "This entry changed elsewhere. Your draft is preserved; review the latest version before saving.");

// Adds the helpers for opening an inspector and for reading or planting drafts. The inherited
// fixture supplies the core's entries and publishes them to the model.
class EntryInspectorTest : public EntrySheetsTest {
protected:
    // An inspector showing the entry, in a shown window so that visibility can be asked.
    std::unique_ptr<EntryInspector> open(const QString &id) {
        // The caller owns the inspector. Resetting the pointer destroys it, which tests use to
        // show that a draft is read back from the model.
        auto inspector = std::make_unique<EntryInspector>(model());
        inspector->resize(560, 560);
        inspector->setEntryID(id);
        inspector->show();
        return inspector;
    }

    // Returns a copy, or nothing when the entry has no draft, so a test can compare a whole draft
    // or its absence in one expectation.
    std::optional<EntryDraft> draft(const QString &id) const {
        const auto found = harness.model->entryDrafts().constFind(id);
        return found == harness.model->entryDrafts().constEnd() ? std::nullopt
                                                                : std::optional<EntryDraft>(*found);
    }

    // Writes to the model and not to an editor, as a draft from another source would arrive. The
    // whole map is copied and set back, so an existing draft of this entry is replaced and those
    // of other entries stay.
    void putDraft(const QString &id, EntryDraft draft) {
        QMap<QString, EntryDraft> drafts = model().entryDrafts();
        drafts.insert(id, std::move(draft));
        model().setEntryDrafts(std::move(drafts));
    }

    // The button that offers a kept draft beside newer saved text.
    static QPushButton *offeredDraft(const EntryInspector &inspector) {
        auto *button = inspector.findChild<QPushButton *>(QStringLiteral("offeredDraft"));
        EXPECT_NE(button, nullptr) << "the inspector has no place to offer a draft";
        return button;
    }

    // Changes the entry in the core as someone else would, and loads it.
    void changeElsewhere(const QString &id, const QString &notes) {
        // Points at the core's own entry, so the edits below stay unknown to the model until they
        // are published.
        QJsonObject *entry = find(id);
        entry->insert("notes", notes);
        // The revision has to rise together with the text, because that is how a newer version is
        // told from the one being edited. An entry at 1 becomes 2.
        entry->insert("revision", entry->value("revision").toInteger() + 1);
        publish();
    }
};

TEST_F(EntryInspectorTest, WithoutADraftOpensOnTheEntrysOwnText) {
    const QString id = addEntry("Plan", "Base notes", 5);
    publish();
    auto inspector = open(id);
    ASSERT_EQ(inspector->form(), EntryInspector::Form::Editor);
    EXPECT_EQ(inspector->titleField()->toPlainText(), "Plan");
    EXPECT_EQ(inspector->notesField()->toPlainText(), "Base notes");
    EXPECT_EQ(inspector->state()->revision(), 5);
    // Save and Reload both depend on there being a draft, and an untouched editor has none.
    EXPECT_FALSE(inspector->saveButton()->isEnabled());
    EXPECT_FALSE(inspector->reloadButton()->isEnabled());
    EXPECT_TRUE(inspector->planningButton()->isEnabled());
    EXPECT_FALSE(inspector->conflictNotice()->isVisible());
    EXPECT_FALSE(offeredDraft(*inspector)->isVisible());
}

// A kept draft opens as the edit when the entry is still at its revision, or was re-based onto the entry's
// newer one because the core changed nothing the owner edited. A draft left at an older revision (the core
// changed the notes under it, or it was kept across a quit, where what it began from is not known) is never
// put over the newer text: that shows, and the draft is offered beside it until taken.
TEST_F(EntryInspectorTest, AKeptDraftOpensAsTheEditOnlyWhereNothingItEditedChangedSince) {
    struct Case {
        const char *name;
        qint64 revision;                              // the entry's when the draft is put
        qint64 draftRevision;                         // the one the draft began from
        std::function<void(QJsonObject &)> elsewhere; // what the core changed since, if anything
        QString title;                                // the editor's on opening
        QString notes;
        bool offered;
    };
    // Edits made inside a case have to raise the revision themselves, as the core would on a real
    // change.
    const auto bump = [](QJsonObject &entry) {
        entry.insert("revision", entry.value("revision").toInteger() + 1);
    };
    const QList<Case> cases{
        {"unchanged since", 5, 5, nullptr, "Plan", "My edit", false},
        {"the core changed another field: re-based", 4, 4,
         [&](QJsonObject &entry) {
             // A field that is not part of a draft, so the new revision conflicts with nothing the
             // owner typed.
             entry.insert("isTask", true);
             bump(entry);
         },
         "Plan", "My edit", false},
        {"the core renamed it, the owner had not: re-based, with the new title", 4, 4,
         [&](QJsonObject &entry) {
             // The draft's title still equals the title it began from, so it does not count as an
             // edit and the new title wins, while the edited notes are kept.
             entry.insert("title", "Plan (renamed)");
             bump(entry);
         },
         "Plan (renamed)", "My edit", false},
        {"the core changed the notes: a conflict", 4, 4,
         [&](QJsonObject &entry) {
             // Both sides changed the notes. Neither can be dropped silently, so the editor shows
             // the core's text and the draft is only offered.
             entry.insert("notes", "Newer notes");
             bump(entry);
         },
         "Plan", "Newer notes", true},
        {"kept across a quit from an older revision", 5, 4, nullptr, "Plan", "Base notes", true},
    };
    // Each case adds an entry of its own and keeps using that id, so drafts from earlier cases do
    // not interfere.
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const QString id = addEntry("Plan", "Base notes", test.revision);
        publish();
        // Across a quit the draft comes back with no earlier version of the entry to re-base it over.
        putDraft(id, EntryDraft{"Plan", "My edit", test.draftRevision});
        // The order matters: the entry is published, then the draft is planted, and only then does
        // the core change. The model thus knows the version the draft began from when the newer
        // one arrives. The quit case skips this step.
        if (test.elsewhere) {
            test.elsewhere(*find(id));
            publish();
        }
        // Read from the core after any change: a case that starts at 4 and is bumped gives 5, and
        // the two cases without a change stay at 5.
        const qint64 current = find(id)->value("revision").toInteger();

        // Built only now, so this inspector has seen no earlier revision and has to decide from
        // the entry and the draft alone.
        auto inspector = open(id);
        EXPECT_EQ(inspector->titleField()->toPlainText(), test.title);
        EXPECT_EQ(inspector->notesField()->toPlainText(), test.notes);
        EXPECT_EQ(inspector->state()->revision(), current) << "the edit is of the entry as it is now";
        EXPECT_FALSE(inspector->conflictNotice()->isVisible());
        EXPECT_EQ(offeredDraft(*inspector)->isVisible(), test.offered);
        // While a draft is offered the editor holds the entry's own text, so there is nothing to
        // save yet.
        EXPECT_EQ(inspector->saveButton()->isEnabled(), !test.offered) << "only the owner's text is saved";
        if (!test.offered)
            continue;
        // Offered, the draft stays kept as it was, and taking it makes it the edit of the newer text.
        ASSERT_TRUE(draft(id).has_value()) << "showing the newer text dropped the draft";
        EXPECT_EQ(draft(id)->notes, "My edit");
        // Taking the draft is the owner's decision to write over the newer text, so it moves to
        // the current revision. In the conflict case it goes from 4 to 5, and a save would then be
        // sent against 5.
        offeredDraft(*inspector)->click();
        EXPECT_EQ(inspector->notesField()->toPlainText(), "My edit");
        EXPECT_EQ(inspector->state()->revision(), current);
        EXPECT_FALSE(offeredDraft(*inspector)->isVisible());
        EXPECT_FALSE(inspector->conflictNotice()->isVisible());
        EXPECT_TRUE(inspector->saveButton()->isEnabled());
        EXPECT_EQ(draft(id), (EntryDraft{"Plan", "My edit", current}));
    }
}

TEST_F(EntryInspectorTest, EveryKeystrokeKeepsTheDraftAndTypingItBackDropsIt) {
    const QString id = addEntry("Plan", "Base", 2);
    publish();
    auto inspector = open(id);

    // Setting the text in code triggers the same change handling as typing, so the draft is
    // expected at once, without spinning the event loop.
    inspector->notesField()->setPlainText("Base!");
    // A draft holds both fields and the revision even when only one field was edited; the
    // untouched title is stored as it was.
    EXPECT_EQ(draft(id), (EntryDraft{"Plan", "Base!", 2}));
    EXPECT_TRUE(inspector->saveButton()->isEnabled());
    EXPECT_TRUE(inspector->reloadButton()->isEnabled());
    inspector->titleField()->setPlainText("Plan B");
    EXPECT_EQ(draft(id), (EntryDraft{"Plan B", "Base!", 2}));

    // Back to the entry's exact text: no draft, nothing to save.
    inspector->titleField()->setPlainText("Plan");
    // Restoring the title alone is not enough, as the notes still read "Base!". The draft goes
    // once both fields match the entry.
    inspector->notesField()->setPlainText("Base");
    EXPECT_FALSE(draft(id).has_value());
    EXPECT_FALSE(inspector->saveButton()->isEnabled());
    EXPECT_FALSE(inspector->reloadButton()->isEnabled());

    // Trailing space is a difference: nothing is trimmed.
    inspector->notesField()->setPlainText("Base ");
    // Dropping the draft takes an exact match, so "Base " against "Base" still counts as an edit.
    EXPECT_TRUE(draft(id).has_value());

    // Closing keeps the draft; a new inspector restores it.
    QSignalSpy dismissed(inspector.get(), &EntryInspector::dismissRequested);
    // Close only asks to be dismissed; whoever hosts the inspector does the closing. The bare
    // inspector has no host here, so the test counts the signal.
    inspector->closeButton()->click();
    EXPECT_EQ(dismissed.count(), 1);
    // Destroying the first inspector leaves the model as the only place the next one can get the
    // text from.
    inspector.reset();
    EXPECT_EQ(open(id)->notesField()->toPlainText(), "Base ");
}

TEST_F(EntryInspectorTest, ANewerRevisionReloadsACleanEditorKeepsAnOlderDraftAndTakesARebasedOne) {
    const QString id = addEntry("Plan", "one", 1);
    publish();
    auto inspector = open(id);

    // Clean: follows the core.
    changeElsewhere(id, "two");
    // With no draft there is nothing to protect, so the editor takes the new text and moves from
    // revision 1 to 2.
    EXPECT_EQ(inspector->notesField()->toPlainText(), "two");
    EXPECT_EQ(inspector->state()->revision(), 2);
    EXPECT_FALSE(inspector->conflictNotice()->isVisible());

    // Dirty at the old revision: the text stays and the notice shows.
    inspector->notesField()->setPlainText("mine");
    changeElsewhere(id, "three");
    EXPECT_EQ(inspector->notesField()->toPlainText(), "mine");
    // The entry is at 3 by now, but the edit still counts from 2. That gap is what makes it a
    // conflict; moving the revision along would let a save overwrite "three" unnoticed.
    EXPECT_EQ(inspector->state()->revision(), 2);
    EXPECT_TRUE(inspector->conflictNotice()->isVisible());

    // Reload gives up the draft for the latest version.
    inspector->reloadButton()->click();
    // Reload takes the version the model already has, so the text is there without waiting for a
    // request.
    EXPECT_EQ(inspector->notesField()->toPlainText(), "three");
    EXPECT_FALSE(draft(id).has_value());
    EXPECT_FALSE(inspector->conflictNotice()->isVisible());

    // A draft already at the incoming revision is taken with its text.
    putDraft(id, EntryDraft{"Plan", "rebased", 4});
    // The entry is still at 3 while the draft claims 4. Its notes show at once because they differ
    // from the editor's.
    EXPECT_EQ(inspector->notesField()->toPlainText(), "rebased") << "the draft's notes changed";
    changeElsewhere(id, "four");
    // The change takes the entry from 3 to 4, the revision the draft already has. The two agree,
    // so the draft stays as the edit and no conflict is shown, although the core's notes now read
    // "four".
    EXPECT_EQ(inspector->state()->revision(), 4);
    EXPECT_EQ(inspector->notesField()->toPlainText(), "rebased");
    EXPECT_FALSE(inspector->conflictNotice()->isVisible());
}

TEST_F(EntryInspectorTest, ADictatedNoteInTheDraftShowsInTheEditor) {
    const QString id = addEntry("Plan", "Base", 3);
    publish();
    auto inspector = open(id);
    putDraft(id, EntryDraft{"Plan (spoken)", "Base\n\nSpoken words", 3});
    // The editor was open and clean, yet it takes the outside draft, title included, because the
    // draft's notes differ from what it shows.
    EXPECT_EQ(inspector->notesField()->toPlainText(), "Base\n\nSpoken words");
    EXPECT_EQ(inspector->titleField()->toPlainText(), "Plan (spoken)");
    // Notes equal to the editor's change nothing, even with another title.
    putDraft(id, EntryDraft{"Other", "Base\n\nSpoken words", 3});
    // The stored draft says "Other" here, but a draft reaches an open editor only when its notes
    // differ, so the title field is left alone.
    EXPECT_EQ(inspector->titleField()->toPlainText(), "Plan (spoken)");
}

TEST_F(EntryInspectorTest, ASuccessfulSaveSendsTheDraftsRevisionThenClosesWithoutADraft) {
    const QString id = addEntry("Plan", "Base", 7);
    publish();
    // The dialog is used here and not the bare inspector, because closing with Accepted after a
    // save is the dialog's part of the work.
    EntryDetailSheet sheet(model(), id);
    sheet.show();
    EntryInspector *inspector = sheet.inspector();
    inspector->notesField()->setPlainText("Saved text");
    inspector->saveButton()->click();
    // Checked before the event loop runs: saving has to begin with the click itself, or a second
    // click could send the entry twice.
    EXPECT_TRUE(inspector->state()->saving());
    // The inspector waits, keeping the keyboard: Close and the notes refuse input meanwhile.
    EXPECT_TRUE(ui::isBusy(inspector->closeButton()));
    EXPECT_TRUE(ui::isBusy(inspector->notesField()));
    // Read-only and not disabled, since a disabled widget would lose the keyboard focus.
    EXPECT_TRUE(inspector->notesField()->isReadOnly());
    ASSERT_TRUE(spinUntil([&] { return sheet.result() == QDialog::Accepted; }));

    const QList<QJsonObject> sent = core().paramsOf("entry.update");
    ASSERT_EQ(sent.size(), 1);
    // The whole object is compared, so an extra field would fail as well. The expected revision is
    // 7, the one the draft began from, which lets the core refuse a save based on old text.
    EXPECT_EQ(sent[0],
              (QJsonObject{{"id", id}, {"expectedRevision", 7}, {"title", "Plan"}, {"notes", "Saved text"}}));
    EXPECT_FALSE(draft(id).has_value());
    EXPECT_EQ(model().detailEntry(), std::nullopt) << "no detail entry was asked for";
    // Reads the core's copy and not the model's, to show that the text really arrived there.
    EXPECT_EQ(find(id)->value("notes").toString(), "Saved text");
}

TEST_F(EntryInspectorTest, ANewerDraftWrittenDuringTheSaveKeepsTheSheetOpenAtTheNewRevision) {
    const QString id = addEntry("Plan", "Base", 7);
    publish();
    EntryDetailSheet sheet(model(), id);
    sheet.show();
    EntryInspector *inspector = sheet.inspector();
    QSignalSpy dismissed(inspector, &EntryInspector::dismissRequested);
    inspector->notesField()->setPlainText("First");

    // Keeps the save unanswered, which leaves time for a second draft to appear while it is in
    // flight.
    core().hold("entry.update");
    inspector->saveButton()->click();
    ASSERT_TRUE(spinUntil([&] { return core().heldCount() == 1; }));
    // A dictated note arrives while the save is in flight.
    putDraft(id, EntryDraft{"Plan", "First\n\nDictated", 7});
    // Typing is refused during a save, but a draft written through the model still reaches the
    // editor.
    EXPECT_EQ(inspector->notesField()->toPlainText(), "First\n\nDictated");
    core().releaseNext();
    ASSERT_TRUE(spinUntil([&] { return !inspector->state()->saving(); }));

    // Closing now would hide text that was never sent, so a draft that differs from what was saved
    // stops the dismissal.
    EXPECT_EQ(dismissed.count(), 0);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(core().paramsOf("entry.update").first().value("notes").toString(), "First")
        << "the save sends the draft as it was when it was sent";
    // What was sent is saved; the editor keeps the newer draft, moved to the entry's new revision.
    EXPECT_EQ(inspector->state()->revision(), 8);
    EXPECT_EQ(inspector->notesField()->toPlainText(), "First\n\nDictated");
    EXPECT_EQ(draft(id), (EntryDraft{"Plan", "First\n\nDictated", 8}));
    EXPECT_FALSE(inspector->conflictNotice()->isVisible());
    EXPECT_TRUE(inspector->saveButton()->isEnabled());
}

TEST_F(EntryInspectorTest, SaveWaitsForTheOutlineWriterAndIsRefusedWhileChangesStayQueued) {
    const QString id = addEntry("Plan", "Base", 1);
    const QString other = addEntry("Other", "", 1);
    publish();
    auto inspector = open(id);
    inspector->notesField()->setPlainText("Edited");

    // The writer is busy with another entry: the save waits for it, then goes ahead.
    core().hold("entry.rename");
    model().enqueueOutline(OutlineChange::Rename{other, "Other", "Renamed"});
    ASSERT_TRUE(spinUntil([&] { return core().heldCount() == 1; }));
    inspector->saveButton()->click();
    // Gives the save every chance to go out too early, so the zero on the next line shows that it
    // is waiting.
    ASSERT_TRUE(spinPastPosted()) << "what the save handed on never ran";
    EXPECT_EQ(core().count("entry.update"), 0) << "not before the queued rename";
    // The hold is lifted before the release, so that later renames are answered directly and do
    // not get stuck.
    core().hold("entry.rename", false);
    core().releaseNext();
    ASSERT_TRUE(spinUntil([&] { return core().count("entry.update") == 1; }));
    // The request being sent is not the end of it. The save has to finish before the second half
    // edits the notes and saves again.
    ASSERT_TRUE(spinUntil([&] { return !inspector->state()->saving(); }));

    // A write that fails leaves the queue full: the save is refused and the draft stays.
    inspector->notesField()->setPlainText("Edited again");
    // From here on every rename fails, so the next one stays in the queue and the writer cannot
    // drain it.
    core().reply("entry.rename", FakeReply::failure("Refused."));
    model().enqueueOutline(OutlineChange::Rename{other, "Renamed", "Again"});
    inspector->saveButton()->click();
    ASSERT_TRUE(spinUntil([&] { return inspector->state()->error().has_value(); }));
    EXPECT_EQ(inspector->errorView()->text(),
              QStringLiteral("Save or discard the pending outline changes first. Your notes are preserved."));
    // Still the one from the first half: the refused save never reached the core.
    EXPECT_EQ(core().count("entry.update"), 1);
    EXPECT_FALSE(inspector->state()->saving());
    EXPECT_EQ(draft(id)->notes, "Edited again");
    // The draft remains after the refusal, so giving it up with Reload is still possible.
    EXPECT_TRUE(inspector->reloadButton()->isEnabled());
}

TEST_F(EntryInspectorTest, ARefusedSaveShowsTheCoresMessageAndKeepsTheText) {
    const QString id = addEntry("Plan", "Base", 3);
    publish();
    auto inspector = open(id);
    inspector->notesField()->setPlainText("Mine");
    // Without a publish the model still believes in revision 3. The save is sent with 3, the core
    // compares it with 9 and refuses.
    find(id)->insert("revision", 9); // moved on in the core, not yet in the snapshot
    inspector->saveButton()->click();
    ASSERT_TRUE(spinUntil([&] { return inspector->state()->error().has_value(); }));
    EXPECT_EQ(inspector->errorView()->text(),
              QStringLiteral("This entry changed elsewhere. Reload it, then save."));
    EXPECT_EQ(inspector->notesField()->toPlainText(), "Mine");
    EXPECT_EQ(draft(id)->notes, "Mine");
    // After a refusal the controls have to come back, or the owner could neither try again nor
    // leave.
    EXPECT_TRUE(inspector->saveButton()->isEnabled());
    EXPECT_TRUE(inspector->closeButton()->isEnabled());
}

TEST_F(EntryInspectorTest, QueuedChangesOfTheEntryShowTheSavingPanelThenAFreshEditor) {
    const QString id = addEntry("Plan", "Base", 1);
    publish();
    auto inspector = open(id);
    inspector->notesField()->setPlainText("Kept across the panel");

    // The first attempt has to fail, because a rename that succeeded would leave the queue before
    // the panel could be examined.
    core().reply("entry.rename", FakeReply::failure("The core refused the rename."));
    model().enqueueOutline(OutlineChange::Rename{id, "Plan", "Plan 2"});
    // No spin is needed: queuing a change to this entry replaces the editor at once, before the
    // core has answered.
    EXPECT_EQ(inspector->form(), EntryInspector::Form::Saving);
    ASSERT_TRUE(spinUntil([&] { return model().outlineWriteError().has_value(); }));
    EXPECT_TRUE(inspector->retryButton()->isVisible());
    EXPECT_EQ(inspector->savingError()->text(), QStringLiteral("The core refused the rename."));

    // Takes the place of the failing reply with a handler that does the rename: it updates the
    // core's entry, raises the revision and returns the entry as the answer.
    core().on(QStringLiteral("entry.rename"), [this](const QJsonObject &params) {
        QJsonObject *entry = find(params.value("id").toString());
        entry->insert("title", params.value("title"));
        entry->insert("revision", entry->value("revision").toInteger() + 1);
        return FakeReply::ok(QJsonDocument(*entry).toJson(QJsonDocument::Compact));
    });
    // The failed change is still queued, so a retry sends it again without the caller supplying it
    // a second time.
    inspector->retryButton()->click();
    ASSERT_TRUE(spinUntil([&] { return inspector->form() == EntryInspector::Form::Editor; }));
    // The rename moved the entry from revision 1 to 2 but left the notes alone, so the draft opens
    // as the edit and is not merely offered.
    EXPECT_EQ(inspector->notesField()->toPlainText(), "Kept across the panel")
        << "the new editor restores the draft";

    // Trashing the entry leaves nothing to show.
    model().entryAction(QStringLiteral("entry.trash"), *model().outlineEntries().cbegin());
    // Checked without spinning: the entry disappears from view when the trashing is requested, not
    // when the core confirms it.
    EXPECT_EQ(inspector->form(), EntryInspector::Form::Nothing);
}

// The title grows to three lines, then scrolls a line at a time; whatever its length or spaces, no line
// shows cut through and none runs past the field's right edge.
TEST_F(EntryInspectorTest, ATitleOfAnyLengthReadsWholeOrScrollsWithoutALineCut) {
    const QString words =
        QStringLiteral("Very long entry title about the checkout redesign with many words ");
    // The titles lie on both sides of the three-line limit. The one without a space has no word
    // boundary to wrap at, so it shows whether long words are broken inside.
    const struct {
        const char *name;
        QString title;
        bool scrolls;
    } cases[] = {
        {"a short title", QStringLiteral("Plan"), false},
        {"a two-line title", words + words, false},
        {"a 600-character title", words.repeated(10).left(600), true},
        {"a 300-character title without a space", QString(300, QLatin1Char('x')), true},
        {"a 250-character name",
         QStringLiteral("N").repeated(50) + QStringLiteral(" ") + words.repeated(3).left(199), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = addEntry(c.title);
        publish();
        auto inspector = open(id);
        ASSERT_EQ(inspector->form(), EntryInspector::Form::Editor);
        QPlainTextEdit *field = inspector->titleField();
        // Lets pending layout and resize events run first; before that the field may not have its
        // final height.
        QApplication::processEvents();
        ASSERT_EQ(field->toPlainText(), c.title);
        QWidget *viewport = field->viewport();
        int lines = 0;
        qreal lineHeight = 0;
        // A block is a paragraph and can wrap into several lines, so the count is summed over the
        // layout's lines and not over the blocks.
        for (QTextBlock block = field->document()->begin(); block.isValid(); block = block.next()) {
            for (int i = 0; i < block.layout()->lineCount(); ++i) {
                const QTextLine line = block.layout()->lineAt(i);
                lineHeight = line.height();
                // One pixel of tolerance allows for fractional text widths against a viewport
                // measured in whole pixels.
                EXPECT_LE(line.naturalTextWidth(), viewport->width() + 1)
                    << "Details, Entry title: " << c.name << " runs past the field's right edge";
            }
            lines += block.layout()->lineCount();
        }
        ASSERT_GT(lineHeight, 0);
        // How many lines fit, as a fraction. It uses the height of the last line measured, which
        // assumes that all lines are equally tall.
        const qreal shown = viewport->height() / lineHeight;
        // Up to three lines must all fit: two lines of 20 pixels need at least 39. Beyond three,
        // the height must be close to a whole number of lines. With 20-pixel lines, 61 pixels
        // rounds to 3 lines and is 1 off, which passes; 70 gives 3.5, rounds to 4 and is 10 off,
        // so a line would be cut.
        if (lines <= 3)
            EXPECT_GE(shown, lines - 0.05) << "Details, Entry title: " << c.name << " shows " << shown
                                           << " of its " << lines << " lines";
        else
            EXPECT_LE(std::abs(viewport->height() - std::round(shown) * lineHeight), 2.0)
                << "Details, Entry title: " << c.name << " shows " << shown << " lines of " << lines
                << ", the last cut through";
        QScrollBar *bar = field->verticalScrollBar();
        // A visible bar with no range would scroll nothing, so both conditions have to hold.
        EXPECT_EQ(bar->isVisible() && bar->maximum() > 0, c.scrolls)
            << "Details, Entry title: " << c.name << " has " << lines << " lines and "
            << (bar->isVisible() ? "a" : "no") << " scroll bar";
        // The field stays inside the inspector, above the controls that follow it.
        const QRect inInspector(field->mapTo(inspector.get(), QPoint(0, 0)), field->size());
        EXPECT_TRUE(inspector->rect().contains(inInspector)) << "the title field leaves the Details sheet";
    }
}

TEST_F(EntryInspectorTest, RunSectionTaskButtonMenuAndVoiceNoteControls) {
    const QString id = addEntry("Plan", "", 3);
    QJsonObject *entry = find(id);
    entry->insert("isTask", true);
    entry->insert("placement", "backlog");
    // Only this run is tied to the entry. The active one keeps the entry id it came with, so
    // closing buttons showing here would mean that the inspector picked up another entry's run.
    QJsonObject finished = WindowHarness::runJson("completed");
    finished.insert("entryId", id);
    QJsonObject other = WindowHarness::runJson("active");
    runs = {finished, other};
    agentAccess = false;
    publish();
    // The wait makes sure both runs are in the model before the inspector is built.
    ASSERT_TRUE(spinUntil([&] { return model().snapshot().runs.size() == 2; }));
    auto inspector = open(id);

    EXPECT_TRUE(inspector->runSection()->isVisible());
    EXPECT_FALSE(inspector->closingButtons()->isVisible()) << "a completed run has no closing buttons";
    EXPECT_EQ(inspector->taskButton()->text(), "Task");
    EXPECT_FALSE(inspector->recordButton()->isEnabled()) << "no dictation and no agent access";
    // Recording needs both a handler and agent access. The handler is set first, and the publish
    // that brings the access then updates the button.
    inspector->recordNote = [](const Entry &) {};
    agentAccess = true;
    publish();
    EXPECT_TRUE(inspector->recordButton()->isEnabled());

    core().reply("entry.task", FakeReply::ok("{}"));
    inspector->taskButton()->click();
    ASSERT_TRUE(spinUntil([&] { return core().count("entry.task") == 1; }));
    // The entry was a task, so the click asks for the opposite.
    EXPECT_EQ(core().paramsOf("entry.task").first().value("isTask"), QJsonValue(false));

    // The menu moves the entry to the roadmap, last under the same parent.
    inspector->actionsMenu()->aboutToShow();
    // The signal is raised by hand so that the menu prepares its actions without popping up on
    // screen.
    QAction *move = inspector->actionsMenu()->actions().first();
    EXPECT_EQ(move->text(), "Move to Roadmap");
    // Held so that the move stays in the queue, where its parts can be read below.
    core().hold("entry.move");
    move->trigger();
    ASSERT_FALSE(model().outlineChanges().isEmpty());
    const auto *queued = std::get_if<OutlineChange::Move>(&model().outlineChanges().first().action);
    ASSERT_TRUE(queued);
    EXPECT_EQ(queued->placement, "roadmap");
    EXPECT_EQ(queued->parentID, std::nullopt);
    // With no entry named to go before, the move puts this one last among its siblings.
    EXPECT_EQ(queued->beforeID, std::nullopt);
}

TEST_F(EntryInspectorTest, RunButtonsAskForTheRunsDetailAndClosingSheets) {
    const QString id = addEntry("Plan", "", 3);
    // Both runs are still open and belong to the entry, so the buttons have to choose one; the
    // order in the list decides.
    QJsonObject first = WindowHarness::runJson("waiting");
    first.insert("entryId", id);
    QJsonObject second = WindowHarness::runJson("active");
    second.insert("entryId", id);
    runs = {first, second};
    publish();
    auto inspector = open(id);
    ASSERT_TRUE(inspector->closingButtons()->isVisible());
    // Finds a button by its label within the run section. A missing label is recorded as a failure
    // that names the text, since the test would otherwise stop without saying which button was
    // absent.
    const auto button = [&](const QString &text) {
        for (QPushButton *candidate : inspector->runSection()->findChildren<QPushButton *>()) {
            if (candidate->text() == text)
                return candidate;
        }
        ADD_FAILURE() << text.toStdString();
        return static_cast<QPushButton *>(nullptr);
    };
    button(QStringLiteral("Work details\u2026"))->click();
    ASSERT_TRUE(model().sheets().workDetail());
    EXPECT_EQ(model().sheets().workDetail()->runID, first.value("id").toString())
        << "the first run of the entry";
    // The button is about the run as a whole, so no single step is chosen.
    EXPECT_EQ(model().sheets().workDetail()->stepID, std::nullopt);
    button(QStringLiteral("Cancel task\u2026"))->click();
    ASSERT_TRUE(model().sheets().taskClosure());
    EXPECT_EQ(model().sheets().taskClosure()->outcome, TaskClosureOutcome::cancelled);
    EXPECT_EQ(model().sheets().taskClosure()->run.id, first.value("id").toString());
    // Kept for the comparison below. The second click replaces the request that is still pending,
    // and a new id is what tells the two apart even for the same run.
    const QUuid cancelRequest = model().sheets().taskClosure()->id;
    button(QStringLiteral("Mark completed\u2026"))->click();
    EXPECT_EQ(model().sheets().taskClosure()->outcome, TaskClosureOutcome::completed);
    EXPECT_NE(model().sheets().taskClosure()->id, cancelRequest) << "a fresh request each time";
}

TEST_F(EntryInspectorTest, TheSheetWaitsForItsSaveOnEscapeAndClosesOnceTheEntryIsTrashed) {
    const QString id = addEntry("Plan", "Base", 2);
    publish();
    EntryDetailSheet sheet(model(), id);
    sheet.show();
    sheet.inspector()->notesField()->setPlainText("Edited");
    core().hold("entry.update");
    sheet.inspector()->saveButton()->click();
    ASSERT_TRUE(spinUntil([&] { return core().heldCount() == 1; }));
    // Stands for pressing Escape, which a dialog turns into a rejection.
    sheet.reject(); // Escape
    EXPECT_TRUE(sheet.isVisible()) << "not while the save runs";
    core().hold("entry.update", false);
    core().releaseNext();
    // The refused Escape must not leave a trace: once the save is answered the dialog closes as
    // accepted.
    ASSERT_TRUE(spinUntil([&] { return sheet.result() == QDialog::Accepted; }));

    // With no save under way, Escape closes at once. It does not mean discard, so the edit stays
    // in the model as a draft.
    EntryDetailSheet again(model(), id);
    again.show();
    again.inspector()->notesField()->setPlainText("Kept on Escape");
    again.reject();
    EXPECT_FALSE(again.isVisible());
    EXPECT_EQ(draft(id)->notes, "Kept on Escape");

    EntryDetailSheet trashed(model(), id);
    trashed.show();
    // The trashing is left unanswered, so the dialog has to close on the request alone.
    core().hold("entry.trash");
    model().entryAction(QStringLiteral("entry.trash"), *model().outlineEntries().cbegin());
    EXPECT_FALSE(trashed.isVisible());
    // Rejected, because nothing was saved; only a finished save counts as accepted.
    EXPECT_EQ(trashed.result(), QDialog::Rejected);
}

TEST_F(EntryInspectorTest, ReviewAfterRecordingIsOneStoredPreference) {
    const QString id = addEntry("Plan");
    publish();
    auto inspector = open(id);
    EXPECT_TRUE(inspector->reviewAfterRecording()->isChecked()) << "on by default";
    inspector->reviewAfterRecording()->setChecked(false);
    // The setting is read through its helper and again by its raw key, which ties the two to the
    // same stored value.
    EXPECT_FALSE(NoteReviewPreference::enabled(model().defaults()));
    EXPECT_EQ(model().defaults().boolean(QStringLiteral("notes.reviewAfterRecording")), false);
    // A newly built inspector has only the stored value to go by, so this shows that the choice is
    // kept and not just held by the checkbox.
    EXPECT_FALSE(open(id)->reviewAfterRecording()->isChecked());
}

TEST_F(EntryInspectorTest, ReviewAfterRecordingIsOneSettingForThePaneAndTheDetailsSheet) {
    const QString id = addEntry("Plan");
    publish();
    // Both inspectors stay alive through the whole test, because the point is that each follows a
    // change made in the other.
    auto pane = open(id);
    EntryDetailSheet sheet(model(), id);
    sheet.show();
    QCheckBox *paneBox = pane->reviewAfterRecording();
    QCheckBox *sheetBox = sheet.inspector()->reviewAfterRecording();
    struct Step {
        const char *what;
        QCheckBox *clicked;
        bool expected;
    };
    // The setting starts on, and every step flips it. A box that failed to follow would keep its
    // old state and be caught, whichever side was clicked.
    const Step steps[] = {
        {"off in the pane", paneBox, false},
        {"on in the sheet", sheetBox, true},
        {"off in the sheet", sheetBox, false},
        {"on in the pane", paneBox, true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.clicked->click();
        EXPECT_EQ(paneBox->isChecked(), step.expected);
        EXPECT_EQ(sheetBox->isChecked(), step.expected);
        EXPECT_EQ(model().defaults().boolean(QStringLiteral("notes.reviewAfterRecording")), step.expected);
    }
    // An inspector built later shows the setting as it stands now.
    sheetBox->click();
    // The last step left the setting on, so the extra click turns it off, away from its default.
    // An inspector that ignored the stored value would show it on.
    EXPECT_FALSE(open(id)->reviewAfterRecording()->isChecked());
}

} // namespace
